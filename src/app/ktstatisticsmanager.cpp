/*
 * Records how many photos and movies each run of the program removed and how much space that
 * freed, and keeps running totals. startSession() loads the earlier sessions or starts empty, and
 * opens a new one; noteItemsWereRemoved() adds to it and endSession() closes it. Changes go
 * through synchronize(), which writes the earlier sessions, the current one and the two rating
 * flags as a whole. Loading adds to the totals without resetting them, so startSession() should
 * run once for a manager.
 */
#include "app/ktstatisticsmanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "foundation/ktpathmanager.h"
#include "foundation/ktpropertylist.h"
#include "items/ktimage.h"
#include "platform/kterror.h"
#include "platform/ktlogging.h"
#include "platform/ktuserdefaults.h"

namespace {

const QString kSessionsKey = QStringLiteral("DHSessions");
const QString kRateClickedKey = QStringLiteral("DHRateClicked");
const QString kRateIgnoredKey = QStringLiteral("DHRateIgnored");
const QString kVersionKey = QStringLiteral("DHVersion");
// Raising this number makes the next startSession() discard the statistics stored so far.
constexpr qint64 kCurrentVersion = 2;

using Counter = KTStatisticsSession::Counter;

// The counters of a source, in the order image size, movie size, image count, movie count.
int firstCounterOfSource(KTMediaSource source) {
    // The caller adds 0 to 3 to the result, so each source's four counters must stay adjacent in
    // the enum and in this order.
    switch (source) {
        case KTMediaSource::FileSystem:
            return int(Counter::FileImageSize);
        case KTMediaSource::IPhoto:
            return int(Counter::IPhotoImageSize);
        case KTMediaSource::Aperture:
            return int(Counter::ApertureImageSize);
        case KTMediaSource::Lightroom:
            return int(Counter::LightroomImageSize);
        case KTMediaSource::NotDetermined:
            break;
    }
    // Tells the caller to leave the item out of the statistics.
    return -1;
}

// Only a stored boolean counts; QVariant would take any other text for true.
bool storedFlag(const QVariantMap &stored, const QString &key) {
    const QVariant value = stored.value(key);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

}  // namespace

KTStatisticsManager &KTStatisticsManager::sharedInstance() {
    // Built on the first call and kept until exit. The application version is read at that moment,
    // so it has to be set before.
    static KTStatisticsManager manager(KTUserDefaults::standardUserDefaults(), defaultFilePath(),
                                       QCoreApplication::applicationVersion());
    return manager;
}

KTStatisticsManager::KTStatisticsManager(KTUserDefaults &defaults, QString filePath,
                                         QString appVersion)
    : m_defaults(defaults), m_filePath(std::move(filePath)), m_appVersion(std::move(appVersion)) {}

QString KTStatisticsManager::defaultFilePath() {
    return QDir(KTPathManager::defaultManager().applicationSupportURL().toLocalFile())
        .filePath(QStringLiteral("Statistics.plist"));
}

QVariantMap &KTStatisticsManager::container() {
    if (m_containerLoaded) return m_container;
    // Set before reading, so the file is tried only once. When it is absent or unreadable, the map
    // simply stays empty.
    m_containerLoaded = true;
    if (!QFileInfo::exists(m_filePath)) return m_container;
    if (std::optional<QVariantMap> stored = ktfoundation::readPropertyListDictionary(m_filePath)) {
        m_container = std::move(*stored);
        return m_container;
    }
    // The next write would replace it; keep it for whoever wants to see what went wrong.
    const QString keptPath = m_filePath + QStringLiteral(".bad");
    // QFile::rename() does not overwrite, so an earlier kept file has to go first; only the latest
    // unreadable one remains.
    QFile::remove(keptPath);
    if (QFile::rename(m_filePath, keptPath))
        qCWarning(lcUi) << "The statistics could not be read; kept them as" << keptPath;
    else
        qCWarning(lcUi) << "The statistics could not be read and will be replaced";
    return m_container;
}

void KTStatisticsManager::startSession(const QDateTime &now) {
    // Any other number, older or newer, starts from empty statistics; nothing is converted.
    if (m_defaults.integerForKey(kVersionKey) == kCurrentVersion) {
        loadStatistics();
    } else {
        createEmptyStatistics();
        m_defaults.setInteger(kVersionKey, kCurrentVersion);
    }
    m_currentSession = KTStatisticsSession();
    m_currentSession.setSessionStartDate(now);
    m_currentSession.setSessionAppVersion(m_appVersion);
    // Written at once, without an end date. If the program dies before endSession(), the next
    // launch finds this session and counts it as failed.
    synchronize();
}

void KTStatisticsManager::endSession(const QDateTime &now) {
    m_currentSession.setSessionEndDate(now);
    // Milliseconds become seconds with their fraction: a session of 90,500 ms adds 90.5.
    m_totalTimeUsage += m_currentSession.sessionStartDate().msecsTo(now) / 1000.0;
    synchronize();
}

void KTStatisticsManager::loadStatistics() {
    const QVariantMap &stored = container();
    QList<KTStatisticsSession> sessions;
    for (const QVariant &element : stored.value(kSessionsKey).toList()) {
        // Anything else than a dictionary is no session; it is dropped at the next write.
        if (element.typeId() != QMetaType::QVariantMap) continue;
        const KTStatisticsSession session = KTStatisticsSession::fromDictionary(element.toMap());
        m_totalFreedSize += session.freedSize();
        m_totalFreedCount += session.freedCount();
        // A session lacking either date adds no time, but what it freed is already in the totals
        // above.
        if (session.sessionStartDate().isValid() && session.sessionEndDate().isValid()) {
            ++m_correctSessionCount;
            m_totalTimeUsage +=
                session.sessionStartDate().msecsTo(session.sessionEndDate()) / 1000.0;
        } else {
            ++m_failedSessionCount;
        }
        // Kept whole, because synchronize() writes all earlier sessions back each time.
        sessions.append(session);
    }
    m_previousSessions = sessions;
    m_appRateClicked = storedFlag(stored, kRateClickedKey);
    m_appRateIgnored = storedFlag(stored, kRateIgnoredKey);
}

void KTStatisticsManager::createEmptyStatistics() {
    // Deleted before synchronize() first calls container(), which then finds no file and starts
    // with an empty map. If the deletion fails, the old dictionary may be loaded, but its sessions
    // and flags are overwritten.
    if (QFileInfo::exists(m_filePath) && !QFile::remove(m_filePath))
        qCInfo(lcUi) << "Could not delete the old statistics; they will be replaced";
    m_previousSessions.clear();
    m_appRateClicked = false;
    m_appRateIgnored = false;
}

void KTStatisticsManager::synchronize() {
    QVariantList sessions;
    sessions.reserve(m_previousSessions.size() + 1);
    for (const KTStatisticsSession &session : std::as_const(m_previousSessions))
        sessions.append(session.dictionaryRepresentation());
    sessions.append(m_currentSession.dictionaryRepresentation());

    // Starting from the loaded dictionary preserves entries under keys that this code does not
    // know.
    QVariantMap &stored = container();
    stored.insert(kSessionsKey, sessions);
    stored.insert(kRateClickedKey, m_appRateClicked);
    stored.insert(kRateIgnoredKey, m_appRateIgnored);

    // The folder may not exist yet when the first session is written.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    KTError error;
    if (!ktfoundation::writePropertyList(m_filePath, stored, &error))
        qCWarning(lcUi) << "Could not write the statistics:"
                        << error.userInfo().value(kKTLocalizedFailureReasonKey).toString();
}

void KTStatisticsManager::noteItemsWereRemoved(const QList<std::shared_ptr<KTImage>> &items,
                                               const QList<std::shared_ptr<KTImage>> &deleted) {
    // Collects this batch on its own, since it is needed twice: added to the session below, and
    // kept as the last removal.
    KTStatisticsSession removal;
    QSet<const KTImage *> deletedSet;
    for (const auto &item : deleted) deletedSet.insert(item.get());
    quint64 deletedFiles = 0;
    for (const std::shared_ptr<KTImage> &item : items) {
        if (!item) continue;
        const int first = firstCounterOfSource(item->mediaSource());
        if (first < 0) continue;
        int sizeCounter = 0;
        int countCounter = 0;
        switch (item->mediaType()) {
            case KTMediaType::Movie:
                // Follows the order given at firstCounterOfSource(). A movie of 5,000 bytes from
                // Aperture adds 5,000 to the counter one after ApertureImageSize and 1 to the
                // counter three after it.
                sizeCounter = first + 1;
                countCounter = first + 3;
                break;
            case KTMediaType::Image:
            // An item of undetermined type is counted as an image.
            case KTMediaType::NotDetermined:
                sizeCounter = first;
                countCounter = first + 2;
                break;
            default:
                // Continues the loop over the items, so other media types leave no trace in the
                // counters.
                continue;
        }
        // An item of unknown size adds no bytes but is still counted.
        const quint64 size = item->fileSize().value_or(0);
        removal.setCounter(Counter(sizeCounter), removal.counter(Counter(sizeCounter)) + size);
        removal.setCounter(Counter(countCounter), removal.counter(Counter(countCounter)) + 1);
        // Only file system items count as deleted files; those from photo libraries are left out
        // even when they are in the deleted list.
        if (item->mediaSource() == KTMediaSource::FileSystem && deletedSet.contains(item.get()))
            ++deletedFiles;
    }
    for (int i = 0; i < KTStatisticsSession::kCounterCount; ++i)
        m_currentSession.setCounter(
            Counter(i), m_currentSession.counter(Counter(i)) + removal.counter(Counter(i)));
    // Replaces the previous batch, even when nothing in this one was counted, whereas the totals
    // below keep growing.
    m_lastFreed = removal;
    m_lastDeletedFileCount = deletedFiles;
    m_totalFreedSize += m_lastFreed.freedSize();
    m_totalFreedCount += m_lastFreed.freedCount();
    synchronize();
}

void KTStatisticsManager::setAppRateClicked(bool clicked) {
    // An unchanged value returns early and saves rewriting the whole file.
    if (clicked == m_appRateClicked) return;
    m_appRateClicked = clicked;
    synchronize();
}

void KTStatisticsManager::setAppRateIgnored(bool ignored) {
    if (ignored == m_appRateIgnored) return;
    m_appRateIgnored = ignored;
    synchronize();
}
