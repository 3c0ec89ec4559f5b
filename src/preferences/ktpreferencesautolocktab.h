#pragma once

#include <QPointer>

#include "views/ktviewcontroller.h"

class KTAutoLockManager;
class KTCommandRouter;
class KTPredicateEditor;
class KTPreferencesFolderList;
class QPushButton;

// The "Auto Lock" tab of the preferences: the folders and photo libraries whose items are locked
// as they come into the Photo List, and the rules that lock items by what they are. "Apply Now"
// locks the matching items already in the list.
//
// The rule editor shows the manager's rule as rows, any of which locks a photo, and hands every
// edit back to the manager at once, which stores it. Rows whose text is empty lock nothing.
//
// Threads: GUI thread only.
class KTPreferencesAutoLockTab : public KTViewController {
    Q_OBJECT

public:
    // The command "Apply Now" sends.
    static constexpr const char *kAutoLockAllItemsCommand = "autoLockAllItems:";

    // Over the application's manager.
    explicit KTPreferencesAutoLockTab(QObject *parent = nullptr);
    // Over `manager` (not owned), which outlives the tab.
    explicit KTPreferencesAutoLockTab(KTAutoLockManager &manager, QObject *parent = nullptr);

    QString displayName() const override;

    KTAutoLockManager &autoLockManager() const { return m_manager; }

    // The router "Apply Now" sends its command through (not owned); none sends nothing.
    void setCommandRouter(KTCommandRouter *router);

    // Commits an edit in progress in the tab's window, then sends "autoLockAllItems:".
    void applyNow();

    // Made with the view.
    KTPredicateEditor *predicateEditor() const { return m_predicateEditor; }
    KTPreferencesFolderList *folderList() const { return m_folderList; }
    QPushButton *addRuleButton() const { return m_addRuleButton; }
    QPushButton *applyNowButton() const { return m_applyNowButton; }

protected:
    QWidget *loadView() override;

private:
    KTAutoLockManager &m_manager;
    QPointer<KTCommandRouter> m_router;
    KTPreferencesFolderList *m_folderList = nullptr;
    KTPredicateEditor *m_predicateEditor = nullptr;
    QPushButton *m_addRuleButton = nullptr;
    QPushButton *m_applyNowButton = nullptr;
};
