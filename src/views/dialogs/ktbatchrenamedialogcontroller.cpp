/*
 * Lets the user set up a batch rename and see the result before it happens: the controls write
 * into a KTBatchRenamer, and a change of a followed property comes back through
 * renamerPropertyChanged to refresh the preview. A change of the sort kind goes to resortPhotos,
 * which rebuilds the sorted list and the position tables; the other followed properties only need
 * the new names read again. Both paths end in reloadPreview, which works out the repeated names
 * before it tells PreviewModel to refresh. Apart from those repeated ones, new names are not kept:
 * the model and convertedNames ask the renamer each time, passing it the item's position. The
 * constructor sorts once, but changes are followed only from windowDidLoad until prepareToClose.
 */
#include "views/dialogs/ktbatchrenamedialogcontroller.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <utility>

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include "controls/ktstyle.h"
#include "fileops/ktbatchrenamer.h"
#include "foundation/ktcompare.h"

namespace {

// Keys for objectValueForTableColumn, compared exactly and so never translated; the titles the
// user reads come from PreviewModel::headerData.
const QString kOldColumn = QStringLiteral("Old");
const QString kNewColumn = QStringLiteral("New");

// The file name without its extension; a leading dot starts a hidden name, not an extension.
QString deletingPathExtension(const QString &fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // The test covers both no dot (-1) and a leading dot (0). "a.b.jpg" gives "a.b", while
    // ".hidden" and "photo" come back whole.
    return dot <= 0 ? fileName : fileName.left(dot);
}

// The title stands in only when there is no file name, and it is taken whole: a dot in a title
// does not start an extension.
QString baseNameOfItem(const KTOperationItem &item) {
    const QString fileName = item.operationFileName();
    return fileName.isEmpty() ? item.operationItemTitle() : deletingPathExtension(fileName);
}

QString lastPathComponent(const QString &path) {
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole text.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

std::optional<QString> optionalString(const QString &text) {
    // Only a null string counts as missing; an empty one that is not null is still passed on as a
    // value.
    return text.isNull() ? std::nullopt : std::optional<QString>(text);
}

std::optional<QDateTime> optionalDate(const QDateTime &date) {
    return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
}

// By file name, ignoring case and reading runs of digits as numbers; names that differ only in
// case still get an order of their own, so the preview never depends on the sort's whims.
bool fileNameLess(const std::shared_ptr<KTOperationItem> &first,
                  const std::shared_ptr<KTOperationItem> &second) {
    // A missing name goes to the comparison as "no value", so compareString decides where such
    // items stand.
    const auto a = optionalString(first->operationFileName());
    const auto b = optionalString(second->operationFileName());
    // With the Numeric option "img2" comes before "IMG10", which a plain character comparison
    // would put the other way round.
    const int loose = ktfoundation::compareString(
        a, b, KTStringCompareOption::CaseInsensitive | KTStringCompareOption::Numeric);
    if (loose != 0) return loose < 0;
    return ktfoundation::compareString(a, b, KTStringCompareOption::Numeric) < 0;
}

bool dateLess(const std::shared_ptr<KTOperationItem> &first,
              const std::shared_ptr<KTOperationItem> &second) {
    // Items with equal dates are not less than each other either way, so the stable sort in
    // resortPhotos leaves them in the caller's order.
    return ktfoundation::compareDate(optionalDate(first->operationItemDate()),
                                     optionalDate(second->operationItemDate())) < 0;
}

// The preview's rows, read from the controller as the view asks for them, so that a long list
// costs only the names on screen.
class PreviewModel : public QAbstractTableModel {
public:
    // Keeps a reference to a controller that is still being constructed, so nothing may be read
    // through it here.
    explicit PreviewModel(const KTBatchRenameDialogController &controller)
        : QAbstractTableModel(nullptr), m_controller(controller) {}

    int rowCount(const QModelIndex &parent) const override {
        // A table's cells have no children; answering 0 for a valid parent is what Qt's models
        // require of a flat table.
        return parent.isValid() ? 0 : m_controller.numberOfRows();
    }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex &index, int role) const override {
        if (!index.isValid()) return {};
        if (role == Qt::DisplayRole)
            return m_controller.objectValueForTableColumn(
                index.column() == 0 ? kOldColumn : kNewColumn, index.row());
        // From here on only the mark of a repeated name is left: red text and a tool tip, both in
        // the "New" column alone.
        if (index.column() != 1 || (role != Qt::ForegroundRole && role != Qt::ToolTipRole))
            return {};
        // The name is worked out again and looked up in the controller's set, so the set has to be
        // up to date before the view is told to repaint.
        const QString name = m_controller.objectValueForTableColumn(kNewColumn, index.row());
        if (!m_controller.repeatedNewNames().contains(name)) return {};
        if (role == Qt::ForegroundRole) return QColor(Qt::red);
        return KTBatchRenameDialogController::tr(
            "More than one photo gets this name; the one that comes later will ask whether to "
            "keep both files.");
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        return section == 0 ? KTBatchRenameDialogController::tr("Original Name")
                            : KTBatchRenameDialogController::tr("New Name");
    }

    // Makes the view drop its rows and ask again for their count and contents; needed when the
    // order has changed, since then both columns differ.
    void reloadRows() {
        beginResetModel();
        endResetModel();
    }
    // Refreshes the second column only, as the original names do not depend on the settings. With
    // no rows there is no last cell to name, so nothing is emitted. The roles include the colour
    // and the tool tip because a name can become repeated, or stop being so, through a change made
    // to another row's name.
    void reloadNewNames() {
        const int rows = rowCount({});
        if (rows > 0)
            Q_EMIT dataChanged(index(0, 1), index(rows - 1, 1),
                               {Qt::DisplayRole, Qt::ForegroundRole, Qt::ToolTipRole});
    }

private:
    const KTBatchRenameDialogController &m_controller;
};

// Two-way ties between a control and a renamer property: the control shows the property, and
// follows it when something else changes it.
template <typename Signal>
void followRenamer(KTBatchRenamer *renamer, Signal changed, QWidget *control,
                   const std::function<void()> &show) {
    // The first show runs before the callers connect the control's own signal, so filling in the
    // starting value cannot write to the renamer. The control is the context of the connection
    // below, which therefore ends when the control is destroyed.
    show();
    QObject::connect(renamer, changed, control, [control, show] {
        // Without the blocker, showing a value would emit the control's change signal and send the
        // value back to the renamer. For a number that would do damage: one too large for the spin
        // box would be replaced by its clamped form.
        const QSignalBlocker blocker(control);
        show();
    });
}

QCheckBox *boolControl(KTBatchRenamer *renamer, const QString &title,
                       bool (KTBatchRenamer::*get)() const, void (KTBatchRenamer::*set)(bool),
                       void (KTBatchRenamer::*changed)()) {
    auto *box = new QCheckBox(title);
    box->setProperty(KTStyle::kVariantProperty, QStringLiteral("dark"));
    // The lambda copies the pointers and member pointers it needs, since it outlives this
    // function. followRenamer must come before the connection to the setter below.
    followRenamer(renamer, changed, box, [=] { box->setChecked((renamer->*get)()); });
    QObject::connect(box, &QCheckBox::toggled, renamer, set);
    return box;
}

QLineEdit *textControl(KTBatchRenamer *renamer, QString (KTBatchRenamer::*get)() const,
                       void (KTBatchRenamer::*set)(const QString &),
                       void (KTBatchRenamer::*changed)()) {
    auto *field = new QLineEdit;
    field->setProperty(KTStyle::kVariantProperty, QStringLiteral("dark"));
    followRenamer(renamer, changed, field, [=] {
        // Only a change from elsewhere is shown, so the cursor stays where the user types.
        if (field->text() != (renamer->*get)()) field->setText((renamer->*get)());
    });
    // Fires on every keystroke, so the renamer, and through it the preview, follows the text as it
    // is typed.
    QObject::connect(field, &QLineEdit::textChanged, renamer, set);
    return field;
}

QSpinBox *numberControl(KTBatchRenamer *renamer, quint64 (KTBatchRenamer::*get)() const,
                        void (KTBatchRenamer::*set)(quint64), void (KTBatchRenamer::*changed)()) {
    auto *spin = new QSpinBox;
    // A spin box holds an int while the renamer's numbers are quint64, so the range stops at the
    // largest int and never goes below 0, which keeps the cast back to quint64 exact.
    spin->setRange(0, std::numeric_limits<int>::max());
    followRenamer(renamer, changed, spin, [=] {
        // The comparison is made in quint64 before narrowing to int. A stored 3000000000 shows as
        // 2147483647 and stays stored as it is until the user edits the field.
        spin->setValue(int(std::min<quint64>((renamer->*get)(), quint64(spin->maximum()))));
    });
    QObject::connect(spin, &QSpinBox::valueChanged, renamer,
                     [=](int value) { (renamer->*set)(quint64(value)); });
    return spin;
}

// A menu of the kinds of an enumeration, each item holding its number; a stored number that
// names no kind shows no item.
template <typename Kind>
QComboBox *kindControl(KTBatchRenamer *renamer, const QList<std::pair<Kind, QString>> &kinds,
                       Kind (KTBatchRenamer::*get)() const, void (KTBatchRenamer::*set)(Kind),
                       void (KTBatchRenamer::*changed)()) {
    auto *combo = new QComboBox;
    combo->setProperty(KTStyle::kVariantProperty, QStringLiteral("dark"));
    for (const auto &[kind, title] : kinds) combo->addItem(title, int(kind));
    // The stored kind is found by its number and not by its place in the menu, so the items can be
    // listed in any order. findData gives -1 for an unknown number, and index -1 clears the
    // selection.
    followRenamer(renamer, changed, combo,
                  [=] { combo->setCurrentIndex(combo->findData(int((renamer->*get)()))); });
    // The activated signal comes from the user's choice only, not from setCurrentIndex, so a
    // stored number that names no kind is kept until the user picks an item.
    QObject::connect(combo, &QComboBox::activated, renamer,
                     [=](int index) { (renamer->*set)(Kind(combo->itemData(index).toInt())); });
    return combo;
}

}  // namespace

