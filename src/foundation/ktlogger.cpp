#include "foundation/ktlogger.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <QDir>
#include <QFileInfo>

#include "foundation/ktcompare.h"
#include "foundation/ktpathmanager.h"
#include "platform/kterror.h"
#include "platform/ktlogging.h"

namespace {

// How many logs of earlier runs stay beside the new one.
constexpr qsizetype kKeptOldLogs = 2;

}  // namespace

KTLogger &KTLogger::sharedLogger() {
    static KTLogger s_logger;
    return s_logger;
}

KTLogger::KTLogger(const QString &logsDirectoryPath)
    : m_logsDirectoryPath(logsDirectoryPath), m_clock(&QDateTime::currentDateTime) {}

QString KTLogger::defaultLogsDirectoryPath() {
    const QString support = KTPathManager::defaultManager().applicationSupportURL().toLocalFile();
    return support.isEmpty() ? QString() : support + QStringLiteral("/Logs");
}

void KTLogger::logMessage(const QString &message) {
    const QDateTime now = m_clock();
    const QByteArray line = (now.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")) +
                             QStringLiteral(": ") + message + QLatin1Char('\n'))
                                .toUtf8();

    std::scoped_lock lock(m_mutex);
    if (!m_triedOpening) openFile(now);
    if (!m_file.isOpen()) return;
    // One write and a flush per line, so that a crash loses no line already logged.
    m_file.write(line);
    m_file.flush();
}

QString KTLogger::filePath() const {
    std::scoped_lock lock(m_mutex);
    return m_file.isOpen() ? m_filePath : QString();
}

void KTLogger::setClockForTesting(std::function<QDateTime()> clock) {
    std::scoped_lock lock(m_mutex);
    Q_ASSERT(!m_triedOpening);
    m_clock = std::move(clock);
}

void KTLogger::openFile(const QDateTime &now) {
    m_triedOpening = true;
    if (m_logsDirectoryPath.isEmpty()) {
        qCWarning(lcFoundation) << "No folder for the log file";
        return;
    }

    if (QFileInfo(m_logsDirectoryPath).isDir()) {
        removeOldLogs();
    } else {
        std::error_code code;
        std::filesystem::create_directories(QFile::encodeName(m_logsDirectoryPath).data(), code);
        if (code) {
            qCWarning(lcFoundation) << "Couldn't create the log folder:"
                                    << KTError::fromErrno(code.value(), m_logsDirectoryPath);
            return;
        }
    }

    const QString path = m_logsDirectoryPath + QLatin1Char('/') +
                         now.toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss")) +
                         QStringLiteral(".log");
    // Appending: a run started within the same second as the one before finds that run's file
    // under the same name, and must not write over its lines.
    const int descriptor = ::open(QFile::encodeName(path).constData(),
                                  O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        qCWarning(lcFoundation) << "Couldn't open the log file:" << KTError::fromErrno(errno, path);
        return;
    }
    // The descriptor appends by itself; QFile needs no seek of its own.
    if (!m_file.open(descriptor, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        qCWarning(lcFoundation) << "Couldn't open the log file:" << path << m_file.errorString();
        return;
    }
    m_filePath = path;
}

void KTLogger::removeOldLogs() {
    // Only regular files count: a folder or a link that happens to end in ".log" is not ours to
    // delete. Hidden files are skipped.
    const QFileInfoList entries =
        QDir(m_logsDirectoryPath).entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::NoSort);
    QStringList names;
    for (const QFileInfo &entry : entries) {
        if (entry.isFile() && !entry.isSymLink() && entry.suffix() == QLatin1String("log"))
            names.append(entry.fileName());
    }
    // The names are local times, so the newest sort first in descending order.
    std::sort(names.begin(), names.end(), [](const QString &first, const QString &second) {
        return ktfoundation::compareString(first, second, KTStringCompareOption::Numeric) > 0;
    });
    for (qsizetype index = kKeptOldLogs; index < names.size(); ++index) {
        const QString path = m_logsDirectoryPath + QLatin1Char('/') + names.at(index);
        std::error_code code;
        // A file that is already gone needs no warning.
        if (!std::filesystem::remove(QFile::encodeName(path).data(), code) && code)
            qCWarning(lcFoundation)
                << "Couldn't delete an old log file:" << KTError::fromErrno(code.value(), path);
    }
}

namespace ktfoundation {

void logToFile(const QString &message) { KTLogger::sharedLogger().logMessage(message); }

}  // namespace ktfoundation
