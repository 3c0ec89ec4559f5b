#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>

#include <functional>
#include <mutex>

// The application's own log of dated events, apart from the system log. Each run writes one
// file in its logs folder, named after the local time at which the file was opened
// ("2014_03_07_09_05_00.log"); each line is UTF-8 text "yyyy:MM:dd HH:mm:ss: message" in local
// time, with no header.
//
// Nothing touches the disk until the first line: then the logs folder is made if missing, or
// else cleaned so that only the two newest earlier logs stay (regular files ending in ".log",
// newest by name; nothing else in the folder is counted or deleted), and the run's file is
// opened for appending, so that a second run started within the same second adds to the first
// one's file. The file stays open for the life of the logger. When it cannot be opened, one
// warning goes to the system log and lines are dropped.
//
// Threads: any thread; locks internally. Lines from several threads never interleave.
class KTLogger {
public:
    // The logger of the application, made on first use and kept for the life of the process.
    static KTLogger &sharedLogger();

    // A logger that writes into the folder `logsDirectoryPath`.
    explicit KTLogger(const QString &logsDirectoryPath = defaultLogsDirectoryPath());
    KTLogger(const KTLogger &) = delete;
    KTLogger &operator=(const KTLogger &) = delete;

    // "Logs" in the application support folder of KTPathManager::defaultManager().
    static QString defaultLogsDirectoryPath();

    // Writes one line with the current time; the first line opens the file (see above).
    void logMessage(const QString &message);

    // The file the lines go to; empty before the first line and when the file could not be
    // opened.
    QString filePath() const;

    // Test hooks.
    // Replaces the clock that stamps lines and names the file.
    // REQUIRES: no line has been written yet.
    void setClockForTesting(std::function<QDateTime()> clock);

private:
    // Cleans or makes the folder and opens the file named after `now`.
    // REQUIRES: m_mutex is held; the file was not yet tried.
    void openFile(const QDateTime &now);
    void removeOldLogs();

    // Fixed at construction (the clock, before the first line).
    const QString m_logsDirectoryPath;
    std::function<QDateTime()> m_clock;

    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    QFile m_file;
    // Guarded by m_mutex. A QFile opened on a descriptor forgets its name.
    QString m_filePath;
    // Guarded by m_mutex. Opening is tried once, so a folder that refuses us costs one warning.
    bool m_triedOpening = false;
};

namespace ktfoundation {

// Writes `message` as one line of the shared logger's file.
void logToFile(const QString &message);

}  // namespace ktfoundation