// The model receives *this before construction is finished, which works because it only stores the
// reference. The view first asks for rows in setModel below, when all the members exist and the
// sorted list is still empty.
KTBatchRenameDialogController::KTBatchRenameDialogController(
    std::unique_ptr<KTBatchRenamer> renamer, KTOperationItemList items, QWidget *parent)
    : KTDialogController(parent),
      m_batchRenamer(std::move(renamer)),
      m_items(std::move(items)),
      m_previewModel(new PreviewModel(*this)),
      m_previewTableView(new QTableView) {
    Q_ASSERT(m_batchRenamer);
    // A view does not own its model, so the controller becomes the model's parent.
    m_previewModel->setParent(this);
    setWindowTitle(tr("Rename"));

    m_previewTableView->setModel(m_previewModel);
    m_previewTableView->setSelectionMode(QAbstractItemView::NoSelection);
    m_previewTableView->setFocusPolicy(Qt::NoFocus);
    m_previewTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_previewTableView->verticalHeader()->hide();
    m_previewTableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_previewTableView->horizontalHeader()->setProperty(KTStyle::kVariantProperty,
                                                        QStringLiteral("dark"));
    m_previewTableView->setWordWrap(false);
    m_previewTableView->setMinimumSize(520, 180);

    auto *cancelButton = new QPushButton(tr("Cancel"));
    auto *continueButton = new QPushButton(tr("Continue"));
    // In a dialog an auto-default button takes over the Return key when it has the focus; turning
    // this off for Cancel leaves Return to Continue.
    cancelButton->setAutoDefault(false);
    continueButton->setDefault(true);
    for (QPushButton *button : {cancelButton, continueButton})
        button->setProperty(KTStyle::kVariantProperty, QStringLiteral("dark"));
    connect(cancelButton, &QPushButton::clicked, this,
            &KTBatchRenameDialogController::alternateButtonClick);
    connect(continueButton, &QPushButton::clicked, this,
            &KTBatchRenameDialogController::defaultButtonClick);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    buttons->addWidget(continueButton);

    // The widgets were made without a parent; adding them to this layout makes them children of
    // the dialog, which then deletes them.
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(makeSettingsControls());
    layout->addWidget(m_previewTableView, 1);
    layout->addLayout(buttons);

    // The lists stand before the window is first shown, so the names can be asked at any time.
    resortPhotos();
}

