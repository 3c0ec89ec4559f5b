/*
 * Shows the supported file types in a checkable table and edits the two size minimums. The type
 * choices live in the availability flags of shared type objects: a click in the table goes through
 * the model's setData(), a button through setAvailable(), and both then save the unchecked types
 * to the defaults. The size controls work on the defaults directly: an edit is written to its key,
 * and valueChanged brings a change made elsewhere back through updateMinFileSize() and
 * updateMinImageSize().
 */
#include "preferences/ktpreferencessourcetab.h"

#include <cmath>

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>

#include "controls/ktdefaultsbinding.h"
#include "controls/ktsettingskeys.h"
#include "engine/ktresourcemanager.h"
#include "foundation/ktuttype.h"
#include "imaging/ktimageloading.h"
#include "platform/ktuserdefaults.h"
#include "preferences/ktvaluetransformers.h"

namespace {

// The supported types as table rows. The types are the shared objects of the resource manager;
// the list is fixed after its first use, so rows never move.
class FileTypeModel : public QAbstractTableModel {
public:
    // The list is the model's own but its elements are pointers, so a flag set here is seen by the
    // buttons and by the save loop. The callback runs after each check box change.
    FileTypeModel(std::function<void()> availabilityChanged, QObject *parent)
        : QAbstractTableModel(parent),
          m_types(KTResourceManager::supportedFileTypes()),
          m_availabilityChanged(std::move(availabilityChanged)) {}

