#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include "engine/ktcomparatorfactory.h"

class KTUserDefaults;

// The settings keys of the compare settings, one per property below.
inline const QString kKTCompareToFindKindKey = QStringLiteral("DHCompareToFindKind");
inline const QString kKTCompareDuplicateOnlyTheSameNameKey =
    QStringLiteral("DHCompareDuplicateOnlyTheSameName");
inline const QString kKTCompareSimilarImageSizeConditionKey =
    QStringLiteral("DHCompareSimilarImageSizeCondition");
inline const QString kKTCompareSimilarOnlyTheSameFormatKey =
    QStringLiteral("DHCompareSimilarOnlyTheSameFormat");
inline const QString kKTCompareSimilarOnlyTheSameNameKey =
    QStringLiteral("DHCompareSimilarOnlyTheSameName");
inline const QString kKTCompareSimilarCompareMethodKey =
    QStringLiteral("DHCompareSimilarCompareMethod");
inline const QString kKTCompareSimilarTimeIntervalKey =
    QStringLiteral("DHCompareSimilarTimeInterval");
inline const QString kKTCompareSimilarMatchingLevelKey =
    QStringLiteral("DHCompareSimilarMatchingLevel");
inline const QString kKTCompareSimilarBitmapBitmapSizeKey =
    QStringLiteral("DHCompareSimilarBitmapBitmapSize");
inline const QString kKTCompareSimilarBitmapIsGrayscaleModeKey =
    QStringLiteral("DHCompareSimilarBitmapIsGrayscaleMode");
inline const QString kKTCompareSimilarBitmapShouldAlignColorsKey =
    QStringLiteral("DHCompareSimilarBitmapShouldAlignColors");
inline const QString kKTCompareSimilarBitmapBlurRadiusKey =
    QStringLiteral("DHCompareSimilarBitmapBlurRadius");
inline const QString kKTCompareSimilarHistogramBitmapSizeKey =
    QStringLiteral("DHCompareSimilarHistogramBitmapSize");
inline const QString kKTCompareSimilarHistogramIsGrayscaleModeKey =
    QStringLiteral("DHCompareSimilarHistogramIsGrayscaleMode");
inline const QString kKTCompareSimilarHistogramBlurRadiusKey =
    QStringLiteral("DHCompareSimilarHistogramBlurRadius");
inline const QString kKTCompareSimilarHistogramTruncateBitsKey =
    QStringLiteral("DHCompareSimilarHistogramTruncateBits");
inline const QString kKTCompareCaptureDateTimeIntervalKey =
    QStringLiteral("DHCompareCaptureDateTimeInterval");
inline const QString kKTCompareCaptureDateImageSizeConditionKey =
    QStringLiteral("DHCompareCaptureDateImageSizeCondition");
inline const QString kKTCompareCaptureDateOnlyTheSameFormatKey =
    QStringLiteral("DHCompareCaptureDateOnlyTheSameFormat");
inline const QString kKTCompareCaptureDateOnlyTheSameNameKey =
    QStringLiteral("DHCompareCaptureDateOnlyTheSameName");