// Defined here because the header only declares KTBatchRenamer, and unique_ptr needs the full type
// to delete it. The renamer goes before the child widgets do; Qt drops its connections to the
// controls at that point.
KTBatchRenameDialogController::~KTBatchRenameDialogController() = default;

const QStringList &KTBatchRenameDialogController::batchRenamerKeys() {
    // Each text must be the exact name of a KTBatchRenamer property that has a change signal:
    // windowDidLoad looks the signals up by these names, and observeValueForKeyPath ignores a
    // property that is not listed.
    static const QStringList keys = {
        QStringLiteral("shouldAddPrefix"),
        QStringLiteral("filePrefix"),
        QStringLiteral("shouldChangeBaseName"),
        QStringLiteral("fileBaseName"),
        QStringLiteral("shouldAddSuffix"),
        QStringLiteral("fileSuffix"),
        QStringLiteral("shouldFindAndReplace"),
        QStringLiteral("findString"),
        QStringLiteral("replaceString"),
        QStringLiteral("shouldChangeIndex"),
        QStringLiteral("indexAction"),
        QStringLiteral("startIndex"),
        QStringLiteral("numberOfDigits"),
        QStringLiteral("indexSourceKind"),
        QStringLiteral("shouldChangeCase"),
        QStringLiteral("caseKind"),
        QStringLiteral("sortKind"),
    };
    return keys;
}

