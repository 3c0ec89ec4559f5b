#pragma once

#include <QString>

#include "foundation/ktindexset.h"
#include "views/ktviewcontroller.h"

class KTAutomarkManager;
class KTPreferencesTableView;
class QPushButton;
class QStandardItem;
class QStandardItemModel;

// The rules table of the Auto Mark tab: the nineteen rule kinds in the manager's order, each with
// an "Order" number, a "Use" check box, its "Name" and its "Value", a pop-up of the kind's
// directions. Rows reorder by dragging; "Reset" brings back the default rules. Every edit goes
// through the manager, which stores the whole list at once; the table keeps no copy.
//
// Threads: GUI thread only.
class KTPreferencesAutomarkFoldersVC : public KTViewController {
    Q_OBJECT

public:
    enum Column { OrderColumn = 0, UseColumn = 1, NameColumn = 2, ValueColumn = 3 };
    // The private type that carries dragged rules.
    static inline const QString kRulesIndexesMimeType = QStringLiteral("KTRulesIndexesPboard");

    // `manager` (not owned) outlives the controller.
    explicit KTPreferencesAutomarkFoldersVC(KTAutomarkManager &manager, QObject *parent = nullptr);

    // Set `key` ("use" or "value") of the rule at `index`, through the manager.
    void setValue(const QVariant &value, const QString &key, qint64 index);
    // Moves the rules to stand before `index`; answers their new rows.
    KTIndexSet moveIndexes(const KTIndexSet &indexes, qint64 index);
    // The default rules again, shown.
    void resetRulesToDefault();

    // Reads the rules again and shows them.
    void reloadData();

    // Made with the view.
    KTPreferencesTableView *ruleTableView() const { return m_ruleTableView; }
    QPushButton *resetButton() const { return m_resetButton; }

protected:
    QWidget *loadView() override;
    void ktViewDidLoad() override;

private:
    void itemChanged(QStandardItem *item);

    KTAutomarkManager &m_manager;
    QStandardItemModel *m_model = nullptr;
    KTPreferencesTableView *m_ruleTableView = nullptr;
    QPushButton *m_resetButton = nullptr;
    // Set while the model is filled, so that filling it stores nothing.
    bool m_reloading = false;
};
