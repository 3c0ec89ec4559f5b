/*
 * Builds the Advanced tab, whose controls edit the user defaults, and guards the two changes that
 * need more than storing a value. A newly chosen cache folder is stored only if it passes the
 * access check; otherwise the pop-up goes back and an alert offers another choice. A click on the
 * stored-thumbnails check box asks whether to empty the cache, and a yes starts the removal in the
 * background, whose outcome comes back to this object. The tab's questions share one alert slot,
 * so a second one is not opened while the first is up.
 */
#include "preferences/ktpreferencesadvancedtab.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QWidget>

#include "controls/ktalert.h"
#include "controls/ktdefaultsbinding.h"
#include "controls/ktsettingskeys.h"
#include "imaging/ktthumbnailcache.h"
#include "imaging/ktthumbnailcacheremoval.h"
#include "platform/ktuserdefaults.h"
#include "preferences/ktcacheemptyingalert.h"

// The access check is kept as a replaceable member that starts out as the real file system test.
KTPreferencesAdvancedTab::KTPreferencesAdvancedTab(KTUserDefaults &userDefaults, QObject *parent)
    : KTViewController(parent),
      m_userDefaults(userDefaults),
      m_folderAccessCheck(&KTPreferencesAdvancedTab::isReadableAndWritableFolder) {}

KTPreferencesAdvancedTab::~KTPreferencesAdvancedTab() {
    // The pop-up may outlive this object for a moment inside the view's teardown.
    if (m_cachePathPopup) m_cachePathPopup->setDelegate(nullptr);
}

// A path that does not exist, or that names a file, fails at isDir().
bool KTPreferencesAdvancedTab::isReadableAndWritableFolder(const QString &path) {
    const QFileInfo folder(path);
    return folder.isDir() && folder.isReadable() && folder.isWritable();
}

QWidget *KTPreferencesAdvancedTab::loadView() {
    auto *view = new QWidget;
    auto *form = new QFormLayout(view);
    form->setContentsMargins(20, 20, 20, 20);

    m_cachePathPopup = new KTPathPopUp(view);
    m_cachePathPopup->setMinimumWidth(220);
    m_cachePathPopup->setPanelTitle(
        tr("Choose a cache folder, where the thumbnails will be kept."));
    form->addRow(tr("Cache folder:"), m_cachePathPopup);
    auto *note = new QLabel(
        tr("Thumbnails are kept in a “Thumbnails” folder inside the chosen folder. Changing "
           "the folder does not move the thumbnails made so far."),
        view);
    note->setWordWrap(true);
    form->addRow(QString(), note);

    auto *emptyAutomatically = new QCheckBox(tr("Empty the cache automatically"), view);
    new KTDefaultsBinding(*emptyAutomatically, "checked", m_userDefaults,
                          kKTShouldEmptyCacheAutomaticallyKey);
    form->addRow(QString(), emptyAutomatically);

    m_fastBitmapCheckBox = new QCheckBox(tr("Use the thumbnails stored in photos"), view);
    new KTDefaultsBinding(*m_fastBitmapCheckBox, "checked", m_userDefaults,
                          kKTUseFastBitmapGeneratorKey);
    // Only the user's own clicks ask: a change of the setting from elsewhere is no reason to.
    connect(m_fastBitmapCheckBox, &QCheckBox::clicked, this,
            &KTPreferencesAdvancedTab::useFastBitmapGeneratorDidChange);
    form->addRow(tr("Comparison:"), m_fastBitmapCheckBox);
    return view;
}

void KTPreferencesAdvancedTab::ktViewDidLoad() {
    KTViewController::ktViewDidLoad();
    // The stored path goes in before the delegate is set, so that filling the pop-up cannot come
    // back through pathPopUpDidChangePath() as if the user had chosen a folder.
    m_cachePathPopup->setPath(m_userDefaults.stringForKey(kKTCachePathKey));
    m_cachePathPopup->setDelegate(this);
}

void KTPreferencesAdvancedTab::pathPopUpDidChangePath(KTPathPopUp *sender,
                                                      const QString &previousPath) {
    const QString path = sender->path();
    // An empty path is stored as an empty setting and skips the access check, which it could not
    // pass.
    if (path.isEmpty()) {
        m_userDefaults.setString(kKTCachePathKey, QString());
        return;
    }
    if (m_folderAccessCheck && m_folderAccessCheck(path)) {
        m_userDefaults.setString(kKTCachePathKey, path);
        return;
    }
    // The defaults have not been touched at this point, so only the pop-up has to go back.
    sender->setPath(previousPath);
    showPermissionsAlert();
}