QWidget *KTBatchRenameDialogController::makeSettingsControls() {
    KTBatchRenamer *r = m_batchRenamer.get();
    using R = KTBatchRenamer;
    auto *controls = new QWidget;
    auto *grid = new QGridLayout(controls);
    grid->setContentsMargins(0, 0, 0, 0);
    int row = 0;
    // A check box that turns a setting on, and the controls that edit it (enabled with it).
    const auto addRow = [&](QCheckBox *box, const QList<QWidget *> &fields) {
        grid->addWidget(box, row, 0);
        auto *line = new QHBoxLayout;
        for (QWidget *field : fields) {
            line->addWidget(field);
            // Labels are left out of the enabling, so they look the same whether the setting is on
            // or off.
            if (qobject_cast<QLabel *>(field)) continue;
            // The toggled signal reports changes only, so the starting state has to be set by
            // hand.
            field->setEnabled(box->isChecked());
            connect(box, &QCheckBox::toggled, field, &QWidget::setEnabled);
        }
        line->addStretch();
        grid->addLayout(line, row++, 1);
    };

    addRow(boolControl(r, tr("Add prefix:"), &R::shouldAddPrefix, &R::setShouldAddPrefix,
                       &R::shouldAddPrefixChanged),
           {textControl(r, &R::filePrefix, &R::setFilePrefix, &R::filePrefixChanged)});
    addRow(boolControl(r, tr("Change name to:"), &R::shouldChangeBaseName,
                       &R::setShouldChangeBaseName, &R::shouldChangeBaseNameChanged),
           {textControl(r, &R::fileBaseName, &R::setFileBaseName, &R::fileBaseNameChanged)});
    addRow(boolControl(r, tr("Add suffix:"), &R::shouldAddSuffix, &R::setShouldAddSuffix,
                       &R::shouldAddSuffixChanged),
           {textControl(r, &R::fileSuffix, &R::setFileSuffix, &R::fileSuffixChanged)});
    addRow(boolControl(r, tr("Find:"), &R::shouldFindAndReplace, &R::setShouldFindAndReplace,
                       &R::shouldFindAndReplaceChanged),
           {textControl(r, &R::findString, &R::setFindString, &R::findStringChanged),
            new QLabel(tr("Replace with:")),
            textControl(r, &R::replaceString, &R::setReplaceString, &R::replaceStringChanged)});

    using Action = R::IndexAction;
    using Source = R::IndexSourceKind;
    // The start and the digit count sit between the two menus: the first says what happens to a
    // number in the name, the last what is counted, which is the choice positionForItem reads.
    addRow(boolControl(r, tr("Number:"), &R::shouldChangeIndex, &R::setShouldChangeIndex,
                       &R::shouldChangeIndexChanged),
           {kindControl<Action>(r,
                                {{Action::ReplaceNumber, tr("Replace the number in the name")},
                                 {Action::KeepNumber, tr("Keep the number in the name")},
                                 {Action::AppendNumber, tr("Add a number")}},
                                &R::indexAction, &R::setIndexAction, &R::indexActionChanged),
            new QLabel(tr("Start at:")),
            numberControl(r, &R::startIndex, &R::setStartIndex, &R::startIndexChanged),
            new QLabel(tr("Digits:")),
            numberControl(r, &R::numberOfDigits, &R::setNumberOfDigits, &R::numberOfDigitsChanged),
            kindControl<Source>(r,
                                {{Source::SortedItems, tr("One number per photo")},
                                 {Source::BaseNames, tr("One number per name")},
                                 {Source::FileTypes, tr("Count each file type")}},
                                &R::indexSourceKind, &R::setIndexSourceKind,
                                &R::indexSourceKindChanged)});

    using Case = R::CaseKind;
    addRow(boolControl(r, tr("Change case:"), &R::shouldChangeCase, &R::setShouldChangeCase,
                       &R::shouldChangeCaseChanged),
           {kindControl<Case>(r,
                              {{Case::UpperCase, tr("UPPER CASE")},
                               {Case::LowerCase, tr("lower case")},
                               {Case::CapitalizedWords, tr("Capitalized Words")}},
                              &R::caseKind, &R::setCaseKind, &R::caseKindChanged)});

    using Sort = R::SortKind;
    // Sorting has no check box because some order always applies. The row counter was already
    // advanced by the last addRow, so this line lands below the six settings.
    grid->addWidget(new QLabel(tr("Sort by:")), row, 0, Qt::AlignRight);
    auto *sortLine = new QHBoxLayout;
    sortLine->addWidget(kindControl<Sort>(r,
                                          {{Sort::GivenOrder, tr("Selection")},
                                           {Sort::Date, tr("Date")},
                                           {Sort::FileName, tr("File Name")}},
                                          &R::sortKind, &R::setSortKind, &R::sortKindChanged));
    sortLine->addStretch();
    grid->addLayout(sortLine, row, 1);
    grid->setColumnStretch(1, 1);
    return controls;
}

