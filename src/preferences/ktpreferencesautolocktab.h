#pragma once

#include <functional>

#include <QPointer>

#include "views/ktviewcontroller.h"

class KTAutoLockManager;
class KTCommandRouter;
class KTPreferencesFolderList;
class QPushButton;

// The "Auto Lock" tab of the preferences: the folders and photo libraries whose items are locked
// as they come into the Photo List, and the rules that lock items by what they are. "Apply Now"
// locks the matching items already in the list.
//
// The rule editor is not the tab's own: whoever builds the preferences puts it into
// ruleEditorContainer(), binds it to the manager's predicate, and gives "Add Rule" its work
// through setAddRuleHandler().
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
    // What "Add Rule" does; the button is disabled while there is none.
    void setAddRuleHandler(std::function<void()> handler);

    // Commits an edit in progress in the tab's window, then sends "autoLockAllItems:".
    void applyNow();

    // Made with the view. The container has an empty vertical layout for the rule editor.
    QWidget *ruleEditorContainer() const { return m_ruleEditorContainer; }
    KTPreferencesFolderList *folderList() const { return m_folderList; }
    QPushButton *addRuleButton() const { return m_addRuleButton; }
    QPushButton *applyNowButton() const { return m_applyNowButton; }

protected:
    QWidget *loadView() override;

private:
    void updateAddRuleButton();

    KTAutoLockManager &m_manager;
    QPointer<KTCommandRouter> m_router;
    std::function<void()> m_addRuleHandler;
    KTPreferencesFolderList *m_folderList = nullptr;
    QWidget *m_ruleEditorContainer = nullptr;
    QPushButton *m_addRuleButton = nullptr;
    QPushButton *m_applyNowButton = nullptr;
};