    // A valid parent has no rows because the table is flat; only the invisible root has any.
    int rowCount(const QModelIndex &parent = {}) const override {
        return parent.isValid() ? 0 : int(m_types.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override {
        return parent.isValid() ? 0 : 2;
    }

    // The check box column answers only for the check state and the name column only for text and
    // tool tip. Any other role gets an empty value, which leaves the view at its defaults.
    QVariant data(const QModelIndex &index, int role) const override {
        if (!index.isValid() || index.row() >= m_types.size()) return {};
        const KTUTType *type = m_types.at(index.row());
        if (index.column() == KTPreferencesSourceTab::UseColumn && role == Qt::CheckStateRole)
            return type->isAvailable() ? Qt::Checked : Qt::Unchecked;
        if (index.column() == KTPreferencesSourceTab::NameColumn &&
            (role == Qt::DisplayRole || role == Qt::ToolTipRole))
            return type->description();
        return {};
    }

    // The flag must change before the callback runs, because the callback rebuilds the stored list
    // from the flags. The view passes the state as a number: 2 (Qt::Checked) makes the type
    // available, 0 makes it unavailable.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override {
        if (!index.isValid() || index.row() >= m_types.size() ||
            index.column() != KTPreferencesSourceTab::UseColumn || role != Qt::CheckStateRole)
            return false;
        m_types.at(index.row())->setAvailable(value.toInt() == Qt::Checked);
        Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
        m_availabilityChanged();
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override {
        Qt::ItemFlags flags = QAbstractTableModel::flags(index);
        // Without this flag the check box would still be drawn, but clicks on it would not reach
        // setData().
        if (index.column() == KTPreferencesSourceTab::UseColumn) flags |= Qt::ItemIsUserCheckable;
        return flags;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        return section == KTPreferencesSourceTab::UseColumn
                   ? KTPreferencesSourceTab::tr("Use")
                   : KTPreferencesSourceTab::tr("File Type");
    }

    // The check boxes were changed behind the model's back.
    void reload() {
        // With no types the last row would be -1 and its index invalid, so nothing is sent. With
        // 12 types the signal covers (0, 0) to (11, 1), and the view reads every visible cell
        // again.
        if (!m_types.isEmpty())
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }

private:
    const QList<KTUTType *> m_types;
    const std::function<void()> m_availabilityChanged;
};

}  // namespace

KTPreferencesSourceTab::KTPreferencesSourceTab(KTUserDefaults &userDefaults, QObject *parent)
    : KTViewController(parent), m_userDefaults(userDefaults) {}

QWidget *KTPreferencesSourceTab::loadView() {
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(20, 20, 20, 20);

    layout->addWidget(new QLabel(tr("Collect files of these types:"), view));
    // The tab is the parent, not the view, so m_model stays valid for setAvailable() even if the
    // table goes first.
    m_model = new FileTypeModel([this] { saveFileTypesToUserDefaults(); }, this);
    m_fileTypeTable = new QTableView(view);
    m_fileTypeTable->setModel(m_model);
    m_fileTypeTable->setSelectionMode(QAbstractItemView::NoSelection);
    m_fileTypeTable->verticalHeader()->hide();
    m_fileTypeTable->horizontalHeader()->setSectionResizeMode(UseColumn,
                                                              QHeaderView::ResizeToContents);
    m_fileTypeTable->horizontalHeader()->setStretchLastSection(true);
    m_fileTypeTable->setMinimumSize(440, 220);
    layout->addWidget(m_fileTypeTable, 1);

    auto *buttons = new QGridLayout;
    // Pairs a title with its two actions, so that the loop below can connect each button straight
    // to a member function.
    struct Row {
        QString title;
        void (KTPreferencesSourceTab::*check)();
        void (KTPreferencesSourceTab::*uncheck)();
    };
    const Row rows[] = {
        {tr("Images"), &KTPreferencesSourceTab::checkImageTypes,
         &KTPreferencesSourceTab::uncheckImageTypes},
        {tr("RAW images"), &KTPreferencesSourceTab::checkRAWImageTypes,
         &KTPreferencesSourceTab::uncheckRAWImageTypes},
        {tr("Videos"), &KTPreferencesSourceTab::checkVideoTypes,
         &KTPreferencesSourceTab::uncheckVideoTypes},
        {tr("All types"), &KTPreferencesSourceTab::checkAllTypes,
         &KTPreferencesSourceTab::uncheckAllTypes},
    };
    for (int i = 0; i < int(std::size(rows)); ++i) {
        auto *check = new QPushButton(tr("Check"), view);
        auto *uncheck = new QPushButton(tr("Uncheck"), view);
        check->setObjectName(QStringLiteral("check%1").arg(i));
        uncheck->setObjectName(QStringLiteral("uncheck%1").arg(i));
        connect(check, &QPushButton::clicked, this, rows[i].check);
        connect(uncheck, &QPushButton::clicked, this, rows[i].uncheck);
        buttons->addWidget(new QLabel(rows[i].title, view), i / 2, (i % 2) * 3);
        buttons->addWidget(check, i / 2, (i % 2) * 3 + 1);
        buttons->addWidget(uncheck, i / 2, (i % 2) * 3 + 2);
    }
    layout->addLayout(buttons);

    auto *fileSize = new QHBoxLayout;
    fileSize->addWidget(new QLabel(tr("Minimum file size:"), view));
    m_minFileSizeField = new QDoubleSpinBox(view);
    // Range and decimals come before the stored value is shown: setValue() clamps to the current
    // range, and a new QDoubleSpinBox ends at 99.99.
    m_minFileSizeField->setRange(0, kMaximumFileSize);
    m_minFileSizeField->setDecimals(1);
    updateMinFileSize();
    connect(m_minFileSizeField, &QDoubleSpinBox::valueChanged, this,
            [this](double value) { m_userDefaults.setDouble(kKTMinFileSizeKey, value); });
    fileSize->addWidget(m_minFileSizeField);
    auto *unit = new QComboBox(view);
    unit->setObjectName(QStringLiteral("minFileSizeUnit"));
    // Powers of 1000, as the import reads them.
    unit->addItems({tr("bytes"), tr("KB"), tr("MB"), tr("GB"), tr("TB")});
    // The item's position is what is stored, and it is also the power of 1000: 2 is MB, 1000 *
    // 1000 bytes. The order of the items must therefore stay.
    new KTDefaultsBinding(*unit, "currentIndex", m_userDefaults, kKTMinFileSizeUnitKey);
    fileSize->addWidget(unit);
    fileSize->addStretch(1);
    layout->addLayout(fileSize);

    auto *imageSize = new QHBoxLayout;
    imageSize->addWidget(new QLabel(tr("Minimum image size:"), view));
    m_minImageSizeSlider = new QSlider(Qt::Horizontal, view);
    m_minImageSizeSlider->setRange(0, kImageSizeSteps);
    imageSize->addWidget(m_minImageSizeSlider, 1);
    m_minImageSizeLabel = new QLabel(view);
    m_minImageSizeLabel->setMinimumWidth(110);
    imageSize->addWidget(m_minImageSizeLabel);
    layout->addLayout(imageSize);
    // Fills the slider and the label, so both must exist and the slider must have its range by
    // now.
    updateMinImageSize();
    // Step 37 is stored as 0.37. The label is not touched here: it follows when the defaults
    // report the change to the connection below.
    connect(m_minImageSizeSlider, &QSlider::valueChanged, this, [this](int step) {
        m_userDefaults.setDouble(kKTMinImageSizeKey, double(step) / kImageSizeSteps);
    });
    connect(&m_userDefaults, &KTUserDefaults::valueChanged, m_minImageSizeSlider,
            [this](const QString &key) {
                if (key == kKTMinImageSizeKey) updateMinImageSize();
                if (key == kKTMinFileSizeKey) updateMinFileSize();
            });
    return view;
}

// Shows the stored minimum without changing it: -3 and 2e9 both show as 0, while 5000000 is below
// the absurd limit and shows as 999999.
void KTPreferencesSourceTab::updateMinFileSize() {
    const double value = m_userDefaults.doubleForKey(kKTMinFileSizeKey);
    // The import takes a hand-edited value that is not a number, not above zero or absurdly
    // large as no minimum, and so does the field; the rest it holds at its ends.
    const bool none = !std::isfinite(value) || value <= 0 || value > kAbsurdFileSize;
    // setValue() rounds to one decimal and clamps; with signals on, merely showing a stored 12.34
    // would replace it with 12.3.
    const QSignalBlocker blocker(m_minFileSizeField);
    m_minFileSizeField->setValue(none ? 0 : std::min(value, kMaximumFileSize));
}

// A stored 0.375 gives 37.5 and moves the slider to step 38, but the label gets the exact 0.375. A
// stored 1.7 puts the slider at 100 while the label still gets 1.7.
void KTPreferencesSourceTab::updateMinImageSize() {
    const double value = m_userDefaults.doubleForKey(kKTMinImageSizeKey);
    // A hand-edited value past the slider's end (or not a number) must not reach the conversion
    // to int; the label still tells what the import will ask for.
    const double step = std::isfinite(value)
                            ? std::clamp(value * kImageSizeSteps, 0.0, double(kImageSizeSteps))
                            : 0.0;
    {
        // Without the blocker the rounded step would be written back over the stored value. It
        // covers only the slider, as the label has nothing to send.
        const QSignalBlocker blocker(m_minImageSizeSlider);
        m_minImageSizeSlider->setValue(int(std::lround(step)));
    }
    m_minImageSizeLabel->setText(ktpreferences::minImageSizeToString(value).toString());
}

// Shared path of all the button actions. Types that fail the test keep their flags. Saving waits
// until the loop is done, so one click stores the list once, and the table is refreshed last.
void KTPreferencesSourceTab::setAvailable(const std::function<bool(const KTUTType &)> &test,
                                          bool available) {
    for (KTUTType *type : KTResourceManager::supportedFileTypes()) {
        if (test(*type)) type->setAvailable(available);
    }
    saveFileTypesToUserDefaults();
    // m_model is null until loadView() has run, so the actions also work without a view. The cast
    // holds because loadView() is the only place that sets it, with a FileTypeModel.
    if (m_model) static_cast<FileTypeModel *>(m_model)->reload();
}

// The check and uncheck actions of a kind use the same test, so one covers exactly the types the
// other does. Unchecking does not bring back an earlier mix: it clears the whole kind.
void KTPreferencesSourceTab::checkImageTypes() {
    setAvailable([](const KTUTType &type) { return ktimaging::isImageType(type); }, true);
}

void KTPreferencesSourceTab::uncheckImageTypes() {
    setAvailable([](const KTUTType &type) { return ktimaging::isImageType(type); }, false);
}

void KTPreferencesSourceTab::checkRAWImageTypes() {
    setAvailable([](const KTUTType &type) { return ktimaging::isRAWImageType(type); }, true);
}

void KTPreferencesSourceTab::uncheckRAWImageTypes() {
    setAvailable([](const KTUTType &type) { return ktimaging::isRAWImageType(type); }, false);
}

void KTPreferencesSourceTab::checkVideoTypes() {
    setAvailable([](const KTUTType &type) { return ktimaging::isMovieType(type); }, true);
}

void KTPreferencesSourceTab::uncheckVideoTypes() {
    setAvailable([](const KTUTType &type) { return ktimaging::isMovieType(type); }, false);
}

// Every type passes the test, so the list saved afterwards is empty.
void KTPreferencesSourceTab::checkAllTypes() {
    setAvailable([](const KTUTType &) { return true; }, true);
}

void KTPreferencesSourceTab::uncheckAllTypes() {
    setAvailable([](const KTUTType &) { return true; }, false);
}

// Rebuilds the whole list from the flags and replaces the stored one, so it must run after the
// flags have changed. With types A, B and C and only B unchecked, it stores just B's identifier.
void KTPreferencesSourceTab::saveFileTypesToUserDefaults() {
    QVariantList undesirable;
    for (const KTUTType *type : KTResourceManager::supportedFileTypes()) {
        if (!type->isAvailable()) undesirable.append(type->typeIdentifier());
    }
    m_userDefaults.setObject(kKTUndesirableFileTypesKey, undesirable);
}
