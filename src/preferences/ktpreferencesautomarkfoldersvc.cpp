/*
 * Shows the manager's rules as table rows and sends edits back to it. A rebuild writes one row per
 * rule, in the manager's order, so a row number is also the rule's index in the manager; edits,
 * moves and removals of rows rely on that. A choice in a pop-up travels from the delegate into the
 * model, whose change signal leads to the manager. The same signal fires while code fills the
 * model, so a flag shared by the rebuild and the change handler tells the two apart.
 */
#include "preferences/ktpreferencesautomarkfoldersvc.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "engine/ktautomarkmanager.h"
#include "engine/ktautomarkrule_p.h"
#include "preferences/ktpreferencestableview.h"

namespace {

// The Value column keeps the chosen index and the kind's texts beside its display text.
constexpr int kValueRole = Qt::UserRole;
constexpr int kValueTextsRole = Qt::UserRole + 1;
constexpr int kRowHeight = 24;

// The direction the marking takes for a stored value, as an index of the kind's texts; -1 when
// the rule decides nothing. Hand-edited lists can hold any value: a two-way rule takes every
// value but 0 as its second direction, the four-way ones ignore values they do not name.
int shownValueIndex(const QVariant &storedValue, qsizetype valueCount) {
    // With two texts a stored 7 gives 1; with four texts it gives -1. A rule of an unknown kind
    // has no texts, and the count 0 gives -1 for every value.
    const qint64 value = ktengine::automarkRuleValue(storedValue);
    if (valueCount == 2) return value == 0 ? 0 : 1;
    return value >= 0 && value < valueCount ? int(value) : -1;
}

// The direction pop-up of a rule. Its editors stay open (one per row), so a choice is written
// back as soon as it is made, as a pop-up cell would.
class KTRuleValueDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override {
        (void)option;
        auto *combo = new QComboBox(parent);
        combo->addItems(index.data(kValueTextsRole).toStringList());
        // createEditor is const, but emitting the delegate's signal is not, hence the cast.
        auto *self = const_cast<KTRuleValueDelegate *>(this);
        // Connected after the items are added: the first item added to an empty combo box becomes
        // current, which would otherwise raise a commit that the user did not make.
        connect(combo, &QComboBox::currentIndexChanged, self,
                [self, combo] { Q_EMIT self->commitData(combo); });
        return combo;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override {
        auto *combo = static_cast<QComboBox *>(editor);
        // Showing a value is not a choice: unblocked, setCurrentIndex would emit and commit the
        // value straight back. An index of -1 leaves the pop-up blank.
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(index.data(kValueRole).toInt());
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override {
        const int value = static_cast<QComboBox *>(editor)->currentIndex();
        // The view can commit an editor without a new choice, for example when it loses the focus.
        // A blank pop-up or an unchanged index then writes nothing, so a stored value that has no
        // text survives until the user picks one.
        if (value < 0 || index.data(kValueRole) == QVariant(value)) return;
        model->setData(index, value, kValueRole);
    }

    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override {
        (void)index;
        editor->setGeometry(option.rect);
    }
};

}  // namespace

KTPreferencesAutomarkFoldersVC::KTPreferencesAutomarkFoldersVC(KTAutomarkManager &manager,
                                                               QObject *parent)
    : KTViewController(parent), m_manager(manager) {}

QWidget *KTPreferencesAutomarkFoldersVC::loadView() {
    auto *view = new QWidget;
    m_model = new QStandardItemModel(this);
    m_ruleTableView = new KTPreferencesTableView;
    m_ruleTableView->setModel(m_model);
    // The view does not take ownership of a delegate, so the controller is its parent.
    m_ruleTableView->setItemDelegateForColumn(ValueColumn, new KTRuleValueDelegate(this));
    m_ruleTableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The pop-ups are opened by reloadData, and check boxes toggle without an editor, so no
    // trigger is needed.
    m_ruleTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_ruleTableView->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_ruleTableView->horizontalHeader()->setStretchLastSection(true);
    m_resetButton = new QPushButton(tr("Reset"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_resetButton);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_ruleTableView);
    layout->addLayout(buttons);
    return view;
}

void KTPreferencesAutomarkFoldersVC::ktViewDidLoad() {
    KTViewController::ktViewDidLoad();
    m_ruleTableView->setRowsMimeType(kRulesIndexesMimeType);
    m_ruleTableView->setRowsMover(
        [this](const KTIndexSet &rows, qint64 row) { return moveIndexes(rows, row); });
    connect(m_model, &QStandardItemModel::itemChanged, this,
            &KTPreferencesAutomarkFoldersVC::itemChanged);
    connect(m_resetButton, &QPushButton::clicked, this, [this] { resetRulesToDefault(); });
    reloadData();
}

void KTPreferencesAutomarkFoldersVC::reloadData() {
    // Before the view is loaded there is nothing to fill; ktViewDidLoad reads the manager's
    // current rules later.
    if (!m_model) return;
    m_reloading = true;
    const QVariantList rules = m_manager.ruleOrder();
    m_model->clear();
    // clear() removes the columns along with the rows, so the count is set again here and the
    // widths at the end.
    m_model->setColumnCount(4);
    for (int row = 0; row < rules.size(); ++row) {
        const QVariantMap rule = rules.at(row).toMap();
        // A rule whose identifier is not known still gets a row, without name or texts. Skipping
        // it would shift the rows below away from their indexes in the manager.
        const auto description = KTAutomarkManager::allRules().objectForKey(
            rule.value(kKTAutomarkRuleIdentifierKey).toLongLong());
        const QStringList valueTexts = description ? description->valueTexts : QStringList();
        const int value = shownValueIndex(rule.value(kKTAutomarkRuleValueKey), valueTexts.size());

        auto *order = new QStandardItem(QStringLiteral("%1.").arg(row + 1));
        order->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *use = new QStandardItem;
        use->setCheckable(true);
        // Shown as the marking reads it: a hand-edited text switches nothing on.
        use->setCheckState(ktengine::automarkRuleUse(rule.value(kKTAutomarkRuleUseKey))
                               ? Qt::Checked
                               : Qt::Unchecked);
        auto *name = new QStandardItem(description ? description->name : QString());
        // For -1 the list's value() answers an empty string, so an undecided rule shows no text.
        auto *valueItem = new QStandardItem(valueTexts.value(value));
        valueItem->setData(value, kValueRole);
        valueItem->setData(valueTexts, kValueTextsRole);
        QList<QStandardItem *> items{order, use, name, valueItem};
        for (QStandardItem *item : items) {
            // Cells refuse drops, so that dragged rows land between rows and not on one.
            Qt::ItemFlags flags = item->flags() & ~Qt::ItemIsDropEnabled;
            if (item != valueItem) flags &= ~Qt::ItemIsEditable;
            item->setFlags(flags);
        }
        m_model->appendRow(items);
    }
    // Opening an editor creates it and reads the item's roles at once, so the rows must be
    // complete by now.
    for (int row = 0; row < rules.size(); ++row)
        m_ruleTableView->openPersistentEditor(m_model->index(row, ValueColumn));
    m_ruleTableView->setColumnWidth(OrderColumn, 36);
    m_ruleTableView->setColumnWidth(UseColumn, 36);
    m_ruleTableView->setColumnWidth(NameColumn, 140);
    m_reloading = false;
}

void KTPreferencesAutomarkFoldersVC::itemChanged(QStandardItem *item) {
    if (m_reloading) return;
    const int row = item->row();
    if (item->column() == UseColumn) {
        setValue(item->checkState() == Qt::Checked, kKTAutomarkRuleUseKey, row);
    } else if (item->column() == ValueColumn) {
        const int value = item->data(kValueRole).toInt();
        setValue(value, kKTAutomarkRuleValueKey, row);
        // Changing the text raises itemChanged again for the same cell; the flag keeps that second
        // call from storing the value twice.
        m_reloading = true;
        item->setText(item->data(kValueTextsRole).toStringList().value(value));
        m_reloading = false;
    }
}

// Only stores: the cells are not refreshed, because an edit made in the table already shows there.
// Code that calls this directly needs reloadData to see the change.
void KTPreferencesAutomarkFoldersVC::setValue(const QVariant &value, const QString &key,
                                              qint64 index) {
    m_manager.setValue(value, key, index);
}

KTIndexSet KTPreferencesAutomarkFoldersVC::moveIndexes(const KTIndexSet &indexes, qint64 index) {
    const KTIndexSet moved = m_manager.moveRulesAtIndexes(indexes, index);
    // Renumbers the Order column and brings rows and manager indexes together again before the new
    // rows are handed to the caller.
    reloadData();
    return moved;
}

void KTPreferencesAutomarkFoldersVC::resetRulesToDefault() {
    m_manager.resetRulesToDefault();
    reloadData();
}
