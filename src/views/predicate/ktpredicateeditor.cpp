/*
 * Keeps a column of rule rows and joins their predicates by AND or OR. The templates passed in
 * serve as prototypes: each row works on a clone, and the clone's owner index says which prototype
 * it came from. A user's change in a row reaches rowDidChange(), which rebuilds m_predicate from
 * all rows and then emits predicateChanged(); changes through setPredicate(), setTopLevelType() or
 * setRowTemplates() update it silently. Rows leave m_rows at once, but their widgets are deleted
 * later, since a row may be removed by its own button.
 */
#include "views/predicate/ktpredicateeditor.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/ktcolors.h"
#include "controls/ktstyle.h"
#include "views/predicate/ktpredicateeditorrowtemplate.h"

namespace {

Q_LOGGING_CATEGORY(lcPredicateEditor, "kt.views.predicateeditor")

const QString kPopUpLook = QStringLiteral("predicatePopup");
const QString kCircleButtonLook = QStringLiteral("predicateCircle");
const QString kFieldLook = QStringLiteral("predicate");
// Marks a label that already has the editor's text colour.
constexpr char kThemedLabelProperty[] = "ktPredicateLabelThemed";

}  // namespace

// One rule: the widgets are owned through Qt's parent chain, the template by this struct.
// Destroying a Row leaves its widget alone, so discardWidget() has to be called first.
struct KTPredicateEditor::Row {
    QWidget *widget = nullptr;
    QHBoxLayout *layout = nullptr;
    QPushButton *removeButton = nullptr;
    QPushButton *addButton = nullptr;
    std::unique_ptr<KTPredicateEditorRowTemplate> rowTemplate;
    QList<QWidget *> templateViews;

    // The widget and everything in it go once the event loop turns again: the row may be
    // removed from inside a signal of one of its own buttons.
    void discardWidget() {
        widget->hide();
        // Takes the widget out of the editor and its layout now instead of when the deletion
        // comes, so the remaining rows close up.
        widget->setParent(nullptr);
        widget->deleteLater();
    }
};

KTPredicateEditor::KTPredicateEditor(QWidget *parent) : QWidget(parent) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The stretch stays last and pushes the rows to the top. Rows are inserted before it, so a row
    // has the same index in the layout as in m_rows.
    m_layout->addStretch(1);
}

// Defined here because destroying m_rows needs the complete Row, which the header does not have.
KTPredicateEditor::~KTPredicateEditor() = default;

void KTPredicateEditor::setRowTemplates(
    std::vector<std::unique_ptr<KTPredicateEditorRowTemplate>> templates) {
    // The old rows go first, since their owner indexes refer to the prototypes about to be
    // replaced. No signal is sent.
    for (const auto &row : m_rows) row->discardWidget();
    m_rows.clear();
    m_prototypes = std::move(templates);
    for (size_t index = 0; index < m_prototypes.size(); ++index)
        m_prototypes[index]->setOwnerIndex(static_cast<int>(index));
    m_predicate.reset();
    updateGeometry();
}

int KTPredicateEditor::numberOfRowTemplates() const {
    return static_cast<int>(m_prototypes.size());
}

void KTPredicateEditor::setTopLevelType(TopLevelType type) {
    if (m_topLevelType == type) return;
    // The rows stay as they are; only the way they are joined changes.
    m_topLevelType = type;
    reloadPredicate();
}

int KTPredicateEditor::numberOfRows() const { return static_cast<int>(m_rows.size()); }

KTPredicateEditorRowTemplate *KTPredicateEditor::templateForRow(int row) const {
    if (row < 0 || row >= numberOfRows()) return nullptr;
    return m_rows[row]->rowTemplate.get();
}

QWidget *KTPredicateEditor::rowView(int row) const {
    if (row < 0 || row >= numberOfRows()) return nullptr;
    return m_rows[row]->widget;
}

// Rows that give no predicate are skipped, and nullopt means that no row gave one. A single rule
// is still wrapped in AND or OR, the form that setPredicate() takes apart again.
std::optional<KTPredicate> KTPredicateEditor::readPredicate() const {
    QList<KTPredicate> rules;
    for (const auto &row : m_rows)
        if (const std::optional<KTPredicate> rule = row->rowTemplate->predicate())
            rules.append(*rule);
    if (rules.isEmpty()) return std::nullopt;
    return m_topLevelType == TopLevelType::Any ? KTPredicate::orPredicate(rules)
                                               : KTPredicate::andPredicate(rules);
}

void KTPredicateEditor::reloadPredicate() { m_predicate = readPredicate(); }