void KTPreferencesAdvancedTab::showPermissionsAlert() {
    if (m_alert) return;
    auto *alert = new KTAlert(this);
    alert->setAlertStyle(KTAlertStyle::Critical);
    alert->setMessageText(tr("The cache folder must have “Read and Write” permissions."));
    alert->addButtonWithTitle(tr("Choose Another One"));
    alert->addButtonWithTitle(tr("Cancel"));
    alert->setInformativeText(
        tr("To view or change permissions, select the folder in your file manager and open its "
           "properties."));
    m_alert = alert;
    // The sheet's callback runs later, when the tab or its pop-up may be gone; these pointers then
    // read as null.
    QPointer<KTPreferencesAdvancedTab> self(this);
    QPointer<KTPathPopUp> popup = m_cachePathPopup;
    alert->beginSheetModalForWindow(view()->window(), [self, alert, popup](int returnCode) {
        // Deleted later rather than at once, because the alert may still be in the middle of
        // calling this function.
        alert->deleteLater();
        if (self) self->m_alert = nullptr;
        if (returnCode == KTAlert::kDefaultReturn && popup) popup->showChooseFolderDialog();
    });
}

void KTPreferencesAdvancedTab::useFastBitmapGeneratorDidChange() {
    const QString cacheFolder = KTThumbnailCache::directoryPathForUserDefaults(m_userDefaults);
    // There is nothing to ask when no cache folder is set or none exists on disk, and no second
    // question is put over an open alert.
    if (cacheFolder.isEmpty() || !QFileInfo(cacheFolder).isDir() || m_alert) return;
    auto *alert = new KTAlert(this);
    alert->setAlertStyle(KTAlertStyle::Critical);
    alert->setMessageText(tr("Do you want to empty the cache?"));
    alert->addButtonWithTitle(tr("Empty"));
    alert->addButtonWithTitle(tr("Don't Empty"));
    alert->setInformativeText(
        tr("It's highly recommended to empty the cache to get proper "
           "results after the next comparison."));
    m_alert = alert;
    QPointer<KTPreferencesAdvancedTab> self(this);
    // The folder is captured by value, so the one emptied is the one the question was about, even
    // if the setting changes while the sheet is open.
    alert->beginSheetModalForWindow(view()->window(), [self, alert, cacheFolder](int returnCode) {
        alert->deleteLater();
        if (!self) return;
        // The slot is freed before emptying starts, so that the alert about the outcome can take
        // it.
        self->m_alert = nullptr;
        if (returnCode == KTAlert::kDefaultReturn) self->emptyCache(cacheFolder);
    });
}

void KTPreferencesAdvancedTab::emptyCache(const QString &cacheFolder) {
    // Our default folder goes whole; a folder the user chose loses only our cache files. What
    // could not go, or a folder that held nothing of ours, is told.
    ktpreferences::emptyThumbnailCacheInBackground(
        cacheFolder, this, [this, cacheFolder](const ktimaging::KTCacheEmptying &emptying) {
            // Using the bare `this` here relies on having passed it as the context: the callback
            // is skipped once the tab is gone.
            std::unique_ptr<KTAlert> told =
                ktpreferences::cacheEmptyingAlert(emptying, cacheFolder, this);
            if (told) {
                // The sheet outlasts this callback, so the unique_ptr must give the alert up; from
                // here the alert belongs to its parent, this tab, until the sheet's end deletes
                // it.
                KTAlert *alert = told.release();
                // Another question may have opened while the cache was being emptied. The outcome
                // is shown all the same but leaves the slot to that question, which is why the
                // slot is cleared below only if it holds this very alert.
                if (!m_alert) m_alert = alert;
                QPointer<KTPreferencesAdvancedTab> self(this);
                alert->beginSheetModalForWindow(view()->window(), [self, alert](int) {
                    alert->deleteLater();
                    if (self && self->m_alert == alert) self->m_alert = nullptr;
                });
            }
            // Emitted for every outcome, including a failure or an empty folder, and not tied to
            // the user closing the alert.
            Q_EMIT cacheEmptied();
        });
}
