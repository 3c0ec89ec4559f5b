/*
 * Diverts the Qt log messages of one category into two in-memory lists while a LogCapture exists,
 * and hands the others to the handler it replaced. The static handler has no object to work on, so
 * both sides meet in file-level variables.
 */
#include "support/logcapture.h"

#include <cstring>
#include <mutex>

namespace {
std::mutex s_mutex;
const char *s_category = nullptr;  // Guarded by s_mutex.
QStringList s_warnings;            // Guarded by s_mutex.
QStringList s_infos;               // Guarded by s_mutex.
QtMessageHandler s_previous = nullptr;
}  // namespace

LogCapture::LogCapture(const char *category) {
    {
        std::scoped_lock locker(s_mutex);
        // Only the pointer is kept, so the text must outlive the capture, as a string literal
        // does.
        s_category = category;
        s_warnings.clear();
        s_infos.clear();
    }
    m_previous = qInstallMessageHandler(&LogCapture::handler);
    s_previous = m_previous;
}

LogCapture::~LogCapture() {
    qInstallMessageHandler(m_previous);
    std::scoped_lock locker(s_mutex);
    s_category = nullptr;
}

QStringList LogCapture::warnings() const {
    std::scoped_lock locker(s_mutex);
    return s_warnings;
}

QStringList LogCapture::infos() const {
    std::scoped_lock locker(s_mutex);
    return s_infos;
}

void LogCapture::clear() {
    std::scoped_lock locker(s_mutex);
    s_warnings.clear();
    s_infos.clear();
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &context,
                         const QString &message) {
    {
        std::scoped_lock locker(s_mutex);
        if (s_category && context.category && std::strcmp(context.category, s_category) == 0) {
            if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
                s_warnings.append(message);
            else if (type == QtInfoMsg)
                s_infos.append(message);
            // Debug messages of the category stop here too, neither stored nor passed on.
            return;
        }
    }
    // Outside the lock, so the accessors need not wait for this handler.
    if (s_previous) s_previous(type, context, message);
}