void KTPredicateEditor::setPredicate(const std::optional<KTPredicate> &predicate) {
    for (const auto &row : m_rows) row->discardWidget();
    m_rows.clear();
    QList<KTPredicate> parts;
    if (predicate) {
        const KTPredicate::Kind topLevel =
            m_topLevelType == TopLevelType::Any ? KTPredicate::Kind::Or : KTPredicate::Kind::And;
        // Only a compound of the editor's own kind is split into rows. With AND on top, "a AND b"
        // gives two parts, while "a OR b" stays one part that a single template must be able to
        // show.
        parts = predicate->kind() == topLevel ? predicate->subpredicates() : QList{*predicate};
    }
    for (const KTPredicate &part : parts) {
        int best = -1;
        double bestMatch = 0;
        for (size_t index = 0; index < m_prototypes.size(); ++index) {
            const double match = m_prototypes[index]->matchForPredicate(part);
            // Strictly greater: on a tie the earlier template wins, and a match of 0 is never
            // taken.
            if (match > bestMatch) {
                bestMatch = match;
                best = static_cast<int>(index);
            }
        }
        if (best < 0) {
            qCWarning(lcPredicateEditor).noquote()
                << "No rule row shows" << part.predicateFormat() << "- the part is left out";
            continue;
        }
        insertRow(numberOfRows(), makeRow(best, part));
    }
    // Read back from the rows rather than stored as given, so the predicate holds what the rows
    // show and parts left out above are missing from it too.
    reloadPredicate();
    updateGeometry();
}

// With no rows this passes -1, which inserts at index 0.
void KTPredicateEditor::addRow() { insertRowAfter(numberOfRows() - 1); }

void KTPredicateEditor::insertRowAfter(int row) {
    if (m_prototypes.empty()) return;
    // Any row number is accepted: with three rows, 9 inserts at the end (3) and -5 at the top (0).
    const int index = std::clamp(row + 1, 0, numberOfRows());
    // A new row starts with the first template; the user can change it through the left pop-up.
    insertRow(index, makeRow(0, std::nullopt));
    rowDidChange();
}

void KTPredicateEditor::removeRow(int row) {
    if (row < 0 || row >= numberOfRows()) return;
    m_rows[row]->discardWidget();
    m_rows.erase(m_rows.begin() + row);
    updateGeometry();
    rowDidChange();
}

// Builds a row that is not yet in m_rows; insertRow() adds it. `prototype` must be a valid index,
// and without a predicate the clone keeps its initial values.
std::unique_ptr<KTPredicateEditor::Row> KTPredicateEditor::makeRow(
    int prototype, const std::optional<KTPredicate> &predicate) {
    auto row = std::make_unique<Row>();
    row->widget = new QWidget(this);
    row->widget->setFixedHeight(m_rowHeight);
    row->layout = new QHBoxLayout(row->widget);
    row->layout->setContentsMargins(8, 2, 8, 2);
    row->layout->setSpacing(4);
    row->layout->addStretch(1);
    row->removeButton = new QPushButton(QStringLiteral("-"), row->widget);
    row->removeButton->setAccessibleName(tr("Remove this rule"));
    row->addButton = new QPushButton(QStringLiteral("+"), row->widget);
    row->addButton->setAccessibleName(tr("Add a rule"));
    for (QPushButton *button : {row->removeButton, row->addButton}) {
        button->setFixedSize(18, 18);
        button->setFocusPolicy(Qt::TabFocus);
        row->layout->addWidget(button);
    }
    // The buttons remember the row, not its index, because indexes shift when rows come and go.
    // The Row sits behind a unique_ptr, so its address holds while the vector moves its elements.
    Row *rowPointer = row.get();
    connect(row->removeButton, &QPushButton::clicked, this,
            [this, rowPointer] { removeRow(indexOfRow(rowPointer)); });
    connect(row->addButton, &QPushButton::clicked, this, [this, rowPointer] {
        // The check matters: insertRowAfter(-1) would not be refused but would add a row at the
        // top.
        if (const int index = indexOfRow(rowPointer); index >= 0) insertRowAfter(index);
    });

    row->rowTemplate = m_prototypes[prototype]->clone();
    row->rowTemplate->setOwnerIndex(prototype);
    placeTemplateViews(*row);
    // Comes after placeTemplateViews(), which refills the left pop-up and selects the template's
    // first expression; done earlier, the predicate's key path would be lost.
    if (predicate) row->rowTemplate->setPredicate(*predicate);
    return row;
}

