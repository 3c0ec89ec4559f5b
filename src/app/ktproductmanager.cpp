/*
 * Opens the program's website, its manual or a support mail in the application the desktop has for
 * it. Each of the three actions hands its URL and its own failure text to open(), which goes
 * through m_open and falls back to an alert.
 */
#include "app/ktproductmanager.h"

#include <QDesktopServices>

#include "platform/ktalertpresenter.h"
#include "platform/kterror.h"

KTProductManager &KTProductManager::defaultManager() {
    static KTProductManager s_manager;
    return s_manager;
}

KTProductManager::KTProductManager() : m_open(&QDesktopServices::openUrl) {}

QUrl KTProductManager::webPageURL() { return QUrl(QStringLiteral("https://dupehound.org/")); }

QUrl KTProductManager::supportMailURL() {
    return QUrl(QStringLiteral("mailto:support@dupehound.org?subject=Dupehound"));
}

QUrl KTProductManager::manualURL() {
    return QUrl(QStringLiteral("https://dupehound.org/support/"));
}

void KTProductManager::showWebPage() const {
    open(webPageURL(), tr("No web browser could open the Dupehound website."));
}

void KTProductManager::contactSupport() const {
    open(supportMailURL(), tr("No mail program could start a message to Dupehound support."));
}

void KTProductManager::showManual() const {
    open(manualURL(), tr("No web browser could open the Dupehound manual."));
}

// With an empty m_open nothing opens and no alert appears, just as after a success. In the alert a
// mail URL is cut to its path, which leaves out the scheme and the subject; a web URL is shown
// whole.
void KTProductManager::open(const QUrl &url, const QString &failure) const {
    if (!m_open || m_open(url)) return;
    // With no browser or mail program set up, nothing would happen at all: the user gets the
    // address instead, to open or copy by hand.
    const QString address = url.scheme() == QLatin1String("mailto") ? url.path() : url.toString();
    ktplatform::alertPresenter()->presentError(
        KTError::withDescription(kKTOSStatusErrorDomain, kKTApplicationNotFoundError, failure,
                                 tr("The address is %1").arg(address)));
}