// The twenty choices the user makes before a comparison: what to look for (duplicate files,
// similar photos, series of shots) and the conditions and parameters of each. An object is a
// snapshot of the user defaults taken when it is made; they follow it only when it is saved.
// Setters take any value without checking it; a kind read from the user defaults keeps its number
// even when it names no value of its enumeration. Each property announces its changes through its
// NOTIFY signal, so a dialog can bind its controls to it.
//
// Threads: one thread at a time. The compare settings dialog fills it on the GUI thread and
// hands it to a compare request, which reads it on a worker afterwards.
class KTCompareSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(CompareKind compareToFindKind READ compareToFindKind WRITE setCompareToFindKind
                   NOTIFY compareToFindKindChanged)
    Q_PROPERTY(bool duplicateOnlyTheSameName READ duplicateOnlyTheSameName WRITE
                   setDuplicateOnlyTheSameName NOTIFY duplicateOnlyTheSameNameChanged)
    Q_PROPERTY(KTComparatorKinds::ImageSizeCondition similarImageSizeCondition READ
                   similarImageSizeCondition WRITE setSimilarImageSizeCondition NOTIFY
                       similarImageSizeConditionChanged)
    Q_PROPERTY(bool similarOnlyTheSameFormat READ similarOnlyTheSameFormat WRITE
                   setSimilarOnlyTheSameFormat NOTIFY similarOnlyTheSameFormatChanged)
    Q_PROPERTY(bool similarOnlyTheSameName READ similarOnlyTheSameName WRITE
                   setSimilarOnlyTheSameName NOTIFY similarOnlyTheSameNameChanged)
    Q_PROPERTY(CompareMethod similarCompareMethod READ similarCompareMethod WRITE
                   setSimilarCompareMethod NOTIFY similarCompareMethodChanged)
    Q_PROPERTY(qint64 similarTimeInterval READ similarTimeInterval WRITE setSimilarTimeInterval
                   NOTIFY similarTimeIntervalChanged)
    Q_PROPERTY(double similarMatchingLevel READ similarMatchingLevel WRITE setSimilarMatchingLevel
                   NOTIFY similarMatchingLevelChanged)
    Q_PROPERTY(quint64 similarBitmapBitmapSize READ similarBitmapBitmapSize WRITE
                   setSimilarBitmapBitmapSize NOTIFY similarBitmapBitmapSizeChanged)
    Q_PROPERTY(bool similarBitmapIsGrayscaleMode READ similarBitmapIsGrayscaleMode WRITE
                   setSimilarBitmapIsGrayscaleMode NOTIFY similarBitmapIsGrayscaleModeChanged)
    Q_PROPERTY(bool similarBitmapShouldAlignColors READ similarBitmapShouldAlignColors WRITE
                   setSimilarBitmapShouldAlignColors NOTIFY similarBitmapShouldAlignColorsChanged)
    Q_PROPERTY(quint64 similarBitmapBlurRadius READ similarBitmapBlurRadius WRITE
                   setSimilarBitmapBlurRadius NOTIFY similarBitmapBlurRadiusChanged)
    Q_PROPERTY(quint64 similarHistogramBitmapSize READ similarHistogramBitmapSize WRITE
                   setSimilarHistogramBitmapSize NOTIFY similarHistogramBitmapSizeChanged)
    Q_PROPERTY(bool similarHistogramIsGrayscaleMode READ similarHistogramIsGrayscaleMode WRITE
                   setSimilarHistogramIsGrayscaleMode NOTIFY similarHistogramIsGrayscaleModeChanged)
    Q_PROPERTY(quint64 similarHistogramBlurRadius READ similarHistogramBlurRadius WRITE
                   setSimilarHistogramBlurRadius NOTIFY similarHistogramBlurRadiusChanged)
    Q_PROPERTY(quint64 similarHistogramTruncateBits READ similarHistogramTruncateBits WRITE
                   setSimilarHistogramTruncateBits NOTIFY similarHistogramTruncateBitsChanged)
    Q_PROPERTY(qint64 captureDateTimeInterval READ captureDateTimeInterval WRITE
                   setCaptureDateTimeInterval NOTIFY captureDateTimeIntervalChanged)
    Q_PROPERTY(KTComparatorKinds::ImageSizeCondition captureDateImageSizeCondition READ
                   captureDateImageSizeCondition WRITE setCaptureDateImageSizeCondition NOTIFY
                       captureDateImageSizeConditionChanged)
    Q_PROPERTY(bool captureDateOnlyTheSameFormat READ captureDateOnlyTheSameFormat WRITE
                   setCaptureDateOnlyTheSameFormat NOTIFY captureDateOnlyTheSameFormatChanged)
    Q_PROPERTY(bool captureDateOnlyTheSameName READ captureDateOnlyTheSameName WRITE
                   setCaptureDateOnlyTheSameName NOTIFY captureDateOnlyTheSameNameChanged)

