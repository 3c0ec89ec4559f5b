#pragma once

#include <QString>
#include <QStringList>
#include <QtMessageHandler>

// Collects the log messages of one category while it lives (and keeps them off stderr).
// Not for concurrent use: it installs a process-wide message handler and restores the
// previous one when destroyed.
class LogCapture {
public:
    explicit LogCapture(const char *category);
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // Warnings and worse of the category, in order.
    QStringList warnings() const;
    // Informational messages of the category, in order.
    QStringList infos() const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QtMessageHandler m_previous = nullptr;
};
