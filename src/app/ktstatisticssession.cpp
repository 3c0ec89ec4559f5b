/*
 * Converts a session between its value in memory and its dictionary in the property list. Reading
 * is lenient field by field: a value that does not convert becomes 0 or null, and the rest is
 * still read. Both directions build the counter keys through keyForCounter(), so they must agree
 * on one name table. The totals are summed on demand and never stored.
 */
#include "app/ktstatisticssession.h"

#include "platform/ktdate.h"

namespace {

const QString kAppVersionKey = QStringLiteral("SessionAppVersion");
const QString kStartDateKey = QStringLiteral("SessionStartDate");
const QString kEndDateKey = QStringLiteral("SessionEndDate");

// The counter names of the file, in the order of KTStatisticsSession::Counter.
const char *const kCounterNames[KTStatisticsSession::kCounterCount] = {
    "FileImageSize",      "FileMovieSize",      "FileImageCount",      "FileMovieCount",
    "IPhotoImageSize",    "IPhotoMovieSize",    "IPhotoImageCount",    "IPhotoMovieCount",
    "ApertureImageSize",  "ApertureMovieSize",  "ApertureImageCount",  "ApertureMovieCount",
    "LightroomImageSize", "LightroomMovieSize", "LightroomImageCount", "LightroomMovieCount",
};

// The file holds integers; the property-list reader hands back the signed value of the same
// bits, so the cast restores counters above the largest signed value.
quint64 counterValue(const QVariant &value) {
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    return ok ? quint64(number) : 0;
}

QDateTime dateValue(const QVariant &value) {
    if (!value.isValid()) return {};
    // Taken before the number path, since a QDateTime does not convert to a double and would come
    // out null. A plain 86400 gives 2 January 2001 UTC.
    if (value.typeId() == QMetaType::QDateTime) return value.toDateTime();
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    return ok ? ktplatform::dateFromReferenceSeconds(seconds) : QDateTime();
}

}  // namespace

QString KTStatisticsSession::keyForCounter(Counter counter) {
    // The enum value is the table index: 4 gives "FreedIPhotoImageSize". After a name changes,
    // counters stored under the old key read as 0.
    return QStringLiteral("Freed") + QLatin1String(kCounterNames[std::size_t(counter)]);
}

KTStatisticsSession KTStatisticsSession::fromDictionary(const QVariantMap &dictionary) {
    KTStatisticsSession session;
    // Relies on the enum values running from 0 to 15 without gaps.
    for (int i = 0; i < kCounterCount; ++i)
        session.m_counters[i] = counterValue(dictionary.value(keyForCounter(Counter(i))));
    session.m_sessionStartDate = dateValue(dictionary.value(kStartDateKey));
    session.m_sessionEndDate = dateValue(dictionary.value(kEndDateKey));
    const QVariant version = dictionary.value(kAppVersionKey);
    // Checks the type because toString() would also turn a number into text.
    if (version.typeId() == QMetaType::QString) session.m_sessionAppVersion = version.toString();
    return session;
}

QVariantMap KTStatisticsSession::dictionaryRepresentation() const {
    QVariantMap dictionary;
    for (int i = 0; i < kCounterCount; ++i)
        dictionary.insert(keyForCounter(Counter(i)), QVariant::fromValue(m_counters[i]));
    // Tests for null, not empty: an empty version that was set is still written.
    if (!m_sessionAppVersion.isNull()) dictionary.insert(kAppVersionKey, m_sessionAppVersion);
    if (m_sessionStartDate.isValid())
        dictionary.insert(kStartDateKey, ktplatform::referenceSecondsFromDate(m_sessionStartDate));
    // Without an end date the key is left out, so the session reads back as not ended.
    if (m_sessionEndDate.isValid())
        dictionary.insert(kEndDateKey, ktplatform::referenceSecondsFromDate(m_sessionEndDate));
    return dictionary;
}

// Unsigned sums, which wrap around past 64 bits.
quint64 KTStatisticsSession::freedSize() const {
    return freedFileSize() + freedIPhotoSize() + freedApertureSize() + freedLightroomSize();
}

quint64 KTStatisticsSession::freedCount() const {
    return freedFileCount() + freedIPhotoCount() + freedApertureCount() + freedLightroomCount();
}