// Puts the template's views into the row, fills the left pop-up and connects the controls. It runs
// for a new row and again when changeRowTemplate() swaps the template, so it must work on a row
// that already has its buttons.
void KTPredicateEditor::placeTemplateViews(Row &row) {
    KTPredicateEditorRowTemplate &rowTemplate = *row.rowTemplate;
    row.templateViews = rowTemplate.views();
    // The left pop-up offers the expressions of every template.
    QComboBox *left = rowTemplate.leftPopUp();
    left->clear();
    for (size_t owner = 0; owner < m_prototypes.size(); ++owner) {
        for (const auto &expression : m_prototypes[owner]->leftExpressions()) {
            // Each item carries two values: the key path as its normal data and the index of the
            // template that offers it under ownerRole(). changeRowTemplate() needs both.
            left->addItem(expression.title, expression.keyPath);
            left->setItemData(left->count() - 1, static_cast<int>(owner),
                              KTPredicateEditorRowTemplate::ownerRole());
        }
    }
    // Selects the first expression that belongs to this row's own template.
    left->setCurrentIndex(
        left->findData(rowTemplate.ownerIndex(), KTPredicateEditorRowTemplate::ownerRole()));
    // Inserting from index 0 puts the views in order before the stretch and the two buttons.
    for (int index = 0; index < row.templateViews.size(); ++index)
        row.layout->insertWidget(index, row.templateViews[index]);
    for (QComboBox *popUp : {left, rowTemplate.operatorPopUp(), rowTemplate.valuePopUp()}) {
        if (!popUp) continue;
        popUp->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        popUp->setFocusPolicy(Qt::TabFocus);
    }
    Row *rowPointer = &row;
    // activated comes only from the user's choice, so the setCurrentIndex() calls here and in
    // changeRowTemplate() do not start another change.
    connect(left, &QComboBox::activated, this,
            [this, rowPointer](int index) { changeRowTemplate(rowPointer, index); });
    connect(rowTemplate.operatorPopUp(), &QComboBox::activated, this, [this] { rowDidChange(); });
    if (QComboBox *value = rowTemplate.valuePopUp())
        connect(value, &QComboBox::activated, this, [this] { rowDidChange(); });
    if (QLineEdit *field = rowTemplate.textField())
        connect(field, &QLineEdit::textEdited, this, [this] { rowDidChange(); });
    // The connections above leave out a template's extra controls, such as the unit pop-up of the
    // size row; the handler is there for those.
    rowTemplate.setChangeHandler([this] { rowDidChange(); });
    // Controls made by a template swap are new and need the look again, even if updateCells() has
    // already run.
    if (themesRowControls()) themeControlsIn(*row.widget);
}

void KTPredicateEditor::changeRowTemplate(Row *row, int leftIndex) {
    QComboBox *left = row->rowTemplate->leftPopUp();
    // Owner and key path are read before any swap, because `left` then belongs to the views being
    // thrown away.
    const int owner = left->itemData(leftIndex, KTPredicateEditorRowTemplate::ownerRole()).toInt();
    const QString keyPath = left->itemData(leftIndex).toString();
    // An expression of the same template keeps its controls and their contents; one of another
    // template replaces them, and the operator and value are not carried over.
    if (owner != row->rowTemplate->ownerIndex() && owner >= 0 &&
        owner < static_cast<int>(m_prototypes.size())) {
        // The old views may be inside their own signal: they go with the next turn of the loop.
        for (QWidget *view : row->templateViews) {
            // Hidden views take no room in the layout, so the new ones can be placed while the old
            // still wait for deletion.
            view->hide();
            view->deleteLater();
        }
        row->rowTemplate = m_prototypes[owner]->clone();
        row->rowTemplate->setOwnerIndex(owner);
        placeTemplateViews(*row);
        left = row->rowTemplate->leftPopUp();
    }
    for (int index = 0; index < left->count(); ++index) {
        // Both values are compared because two templates may offer the same key path. After a swap
        // this moves the pop-up from the new template's first expression to the one the user
        // picked.
        if (left->itemData(index).toString() == keyPath &&
            left->itemData(index, KTPredicateEditorRowTemplate::ownerRole()).toInt() == owner) {
            left->setCurrentIndex(index);
            break;
        }
    }
    rowDidChange();
}

// `index` must lie between 0 and the number of rows; it is used for the layout and for m_rows,
// which have to stay in step.
void KTPredicateEditor::insertRow(int index, std::unique_ptr<Row> row) {
    m_layout->insertWidget(index, row->widget);
    row->widget->show();
    m_rows.insert(m_rows.begin() + index, std::move(row));
    // The size hints depend on the number of rows, so the surrounding layout has to ask again.
    updateGeometry();
}

