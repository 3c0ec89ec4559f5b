#pragma once

#include <array>

#include <QDateTime>
#include <QString>
#include <QVariantMap>

// One run of the application in the usage statistics: when it began and ended, which version
// ran, and what it removed from the user's disk and libraries, in bytes and items, by source
// (file system, iPhoto, Aperture, Lightroom) and by media kind (image, movie).
//
// Stored as one dictionary of "Statistics.plist": the sixteen counters under "Freed<Source>
// <Kind>Size" and "Freed<Source><Kind>Count" (unsigned 64-bit integers), "SessionAppVersion",
// and "SessionStartDate" and "SessionEndDate" as seconds since 1 January 2001 UTC (reals). The
// last three are written only when known. A plain value; any thread.
class KTStatisticsSession {
public:
    // The counters in the order of the file and of the accessors below.
    enum class Counter {
        FileImageSize = 0,
        FileMovieSize = 1,
        FileImageCount = 2,
        FileMovieCount = 3,
        IPhotoImageSize = 4,
        IPhotoMovieSize = 5,
        IPhotoImageCount = 6,
        IPhotoMovieCount = 7,
        ApertureImageSize = 8,
        ApertureMovieSize = 9,
        ApertureImageCount = 10,
        ApertureMovieCount = 11,
        LightroomImageSize = 12,
        LightroomMovieSize = 13,
        LightroomImageCount = 14,
        LightroomMovieCount = 15,
    };
    static constexpr int kCounterCount = 16;
    // The key of a counter in a session dictionary ("FreedFileImageSize"…).
    static QString keyForCounter(Counter counter);

    // All counters 0, no dates, no version.
    KTStatisticsSession() = default;
    // A session from one dictionary of the file: a missing or unreadable counter reads 0, a date
    // is read when its key holds a number (or a property-list date).
    static KTStatisticsSession fromDictionary(const QVariantMap &dictionary);
    // The sixteen counters always, then the version and the dates where they are set.
    QVariantMap dictionaryRepresentation() const;

    quint64 counter(Counter counter) const { return m_counters[std::size_t(counter)]; }
    void setCounter(Counter counter, quint64 value) { m_counters[std::size_t(counter)] = value; }

    quint64 freedFileImageSize() const { return counter(Counter::FileImageSize); }
    quint64 freedFileMovieSize() const { return counter(Counter::FileMovieSize); }
    quint64 freedFileImageCount() const { return counter(Counter::FileImageCount); }
    quint64 freedFileMovieCount() const { return counter(Counter::FileMovieCount); }
    quint64 freedIPhotoImageSize() const { return counter(Counter::IPhotoImageSize); }
    quint64 freedIPhotoMovieSize() const { return counter(Counter::IPhotoMovieSize); }
    quint64 freedIPhotoImageCount() const { return counter(Counter::IPhotoImageCount); }
    quint64 freedIPhotoMovieCount() const { return counter(Counter::IPhotoMovieCount); }
    quint64 freedApertureImageSize() const { return counter(Counter::ApertureImageSize); }
    quint64 freedApertureMovieSize() const { return counter(Counter::ApertureMovieSize); }
    quint64 freedApertureImageCount() const { return counter(Counter::ApertureImageCount); }
    quint64 freedApertureMovieCount() const { return counter(Counter::ApertureMovieCount); }
    quint64 freedLightroomImageSize() const { return counter(Counter::LightroomImageSize); }
    quint64 freedLightroomMovieSize() const { return counter(Counter::LightroomMovieSize); }
    quint64 freedLightroomImageCount() const { return counter(Counter::LightroomImageCount); }
    quint64 freedLightroomMovieCount() const { return counter(Counter::LightroomMovieCount); }

    void setFreedFileImageSize(quint64 value) { setCounter(Counter::FileImageSize, value); }
    void setFreedFileMovieSize(quint64 value) { setCounter(Counter::FileMovieSize, value); }
    void setFreedFileImageCount(quint64 value) { setCounter(Counter::FileImageCount, value); }
    void setFreedFileMovieCount(quint64 value) { setCounter(Counter::FileMovieCount, value); }
    void setFreedIPhotoImageSize(quint64 value) { setCounter(Counter::IPhotoImageSize, value); }
    void setFreedIPhotoMovieSize(quint64 value) { setCounter(Counter::IPhotoMovieSize, value); }
    void setFreedIPhotoImageCount(quint64 value) { setCounter(Counter::IPhotoImageCount, value); }
    void setFreedIPhotoMovieCount(quint64 value) { setCounter(Counter::IPhotoMovieCount, value); }
    void setFreedApertureImageSize(quint64 value) { setCounter(Counter::ApertureImageSize, value); }
    void setFreedApertureMovieSize(quint64 value) { setCounter(Counter::ApertureMovieSize, value); }
    void setFreedApertureImageCount(quint64 value) {
        setCounter(Counter::ApertureImageCount, value);
    }
    void setFreedApertureMovieCount(quint64 value) {
        setCounter(Counter::ApertureMovieCount, value);
    }
    void setFreedLightroomImageSize(quint64 value) {
        setCounter(Counter::LightroomImageSize, value);
    }
    void setFreedLightroomMovieSize(quint64 value) {
        setCounter(Counter::LightroomMovieSize, value);
    }
    void setFreedLightroomImageCount(quint64 value) {
        setCounter(Counter::LightroomImageCount, value);
    }
    void setFreedLightroomMovieCount(quint64 value) {
        setCounter(Counter::LightroomMovieCount, value);
    }

    // Sums over all sources and kinds, and per source over both kinds.
    quint64 freedSize() const;
    quint64 freedCount() const;
    quint64 freedFileSize() const { return freedFileImageSize() + freedFileMovieSize(); }
    quint64 freedFileCount() const { return freedFileImageCount() + freedFileMovieCount(); }
    quint64 freedIPhotoSize() const { return freedIPhotoImageSize() + freedIPhotoMovieSize(); }
    quint64 freedIPhotoCount() const { return freedIPhotoImageCount() + freedIPhotoMovieCount(); }
    quint64 freedApertureSize() const {
        return freedApertureImageSize() + freedApertureMovieSize();
    }
    quint64 freedApertureCount() const {
        return freedApertureImageCount() + freedApertureMovieCount();
    }
    quint64 freedLightroomSize() const {
        return freedLightroomImageSize() + freedLightroomMovieSize();
    }
    quint64 freedLightroomCount() const {
        return freedLightroomImageCount() + freedLightroomMovieCount();
    }

    // Null when not known: the start of a damaged record, the end of a running session or of
    // one that never ended properly.
    QDateTime sessionStartDate() const { return m_sessionStartDate; }
    void setSessionStartDate(const QDateTime &date) { m_sessionStartDate = date; }
    QDateTime sessionEndDate() const { return m_sessionEndDate; }
    void setSessionEndDate(const QDateTime &date) { m_sessionEndDate = date; }
    // The build version of the application that ran; null when not known.
    QString sessionAppVersion() const { return m_sessionAppVersion; }
    void setSessionAppVersion(const QString &version) { m_sessionAppVersion = version; }

private:
    std::array<quint64, kCounterCount> m_counters{};
    QDateTime m_sessionStartDate;
    QDateTime m_sessionEndDate;
    QString m_sessionAppVersion;
};