void KTBatchRenameDialogController::windowDidLoad() {
    KTDialogController::windowDidLoad();
    const QMetaObject *meta = m_batchRenamer->metaObject();
    // The slot is found by its text signature, so renaming renamerPropertyChanged or giving it
    // arguments means changing this string too. One slot serves all the properties, which is why
    // it has to find out which one changed.
    const int slot = metaObject()->indexOfSlot("renamerPropertyChanged()");
    for (const QString &key : batchRenamerKeys()) {
        // A misspelt key gives index -1 and an invalid property without a change signal, which the
        // assertion below catches in debug builds.
        const QMetaProperty property = meta->property(meta->indexOfProperty(qPrintable(key)));
        Q_ASSERT(property.hasNotifySignal());
        m_observations.append(connect(m_batchRenamer.get(), property.notifySignal(), this,
                                      metaObject()->method(slot)));
    }
    // The renamer may have changed since the constructor sorted, when nothing followed it yet, so
    // the lists and the preview are built again.
    resortPhotos();
}

// Ends only the connections made in windowDidLoad; the controls stay tied to the renamer.
// convertedNames still works afterwards, as it reads the renamer and the position tables directly.
void KTBatchRenameDialogController::prepareToClose() {
    m_batchRenamer->saveToUserDefaults();
    for (const QMetaObject::Connection &observation : std::as_const(m_observations))
        disconnect(observation);
    m_observations.clear();
}

void KTBatchRenameDialogController::renamerPropertyChanged() {
    // The index identifies the signal that invoked this slot, so the slot has no use when called
    // directly.
    const int signal = senderSignalIndex();
    const QMetaObject *meta = m_batchRenamer->metaObject();
    for (int index = 0; index < meta->propertyCount(); ++index) {
        const QMetaProperty property = meta->property(index);
        // Both indexes count within the renamer's whole meta-object, inherited signals included,
        // so they can be compared. If two properties shared a signal, the first would be reported
        // for both.
        if (property.notifySignalIndex() == signal)
            return observeValueForKeyPath(QString::fromLatin1(property.name()));
    }
}

void KTBatchRenameDialogController::observeValueForKeyPath(const QString &keyPath) {
    // The sort kind can move every row and change the positions behind the numbers, so the lists
    // are rebuilt; the other settings leave the order and the tables as they are.
    if (keyPath == QLatin1String("sortKind"))
        resortPhotos();
    else if (batchRenamerKeys().contains(keyPath))
        reloadPreview(false);
}

