#pragma once

#include <memory>

#include <QDBusMessage>
#include <QString>

#include "platform/ktsessionbus.h"

// The progress bar on the application's icon in the desktop's dock or task bar, through the
// com.canonical.Unity.LauncherEntry "Update" signal that docks such as Plasma's task manager and
// Dash to Dock listen for. The signal is broadcast: where no dock listens, or there is no session
// bus, nothing happens and nothing is reported.
//
// A bar that was shown is hidden again by clear() and when the object goes away, so a dock never
// keeps a stale bar after the work that showed it has ended. Updates that change nothing a dock
// would show are not sent again.
//
// Threads: GUI thread.
class KTLauncherProgress {
public:
    // `desktopFileName` names the .desktop file whose icon carries the bar.
    explicit KTLauncherProgress(std::shared_ptr<KTSessionBus> bus = KTSessionBus::session(),
                                QString desktopFileName = QStringLiteral("dupehound.desktop"));
    ~KTLauncherProgress();

    KTLauncherProgress(const KTLauncherProgress &) = delete;
    KTLauncherProgress &operator=(const KTLauncherProgress &) = delete;

    // The Update signal that sets the bar of the application `appURI` ("application://x.desktop").
    static QDBusMessage updateMessage(const QString &appURI, double progress, bool visible);

    // Shows the bar at `progress` (clamped to [0, 1]; NaN counts as 0), or hides it when
    // `visible` is false.
    void setProgress(double progress, bool visible);
    // Hides the bar if it is shown.
    void clear();

    bool isVisible() const { return m_visible; }
    double progress() const { return m_progress; }

private:
    std::shared_ptr<KTSessionBus> m_bus;
    QString m_appURI;
    double m_progress = 0;
    bool m_visible = false;
    // Whether a dock has been told anything yet; the first update is always sent.
    bool m_sent = false;
};
