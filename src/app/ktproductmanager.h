#pragma once

#include <functional>

#include <QCoreApplication>
#include <QString>
#include <QUrl>

// The help commands: the product's web page, a mail to support, and the support page, which
// serves as the manual. Each opens its address with the desktop's default application; when
// nothing could open it, an alert says so and shows the address.
//
// Threads: GUI thread only.
class KTProductManager {
    Q_DECLARE_TR_FUNCTIONS(KTProductManager)

public:
    static KTProductManager &defaultManager();

    static QUrl webPageURL();
    static QUrl supportMailURL();
    static QUrl manualURL();

    void showWebPage() const;
    void contactSupport() const;
    void showManual() const;

    // Test hook: replaces how an address is opened.
    void setURLOpenerForTesting(std::function<bool(const QUrl &)> opener) {
        m_open = std::move(opener);
    }

private:
    KTProductManager();
    void open(const QUrl &url, const QString &failure) const;

    std::function<bool(const QUrl &)> m_open;
};