public:
    // What the user looks for; the compare request maps it to a comparator type.
    enum class CompareKind { Duplicates = 0, SimilarPhotos = 1, SeriesOfShots = 2 };
    Q_ENUM(CompareKind)
    // How similar photos are compared.
    enum class CompareMethod { Bitmap = 0, Histogram = 1 };
    Q_ENUM(CompareMethod)

    // Loads itself from `userDefaults` (not owned; it outlives this object).
    explicit KTCompareSettings(KTUserDefaults &userDefaults, QObject *parent = nullptr);
    // Loads itself from the standard user defaults.
    explicit KTCompareSettings(QObject *parent = nullptr);

    // The twenty keys with their defaults, for registration at launch: integers as integers,
    // booleans as booleans, the matching level and the capture-date interval as doubles.
    static QVariantMap userDefaultsDictionary();

    // Reads every property from the user defaults. A key with neither a stored nor a registered
    // value reads as 0 (a kind: its value numbered 0), false or 0.0; the capture-date interval is
    // read as a double and truncated toward zero (90.9 gives 90).
    void loadFromUserDefaults();
    // Writes every property under its key, the matching level and the capture-date interval as
    // doubles, the others as integers and booleans.
    void saveToUserDefaults() const;
    // Sets every property to its default. The user defaults are not written.
    void resetToDefaults();

    // A value outside the enumeration makes a request with no comparator.
    CompareKind compareToFindKind() const { return m_compareToFindKind; }
    void setCompareToFindKind(CompareKind value);
    // Duplicates only among items of equal base name.
    bool duplicateOnlyTheSameName() const { return m_duplicateOnlyTheSameName; }
    void setDuplicateOnlyTheSameName(bool value);
    // A value outside the enumeration makes a request with no comparator.
    KTImageSizeCondition similarImageSizeCondition() const { return m_similarImageSizeCondition; }
    void setSimilarImageSizeCondition(KTImageSizeCondition value);
    // Similar photos only among items of one file type.
    bool similarOnlyTheSameFormat() const { return m_similarOnlyTheSameFormat; }
    void setSimilarOnlyTheSameFormat(bool value);
    // Similar photos only among items of equal base name.
    bool similarOnlyTheSameName() const { return m_similarOnlyTheSameName; }
    void setSimilarOnlyTheSameName(bool value);
    // A value outside the enumeration makes a similar-photos request with no comparator.
    CompareMethod similarCompareMethod() const { return m_similarCompareMethod; }
    void setSimilarCompareMethod(CompareMethod value);
    // Seconds: similar photos only within chains of shots this close; negative: no time condition.
    qint64 similarTimeInterval() const { return m_similarTimeInterval; }
    void setSimilarTimeInterval(qint64 value);
    // Initial matching level of a similar-photos result.
    double similarMatchingLevel() const { return m_similarMatchingLevel; }
    void setSimilarMatchingLevel(double value);
    // Pixels: edge of the rendering hashed by the bitmap method.
    quint64 similarBitmapBitmapSize() const { return m_similarBitmapBitmapSize; }
    void setSimilarBitmapBitmapSize(quint64 value);
    // Grey bitmaps instead of colour.
    bool similarBitmapIsGrayscaleMode() const { return m_similarBitmapIsGrayscaleMode; }
    void setSimilarBitmapIsGrayscaleMode(bool value);
    // Equalise the bitmap before hashing.
    bool similarBitmapShouldAlignColors() const { return m_similarBitmapShouldAlignColors; }
    void setSimilarBitmapShouldAlignColors(bool value);
    // Pixels: blur radius of the bitmap method; the kernel is 2 × radius + 1.
    quint64 similarBitmapBlurRadius() const { return m_similarBitmapBlurRadius; }
    void setSimilarBitmapBlurRadius(quint64 value);
    // Pixels: edge of the rendering of the histogram method.
    quint64 similarHistogramBitmapSize() const { return m_similarHistogramBitmapSize; }
    void setSimilarHistogramBitmapSize(quint64 value);
    // Grey histograms instead of colour.
    bool similarHistogramIsGrayscaleMode() const { return m_similarHistogramIsGrayscaleMode; }
    void setSimilarHistogramIsGrayscaleMode(bool value);
    // Pixels: blur radius of the histogram method.
    quint64 similarHistogramBlurRadius() const { return m_similarHistogramBlurRadius; }
    void setSimilarHistogramBlurRadius(quint64 value);
    // Low bits dropped per channel value (256 / 2^bits bins).
    quint64 similarHistogramTruncateBits() const { return m_similarHistogramTruncateBits; }
    void setSimilarHistogramTruncateBits(quint64 value);
    // Seconds: initial time gap of a series result. Stored as a double.
    qint64 captureDateTimeInterval() const { return m_captureDateTimeInterval; }
    void setCaptureDateTimeInterval(qint64 value);
    // As similarImageSizeCondition, for series.
    KTImageSizeCondition captureDateImageSizeCondition() const {
        return m_captureDateImageSizeCondition;
    }
    void setCaptureDateImageSizeCondition(KTImageSizeCondition value);
    // Series only among items of one file type.
    bool captureDateOnlyTheSameFormat() const { return m_captureDateOnlyTheSameFormat; }
    void setCaptureDateOnlyTheSameFormat(bool value);
    // Series only among items of equal base name.
    bool captureDateOnlyTheSameName() const { return m_captureDateOnlyTheSameName; }
    void setCaptureDateOnlyTheSameName(bool value);