int KTPredicateEditor::indexOfRow(const Row *row) const {
    for (size_t index = 0; index < m_rows.size(); ++index)
        if (m_rows[index].get() == row) return static_cast<int>(index);
    // The row is no longer in the editor; callers must handle this before using the index.
    return -1;
}

void KTPredicateEditor::rowDidChange() {
    // Reloads before the signal, so that listeners already find the new predicate.
    reloadPredicate();
    Q_EMIT predicateChanged();
}

// Returns how many controls got their look in this call; a second call with nothing new gives 0,
// and so does an editor that does not theme its rows.
int KTPredicateEditor::updateCells() {
    if (!themesRowControls()) return 0;
    int themed = 0;
    for (const auto &row : m_rows) themed += themeControlsIn(*row->widget);
    return themed;
}

int KTPredicateEditor::themeControlsIn(QWidget &widget) {
    int themed = 0;
    // Skips a control that already has the look, which avoids needless restyling and keeps the
    // count to real changes.
    const auto giveLook = [&](QWidget &control, const QString &look) {
        if (KTStyle::variant(control) == look) return;
        KTStyle::setVariant(control, look);
        ++themed;
    };
    // The search goes through all levels, so controls nested in a template's container, like those
    // of the date row, are found too.
    const QList<QWidget *> controls = widget.findChildren<QWidget *>();
    for (QWidget *control : controls) {
        // The order of these tests matters: a button with a menu is also a QAbstractButton and
        // would get the round look if that test came first.
        if (auto *popUp = qobject_cast<QComboBox *>(control)) {
            giveLook(*popUp, kPopUpLook);
        } else if (auto *button = qobject_cast<QPushButton *>(control); button && button->menu()) {
            // A button that opens a menu (the date row's calendar) is a pop-up too.
            giveLook(*button, kPopUpLook);
        } else if (auto *button = qobject_cast<QAbstractButton *>(control)) {
            giveLook(*button, kCircleButtonLook);
        } else if (auto *field = qobject_cast<QLineEdit *>(control)) {
            // A read-only field is a label of the row; it only takes the light text.
            if (field->isReadOnly()) {
                // Palette changes leave no variant to compare, so the property records that the
                // colour is already set.
                if (field->property(kThemedLabelProperty).toBool()) continue;
                QPalette palette = field->palette();
                palette.setColor(QPalette::Text, KTColors::white(0.85));
                field->setPalette(palette);
                field->setProperty(kThemedLabelProperty, true);
                ++themed;
            } else {
                giveLook(*field, kFieldLook);
            }
        } else if (auto *label = qobject_cast<QLabel *>(control)) {
            if (label->property(kThemedLabelProperty).toBool()) continue;
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, KTColors::white(0.85));
            label->setPalette(palette);
            label->setProperty(kThemedLabelProperty, true);
            ++themed;
        }
    }
    return themed;
}

QColor KTPredicateEditor::backgroundColor() const { return KTColors::white(0.15); }

QSize KTPredicateEditor::sizeHint() const {
    return {QWidget::sizeHint().width(), numberOfRows() * m_rowHeight};
}

// The width may shrink to nothing, but the height always has room for all rows.
QSize KTPredicateEditor::minimumSizeHint() const { return {0, numberOfRows() * m_rowHeight}; }

void KTPredicateEditor::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    // The background goes first, because the border lines are painted over it.
    drawBackground(painter, event->rect());
    drawBorders(painter, event->rect());
}

void KTPredicateEditor::drawBackground(QPainter &painter, const QRect &rect) {
    painter.fillRect(rect, backgroundColor());
}

void KTPredicateEditor::drawBorders(QPainter &painter, const QRect &) {
    // Each row: a light line along its top edge, a dark one along its bottom edge.
    const QRect bounds = rect();
    // Steps through the whole height, not just the rows, so an editor taller than its rows shows
    // the lines in the empty part as well. With a row height of 25 the lines fall at 0 and 24,
    // then 25 and 49. The row height must be above 0 or the loop would not end.
    for (int y = bounds.top(); y < bounds.top() + bounds.height(); y += m_rowHeight) {
        painter.fillRect(QRect(bounds.left(), y, bounds.width(), 1), KTColors::white(0.21));
        painter.fillRect(QRect(bounds.left(), y + m_rowHeight - 1, bounds.width(), 1),
                         KTColors::white(0.07));
    }
}
