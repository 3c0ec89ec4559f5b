#pragma once

#include <functional>

#include <QPointer>
#include <QString>

#include "controls/ktalert.h"
#include "views/ktviewcontroller.h"
#include "views/review/ktpathpopup.h"

class KTUserDefaults;
class QCheckBox;

// The Advanced tab of the preferences: the folder of the thumbnail cache, emptying the cache
// automatically, and the fast way of making thumbnails, whose change offers to empty the cache.
//
// A chosen cache folder must be readable and writable; another one is refused with an alert
// that offers to choose again, and the previous choice stays. "Default" stores the empty path.
//
// The settings outlive the tab. GUI thread only.
class KTPreferencesAdvancedTab : public KTViewController, public KTPathPopUpDelegate {
    Q_OBJECT
public:
    // Whether the user may read and write the folder at the path.
    using FolderAccessCheck = std::function<bool(const QString &path)>;

    explicit KTPreferencesAdvancedTab(KTUserDefaults &userDefaults, QObject *parent = nullptr);
    ~KTPreferencesAdvancedTab() override;

    // Replaces the check of a chosen folder (tests run as root, who may write anywhere).
    void setFolderAccessCheck(FolderAccessCheck check) { m_folderAccessCheck = std::move(check); }
    // The check used unless replaced: an existing folder the user can read and write.
    static bool isReadableAndWritableFolder(const QString &path);

    KTPathPopUp *cachePathPopup() const { return m_cachePathPopup; }
    QCheckBox *fastBitmapCheckBox() const { return m_fastBitmapCheckBox; }
    // The alert on show (permissions or emptying); null when none is up.
    KTAlert *alert() const { return m_alert; }

    // KTPathPopUpDelegate: checks and stores the chosen cache folder.
    void pathPopUpDidChangePath(KTPathPopUp *sender, const QString &previousPath) override;

    // The fast-bitmap check box was changed by the user: offers to empty the cache when the
    // cache folder exists.
    void useFastBitmapGeneratorDidChange();

Q_SIGNALS:
    // The cache was emptied after the user asked for it (whether or not all of it could go);
    // what could not go, or a folder that held nothing of ours, is told in the alert then up.
    void cacheEmptied();

protected:
    QWidget *loadView() override;
    void ktViewDidLoad() override;

private:
    void showPermissionsAlert();
    void emptyCache(const QString &cacheFolder);

    KTUserDefaults &m_userDefaults;
    FolderAccessCheck m_folderAccessCheck;
    KTPathPopUp *m_cachePathPopup = nullptr;
    QCheckBox *m_fastBitmapCheckBox = nullptr;
    QPointer<KTAlert> m_alert;
};
