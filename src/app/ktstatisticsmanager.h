#pragma once

#include <memory>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include "app/ktstatisticssession.h"

class KTImage;
class KTUserDefaults;

// The usage statistics: every run of the application since the statistics began, kept in
// "Statistics.plist" (an XML property list) in the application's data folder. The root holds
// "DHSessions" (the session dictionaries of KTStatisticsSession, oldest first, the running one
// last), "DHRateClicked" and "DHRateIgnored"; other keys of the root are kept as they were. The
// layout's version is the setting "DHVersion"; any other value than 2 discards the history at the
// next start.
//
// The file is rewritten whole at the start of a session, after each removal and at the end, and
// always replaced atomically: a run that is killed leaves a readable file whose last session has
// no end date, and later runs count that one as failed. A file that cannot be read is set aside
// as "Statistics.plist.bad" and a new history begins. Write failures are logged and otherwise
// ignored: statistics never stop the work.
//
// GUI thread only.
class KTStatisticsManager {
public:
    // The manager of the application (the standard settings, the file in the application's data
    // folder, the application's version); made on first use.
    static KTStatisticsManager &sharedInstance();

    // Statistics kept in the file at `filePath`, with the format version in `defaults`, for
    // sessions of `appVersion` (null when not known). `defaults` outlives the manager.
    KTStatisticsManager(KTUserDefaults &defaults, QString filePath, QString appVersion);
    KTStatisticsManager(const KTStatisticsManager &) = delete;
    KTStatisticsManager &operator=(const KTStatisticsManager &) = delete;

    // "<application data folder>/Statistics.plist".
    static QString defaultFilePath();

    // Called once at launch, right after the defaults are registered: loads the history (or
    // starts a new one when the format version is not the current one), begins the current
    // session at `now` and writes the file.
    void startSession(const QDateTime &now = QDateTime::currentDateTimeUtc());
    // Called once when the application ends: the current session ends at `now`; writes the file.
    void endSession(const QDateTime &now = QDateTime::currentDateTimeUtc());

    // Records items that were moved to the Trash, or deleted for good instead (`deleted`, a part
    // of `items`): each counts by its source (items of an unknown source are skipped) and kind
    // (movies as movies, images and other kinds as images), adds to the current session,
    // replaces the last removal's counters and writes the file. Both free the disk alike; only
    // the last removal tells the deleted apart (lastDeletedFileCount()).
    void noteItemsWereRemoved(const QList<std::shared_ptr<KTImage>> &items,
                              const QList<std::shared_ptr<KTImage>> &deleted = {});

    // The most recent removal of this run; all 0 before the first.
    quint64 lastFreedFileImageSize() const { return m_lastFreed.freedFileImageSize(); }
    quint64 lastFreedFileMovieSize() const { return m_lastFreed.freedFileMovieSize(); }
    quint64 lastFreedFileImageCount() const { return m_lastFreed.freedFileImageCount(); }
    quint64 lastFreedFileMovieCount() const { return m_lastFreed.freedFileMovieCount(); }
    quint64 lastFreedIPhotoImageSize() const { return m_lastFreed.freedIPhotoImageSize(); }
    quint64 lastFreedIPhotoMovieSize() const { return m_lastFreed.freedIPhotoMovieSize(); }
    quint64 lastFreedIPhotoImageCount() const { return m_lastFreed.freedIPhotoImageCount(); }
    quint64 lastFreedIPhotoMovieCount() const { return m_lastFreed.freedIPhotoMovieCount(); }
    quint64 lastFreedApertureImageSize() const { return m_lastFreed.freedApertureImageSize(); }
    quint64 lastFreedApertureMovieSize() const { return m_lastFreed.freedApertureMovieSize(); }
    quint64 lastFreedApertureImageCount() const { return m_lastFreed.freedApertureImageCount(); }
    quint64 lastFreedApertureMovieCount() const { return m_lastFreed.freedApertureMovieCount(); }
    quint64 lastFreedLightroomImageSize() const { return m_lastFreed.freedLightroomImageSize(); }
    quint64 lastFreedLightroomMovieSize() const { return m_lastFreed.freedLightroomMovieSize(); }
    quint64 lastFreedLightroomImageCount() const { return m_lastFreed.freedLightroomImageCount(); }
    quint64 lastFreedLightroomMovieCount() const { return m_lastFreed.freedLightroomMovieCount(); }

    quint64 lastFreedSize() const { return m_lastFreed.freedSize(); }
    quint64 lastFreedCount() const { return m_lastFreed.freedCount(); }
    quint64 lastFreedFileSize() const { return m_lastFreed.freedFileSize(); }
    quint64 lastFreedFileCount() const { return m_lastFreed.freedFileCount(); }
    quint64 lastFreedIPhotoSize() const { return m_lastFreed.freedIPhotoSize(); }
    quint64 lastFreedIPhotoCount() const { return m_lastFreed.freedIPhotoCount(); }
    quint64 lastFreedApertureSize() const { return m_lastFreed.freedApertureSize(); }
    quint64 lastFreedApertureCount() const { return m_lastFreed.freedApertureCount(); }
    quint64 lastFreedLightroomSize() const { return m_lastFreed.freedLightroomSize(); }
    quint64 lastFreedLightroomCount() const { return m_lastFreed.freedLightroomCount(); }
    // Of lastFreedFileCount(), the files deleted for good rather than moved to the trash.
    quint64 lastDeletedFileCount() const { return m_lastDeletedFileCount; }

    // The rating flags stored in the file. Changing one writes the file at once.
    bool appRateClicked() const { return m_appRateClicked; }
    void setAppRateClicked(bool clicked);
    bool appRateIgnored() const { return m_appRateIgnored; }
    void setAppRateIgnored(bool ignored);
    // Never: the removal summary offers no rating.
    bool shouldAskToRateApp() const { return false; }

    QString filePath() const { return m_filePath; }
    // The whole content of the file as last read or written; read on first use (empty when the
    // file is missing, and after setting an unreadable one aside).
    QVariantMap &container();
    // The sessions read from the file at start, oldest first.
    const QList<KTStatisticsSession> &previousSessions() const { return m_previousSessions; }
    const KTStatisticsSession &currentSession() const { return m_currentSession; }

    // The steps of startSession: read the history from the container; or delete the file and
    // begin an empty history; write the container, with the sessions and flags, to the file.
    void loadStatistics();
    void createEmptyStatistics();
    void synchronize();

private:
    KTUserDefaults &m_defaults;
    const QString m_filePath;
    const QString m_appVersion;

    bool m_containerLoaded = false;
    QVariantMap m_container;
    QList<KTStatisticsSession> m_previousSessions;
    KTStatisticsSession m_currentSession;
    // Only the counters are used.
    KTStatisticsSession m_lastFreed;
    quint64 m_lastDeletedFileCount = 0;
    // Over the whole history, this run included. Nothing shows them yet.
    quint64 m_totalFreedSize = 0;
    quint64 m_totalFreedCount = 0;
    qint64 m_correctSessionCount = 0;
    qint64 m_failedSessionCount = 0;
    double m_totalTimeUsage = 0;
    bool m_appRateClicked = false;
    bool m_appRateIgnored = false;
};
