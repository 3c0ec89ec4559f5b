#include "app/ktproductmanager.h"

#include <QDesktopServices>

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

void KTProductManager::showWebPage() const { open(webPageURL()); }

void KTProductManager::contactSupport() const { open(supportMailURL()); }

void KTProductManager::showManual() const { open(manualURL()); }

void KTProductManager::open(const QUrl &url) const {
    if (m_open && !m_open(url)) qWarning("Could not open %s", qPrintable(url.toString()));
}