Q_SIGNALS:
    void compareToFindKindChanged();
    void duplicateOnlyTheSameNameChanged();
    void similarImageSizeConditionChanged();
    void similarOnlyTheSameFormatChanged();
    void similarOnlyTheSameNameChanged();
    void similarCompareMethodChanged();
    void similarTimeIntervalChanged();
    void similarMatchingLevelChanged();
    void similarBitmapBitmapSizeChanged();
    void similarBitmapIsGrayscaleModeChanged();
    void similarBitmapShouldAlignColorsChanged();
    void similarBitmapBlurRadiusChanged();
    void similarHistogramBitmapSizeChanged();
    void similarHistogramIsGrayscaleModeChanged();
    void similarHistogramBlurRadiusChanged();
    void similarHistogramTruncateBitsChanged();
    void captureDateTimeIntervalChanged();
    void captureDateImageSizeConditionChanged();
    void captureDateOnlyTheSameFormatChanged();
    void captureDateOnlyTheSameNameChanged();

private:
    // Not owned.
    KTUserDefaults *m_userDefaults;

    CompareKind m_compareToFindKind = CompareKind::SimilarPhotos;
    bool m_duplicateOnlyTheSameName = false;
    KTImageSizeCondition m_similarImageSizeCondition = KTImageSizeCondition::EqualAspectRatio;
    bool m_similarOnlyTheSameFormat = false;
    bool m_similarOnlyTheSameName = false;
    CompareMethod m_similarCompareMethod = CompareMethod::Bitmap;
    qint64 m_similarTimeInterval = 60;
    double m_similarMatchingLevel = 0.975;
    quint64 m_similarBitmapBitmapSize = 48;
    bool m_similarBitmapIsGrayscaleMode = false;
    bool m_similarBitmapShouldAlignColors = true;
    quint64 m_similarBitmapBlurRadius = 5;
    quint64 m_similarHistogramBitmapSize = 48;
    bool m_similarHistogramIsGrayscaleMode = false;
    quint64 m_similarHistogramBlurRadius = 5;
    quint64 m_similarHistogramTruncateBits = 4;
    qint64 m_captureDateTimeInterval = 60;
    KTImageSizeCondition m_captureDateImageSizeCondition = KTImageSizeCondition::AnySize;
    bool m_captureDateOnlyTheSameFormat = false;
    bool m_captureDateOnlyTheSameName = false;
};
