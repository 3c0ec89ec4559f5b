#pragma once

#include "views/ktviewcontroller.h"

class KTUserDefaults;
class QComboBox;
class QPushButton;

// The General tab of the preferences: what happens to the Photo List at quit, what opens at
// launch, and the button that brings back every question the user silenced with "Don't show
// again".
//
// The settings outlive the tab. GUI thread only.
class KTPreferencesGeneralTab : public KTViewController {
    Q_OBJECT
public:
    explicit KTPreferencesGeneralTab(KTUserDefaults &userDefaults, QObject *parent = nullptr);

    // Asks every silenced question again: automatic marking after a regrouping, saving the
    // Photo List at quit, and the summaries after trashing, removing, copying or moving and
    // after skipped photos.
    void resetDontAskMeWarnings();

    // The quit choice: 0 ask, 1 save the Photo List, 2 clear it.
    QComboBox *keepPhotosPopUp() const { return m_keepPhotosPopUp; }
    QPushButton *resetButton() const { return m_resetButton; }

protected:
    QWidget *loadView() override;

private:
    void updateKeepPhotosPopUp();

    KTUserDefaults &m_userDefaults;
    QComboBox *m_keepPhotosPopUp = nullptr;
    QPushButton *m_resetButton = nullptr;
};
