/*
 * Broadcasts a progress value with a visibility flag on the session bus and remembers the last
 * pair it announced. setProgress() brings the pair into range, drops a repeat and emits what
 * updateMessage() builds; clear() and the destructor go through it too, so the stored state
 * follows the last update.
 */
#include "platform/ktlauncherprogress.h"

#include <algorithm>
#include <utility>

#include <QVariantMap>

namespace {

const QString kLauncherEntryPath = QStringLiteral("/com/canonical/unity/launcherentry/dupehound");
const QString kLauncherEntryInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");

}  // namespace

KTLauncherProgress::KTLauncherProgress(std::shared_ptr<KTSessionBus> bus, QString desktopFileName)
    : m_bus(std::move(bus)), m_appURI(QStringLiteral("application://") + desktopFileName) {}

KTLauncherProgress::~KTLauncherProgress() { clear(); }

QDBusMessage KTLauncherProgress::updateMessage(const QString &appURI, double progress,
                                               bool visible) {
    QDBusMessage message = QDBusMessage::createSignal(kLauncherEntryPath, kLauncherEntryInterface,
                                                      QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), progress);
    properties.insert(QStringLiteral("progress-visible"), visible);
    message << appURI << properties;
    return message;
}

void KTLauncherProgress::setProgress(double progress, bool visible) {
    // NaN fails every comparison, so it ends up at 0.
    progress = progress > 0 ? std::min(progress, 1.0) : 0.0;
    // A hide keeps the value stored before, so hiding with 0.4 and then with 0.7 compares equal
    // and the second call sends nothing.
    if (!visible) progress = m_progress;
    if (m_sent && visible == m_visible && progress == m_progress) return;
    m_progress = progress;
    m_visible = visible;
    m_sent = true;
    if (m_bus) m_bus->call(updateMessage(m_appURI, m_progress, m_visible), {});
}

void KTLauncherProgress::clear() {
    // Without this test, clearing a bar that was never shown would send a first update.
    if (m_visible) setProgress(m_progress, false);
}
