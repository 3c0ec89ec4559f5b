#pragma once

#include "views/ktviewcontroller.h"

class KTAutomarkManager;
class KTPreferencesAutomarkFoldersVC;
class KTPreferencesFolderList;
class KTUserDefaults;
class QCheckBox;
class QComboBox;

// The "Auto Mark" tab of the preferences: which item of each group automatic marking keeps. The
// upper part is the priority list of folders and photo libraries (items in the first are kept
// first), the lower part the rules table (KTPreferencesAutomarkFoldersVC); below them, what
// happens after the results are regrouped and whether marking by rules asks first.
//
// The lists live in the manager, which stores every edit at once; the tab keeps no copy.
//
// Threads: GUI thread only.
class KTPreferencesAutomarkTab : public KTViewController {
    Q_OBJECT

public:
    // Over the application's manager and user defaults.
    explicit KTPreferencesAutomarkTab(QObject *parent = nullptr);
    // Over `manager` and `defaults` (not owned), which outlive the tab.
    KTPreferencesAutomarkTab(KTAutomarkManager &manager, KTUserDefaults &defaults,
                             QObject *parent = nullptr);

    QString displayName() const override;

    // Made with the view.
    KTPreferencesFolderList *folderList() const { return m_folderList; }
    KTPreferencesAutomarkFoldersVC *rulesViewController() const { return m_rulesVC; }
    // Bound to "DHAutoMarkFirstAction": 0 ask, 1 mark automatically, 2 leave unmarked.
    QComboBox *firstActionPopUp() const { return m_firstActionPopUp; }
    // Bound to "DHAutoMarkShouldShowAlert".
    QCheckBox *showAlertCheckBox() const { return m_showAlertCheckBox; }

protected:
    QWidget *loadView() override;

private:
    KTAutomarkManager &m_manager;
    KTUserDefaults &m_defaults;
    KTPreferencesFolderList *m_folderList = nullptr;
    KTPreferencesAutomarkFoldersVC *m_rulesVC = nullptr;
    QComboBox *m_firstActionPopUp = nullptr;
    QCheckBox *m_showAlertCheckBox = nullptr;
};
