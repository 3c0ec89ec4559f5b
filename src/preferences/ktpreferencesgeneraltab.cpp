/*
 * Builds a form of general settings and ties each of them to a key in the user defaults, which
 * hold the lasting state. loadView() makes the controls and leaves most of them to a
 * KTDefaultsBinding; the quit choice is wired by hand. The user's pick is written to its key, and
 * a change of that key comes back through valueChanged to updateKeepPhotosPopUp(). The reset
 * writes to the defaults alone, so the pop-up follows it by that same signal.
 */
#include "preferences/ktpreferencesgeneraltab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "controls/ktdefaultsbinding.h"
#include "controls/ktsettingskeys.h"
#include "platform/ktuserdefaults.h"

KTPreferencesGeneralTab::KTPreferencesGeneralTab(KTUserDefaults &userDefaults, QObject *parent)
    : KTViewController(parent), m_userDefaults(userDefaults) {}

QWidget *KTPreferencesGeneralTab::loadView() {
    auto *view = new QWidget;
    auto *form = new QFormLayout(view);
    form->setContentsMargins(20, 20, 20, 20);

    m_keepPhotosPopUp = new QComboBox(view);
    // The item order is part of the stored format: the index of the chosen item is what gets
    // saved, so moving or inserting an item changes the meaning of settings already stored.
    m_keepPhotosPopUp->addItems(
        {tr("Ask What to Do"), tr("Save the Photo List"), tr("Clear the Photo List")});
    form->addRow(tr("When quitting:"), m_keepPhotosPopUp);
    // Not a plain binding: every stored value past 1 means "clear", and the question stores 2.
    updateKeepPhotosPopUp();
    // activated() fires for a choice by the user but not for setCurrentIndex(), so showing a value
    // does not write it back: a stored 5 shows as item 2 and stays 5.
    connect(m_keepPhotosPopUp, &QComboBox::activated, this, [this](int index) {
        m_userDefaults.setInteger(kKTKeepPhotosBetweenSessionKey, index);
    });
    // The pop-up is the context object, so the connection ends with it and the lambda cannot reach
    // a deleted widget.
    connect(&m_userDefaults, &KTUserDefaults::valueChanged, m_keepPhotosPopUp,
            [this](const QString &key) {
                if (key == kKTKeepPhotosBetweenSessionKey) updateKeepPhotosPopUp();
            });

    auto *pathBar = new QComboBox(view);
    pathBar->addItems({tr("Project"), tr("Album"), tr("File Path")});
    new KTDefaultsBinding(*pathBar, "currentIndex", m_userDefaults, kKTPathControlDisplayTypeKey);
    form->addRow(tr("Path bar shows:"), pathBar);

    auto *combine = new QCheckBox(tr("Combine groups that share similar photos"), view);
    new KTDefaultsBinding(*combine, "checked", m_userDefaults,
                          kKTCombineGroupsWithSimilarPhotosKey);
    form->addRow(QString(), combine);

    auto *mediaBrowser = new QCheckBox(tr("Show Media Browser at launch"), view);
    new KTDefaultsBinding(*mediaBrowser, "checked", m_userDefaults, kKTShowMediaBrowserOnLaunchKey);
    form->addRow(tr("At launch:"), mediaBrowser);
    auto *tips = new QCheckBox(tr("Show tips"), view);
    new KTDefaultsBinding(*tips, "checked", m_userDefaults, kKTShowTipsOnLaunchKey);
    form->addRow(QString(), tips);

    m_resetButton = new QPushButton(tr("Reset All Warnings"), view);
    connect(m_resetButton, &QPushButton::clicked, this,
            &KTPreferencesGeneralTab::resetDontAskMeWarnings);
    auto *resetNote =
        new QLabel(tr("Shows again every message you turned off with “Don't show again”."), view);
    resetNote->setWordWrap(true);
    form->addRow(tr("Warnings:"), m_resetButton);
    form->addRow(QString(), resetNote);
    return view;
}

// Negative values land on the last item too: -1 shows as 2.
void KTPreferencesGeneralTab::updateKeepPhotosPopUp() {
    const qint64 keep = m_userDefaults.integerForKey(kKTKeepPhotosBetweenSessionKey);
    m_keepPhotosPopUp->setCurrentIndex(keep == 0 ? 0 : keep == 1 ? 1 : 2);
}

// Touches no widget, so it also works before loadView() has run.
void KTPreferencesGeneralTab::resetDontAskMeWarnings() {
    m_userDefaults.setBool(kKTAutoMarkShouldShowAlertKey, true);
    m_userDefaults.setInteger(kKTAutoMarkFirstActionKey, 0);
    m_userDefaults.setInteger(kKTKeepPhotosBetweenSessionKey, 0);
    m_userDefaults.setBool(kKTShowMessageAfterMovingToTrashKey, true);
    m_userDefaults.setBool(kKTShowMessageOnRemovingPhotosFromListKey, true);
    m_userDefaults.setBool(kKTShowMessageAfterCopyOrMoveKey, true);
    m_userDefaults.setBool(kKTShowMessageForSkippedPhotosKey, true);
}