void KTBatchRenameDialogController::resortPhotos() {
    // Starts from the caller's order each time and not from the last sorted one, so going back to
    // the given order restores it and ties do not depend on earlier choices.
    m_sortedItems = m_items;
    switch (m_batchRenamer->sortKind()) {
        case KTBatchRenamer::SortKind::FileName:
            std::stable_sort(m_sortedItems.begin(), m_sortedItems.end(), fileNameLess);
            break;
        case KTBatchRenamer::SortKind::Date:
            std::stable_sort(m_sortedItems.begin(), m_sortedItems.end(), dateLess);
            break;
        // The given order needs no sorting, and a stored number that names no kind is treated the
        // same way.
        default:
            break;
    }

    // The tables describe one particular order, so all are emptied together. Those keyed by item
    // hold plain pointers, which stay valid because m_items and m_sortedItems share ownership of
    // the items.
    m_sortedFileNames.clear();
    m_sortedItemsByFormats.clear();
    m_sortedPositions.clear();
    m_formatPositions.clear();
    m_fileNamePositions.clear();
    // Positions count from 0. Take "IMG.jpg", "IMG.png" and "CAT.jpg" in this order, the first and
    // last of one file type: the sorted positions are 0, 1, 2; the base name positions 0, 0, 1, as
    // both "IMG" share one; and the file type positions 0, 0, 1.
    for (size_t index = 0; index < m_sortedItems.size(); ++index) {
        const KTOperationItem *item = m_sortedItems[index].get();
        // An item listed twice takes its first place, as a search from the start would find.
        m_sortedPositions.emplace(item, index);
        const QString baseName = baseNameOfItem(*item);
        if (!m_fileNamePositions.contains(baseName)) {
            m_fileNamePositions.insert(baseName, quint64(m_sortedFileNames.size()));
            m_sortedFileNames.append(baseName);
        }
        KTOperationItemList &sameType = m_sortedItemsByFormats[item->operationFileType()];
        // The size before the item is appended is the item's own place, so this has to come before
        // push_back.
        m_formatPositions.emplace(item, sameType.size());
        sameType.push_back(m_sortedItems[index]);
    }
    reloadPreview(true);
}

void KTBatchRenameDialogController::reloadPreview(bool rowsChanged) {
    // A name enters the repeated set at its second occurrence: A, B, A, A leaves only A there.
    // This asks for the new name of every item, not just the rows on screen, because a clash may
    // lie outside the visible part.
    QSet<QString> seen;
    m_repeatedNewNames.clear();
    for (const QString &name : convertedNames()) {
        if (seen.contains(name))
            m_repeatedNewNames.insert(name);
        else
            seen.insert(name);
    }
    // The header knows the model only by its Qt base class, as PreviewModel is local to these
    // functions; the constructor creates no other kind, so the cast holds.
    auto *model = static_cast<PreviewModel *>(m_previewModel);
    if (rowsChanged)
        model->reloadRows();
    else
        model->reloadNewNames();
}

// Base names are looked up by text, the other two kinds by the item's address, so a copy of an
// item is not found there and gets 0. The tables must match the current sort, which resortPhotos
// sees to.
quint64 KTBatchRenameDialogController::positionForItem(const KTOperationItem &item) const {
    switch (m_batchRenamer->indexSourceKind()) {
        case KTBatchRenamer::IndexSourceKind::BaseNames:
            return m_fileNamePositions.value(baseNameOfItem(item));
        case KTBatchRenamer::IndexSourceKind::FileTypes: {
            const auto found = m_formatPositions.find(&item);
            return found == m_formatPositions.end() ? 0 : found->second;
        }
        default: {
            const auto found = m_sortedPositions.find(&item);
            return found == m_sortedPositions.end() ? 0 : found->second;
        }
    }
}

QStringList KTBatchRenameDialogController::convertedNames() const {
    QStringList names;
    names.reserve(qsizetype(m_items.size()));
    // Walks the caller's order but takes the positions from the sorted one. With items b, a sorted
    // by file name and counted per item, b is first in the result with position 1, and a second
    // with position 0.
    for (const auto &item : m_items)
        names.append(m_batchRenamer->provideNameForItem(*item, positionForItem(*item)));
    return names;
}

int KTBatchRenameDialogController::numberOfRows() const { return int(m_sortedItems.size()); }

QString KTBatchRenameDialogController::objectValueForTableColumn(const QString &identifier,
                                                                 int row) const {
    // A row outside the list gives a null string, so callers need not check it first; the negative
    // test comes first because the cast to size_t would turn -1 into a huge number.
    if (row < 0 || size_t(row) >= m_sortedItems.size()) return {};
    const KTOperationItem &item = *m_sortedItems[size_t(row)];
    if (identifier == kOldColumn) return lastPathComponent(item.operationFilePath());
    if (identifier != kNewColumn) return {};
    // Counting sorted items, the row is the position; the others are looked up.
    const KTBatchRenamer::IndexSourceKind kind = m_batchRenamer->indexSourceKind();
    // Written as "neither of the other two" so that a kind of no known value counts the sorted
    // items, as the default branch of positionForItem does.
    const bool countsRows = kind != KTBatchRenamer::IndexSourceKind::BaseNames &&
                            kind != KTBatchRenamer::IndexSourceKind::FileTypes;
    return m_batchRenamer->provideNameForItem(item,
                                              countsRows ? quint64(row) : positionForItem(item));
}
