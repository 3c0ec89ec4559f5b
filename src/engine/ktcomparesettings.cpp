/*
 * Copies the user's compare choices between the user defaults and the properties of one settings
 * object. Loading and resetting both go through the property setters, so a bound control hears
 * about each value that really differs, while saving reads the members directly and emits nothing.
 * Each setter follows one pattern: return if the value is unchanged, store it, then emit. The
 * default values stand in the registration dictionary, in the reset and in the member initialisers
 * of the class, and a changed default has to be changed in all three. Register the dictionary
 * before an object is made, because construction loads at once and replaces the initialisers.
 */
#include "engine/ktcomparesettings.h"

#include <cmath>
#include <limits>

#include "platform/ktuserdefaults.h"

namespace {

// Truncates toward zero, clamping to the 64-bit range; NaN gives 0.
qint64 truncatedSeconds(double value) {
    // NaN has to be caught first: it compares false with both limits below and would reach the
    // cast, whose result is undefined for a value that does not fit.
    if (std::isnan(value)) return 0;
    // The largest qint64, 2^63 - 1, has no exact double and would round up to 2^63, so the limit
    // is written as 2^63 and the upper test uses >=.
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (value >= kLimit) return std::numeric_limits<qint64>::max();
    // Here the test is strict, since -2^63 is itself a valid qint64 and converts exactly.
    if (value < -kLimit) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

}  // namespace

KTCompareSettings::KTCompareSettings(KTUserDefaults &userDefaults, QObject *parent)
    : QObject(parent), m_userDefaults(&userDefaults) {
    // Nothing can be connected to the object yet, so the change signals emitted by this load reach
    // no one; a dialog has to read the initial values through the getters.
    loadFromUserDefaults();
}

KTCompareSettings::KTCompareSettings(QObject *parent)
    : KTCompareSettings(KTUserDefaults::standardUserDefaults(), parent) {}

QVariantMap KTCompareSettings::userDefaultsDictionary() {
    // The C++ type of each value decides the type inside the QVariant, hence the explicit int and
    // qint64 conversions. The two intervals differ on purpose of their accessors: the
    // similar-photos one is an integer, the capture-date one a double, matching how load and save
    // access them.
    return {
        {kKTCompareToFindKindKey, int(CompareKind::SimilarPhotos)},
        {kKTCompareDuplicateOnlyTheSameNameKey, false},
        {kKTCompareSimilarImageSizeConditionKey, int(KTImageSizeCondition::EqualAspectRatio)},
        {kKTCompareSimilarOnlyTheSameFormatKey, false},
        {kKTCompareSimilarOnlyTheSameNameKey, false},
        {kKTCompareSimilarCompareMethodKey, int(CompareMethod::Bitmap)},
        {kKTCompareSimilarTimeIntervalKey, qint64(60)},
        {kKTCompareSimilarMatchingLevelKey, 0.975},
        {kKTCompareSimilarBitmapBitmapSizeKey, qint64(48)},
        {kKTCompareSimilarBitmapIsGrayscaleModeKey, false},
        {kKTCompareSimilarBitmapShouldAlignColorsKey, true},
        {kKTCompareSimilarBitmapBlurRadiusKey, qint64(5)},
        {kKTCompareSimilarHistogramBitmapSizeKey, qint64(48)},
        {kKTCompareSimilarHistogramIsGrayscaleModeKey, false},
        {kKTCompareSimilarHistogramBlurRadiusKey, qint64(5)},
        {kKTCompareSimilarHistogramTruncateBitsKey, qint64(4)},
        {kKTCompareCaptureDateTimeIntervalKey, 60.0},
        {kKTCompareCaptureDateImageSizeConditionKey, int(KTImageSizeCondition::AnySize)},
        {kKTCompareCaptureDateOnlyTheSameFormatKey, false},
        {kKTCompareCaptureDateOnlyTheSameNameKey, false},
    };
}

// Properties change one after another, so a slot that runs during the load may still see old
// values in the properties further down. Changes made to the object since its last save are
// overwritten.
void KTCompareSettings::loadFromUserDefaults() {
    const KTUserDefaults &defaults = *m_userDefaults;
    // The enumeration has int as its underlying type, so casting an unlisted number such as 7 is
    // well defined; the member holds 7 and a later save writes 7 back.
    setCompareToFindKind(CompareKind(defaults.integerForKey(kKTCompareToFindKindKey)));
    setDuplicateOnlyTheSameName(defaults.boolForKey(kKTCompareDuplicateOnlyTheSameNameKey));
    setSimilarImageSizeCondition(
        KTImageSizeCondition(defaults.integerForKey(kKTCompareSimilarImageSizeConditionKey)));
    setSimilarOnlyTheSameFormat(defaults.boolForKey(kKTCompareSimilarOnlyTheSameFormatKey));
    setSimilarOnlyTheSameName(defaults.boolForKey(kKTCompareSimilarOnlyTheSameNameKey));
    setSimilarCompareMethod(
        CompareMethod(defaults.integerForKey(kKTCompareSimilarCompareMethodKey)));
    setSimilarTimeInterval(defaults.integerForKey(kKTCompareSimilarTimeIntervalKey));
    setSimilarMatchingLevel(defaults.doubleForKey(kKTCompareSimilarMatchingLevelKey));
    // The conversion to quint64 here and the one to qint64 in saveToUserDefaults undo each other,
    // so an integer that is loaded and saved unchanged goes back as the same number. The other
    // unsigned settings work alike.
    setSimilarBitmapBitmapSize(
        quint64(defaults.integerForKey(kKTCompareSimilarBitmapBitmapSizeKey)));
    setSimilarBitmapIsGrayscaleMode(defaults.boolForKey(kKTCompareSimilarBitmapIsGrayscaleModeKey));
    setSimilarBitmapShouldAlignColors(
        defaults.boolForKey(kKTCompareSimilarBitmapShouldAlignColorsKey));
    setSimilarBitmapBlurRadius(
        quint64(defaults.integerForKey(kKTCompareSimilarBitmapBlurRadiusKey)));
    setSimilarHistogramBitmapSize(
        quint64(defaults.integerForKey(kKTCompareSimilarHistogramBitmapSizeKey)));
    setSimilarHistogramIsGrayscaleMode(
        defaults.boolForKey(kKTCompareSimilarHistogramIsGrayscaleModeKey));
    setSimilarHistogramBlurRadius(
        quint64(defaults.integerForKey(kKTCompareSimilarHistogramBlurRadiusKey)));
    setSimilarHistogramTruncateBits(
        quint64(defaults.integerForKey(kKTCompareSimilarHistogramTruncateBitsKey)));
    // The double is reduced to whole seconds before the setter compares it. With 60 held, a stored
    // 60.7 becomes 60 and gives no signal, and the next save writes 60.0.
    setCaptureDateTimeInterval(
        truncatedSeconds(defaults.doubleForKey(kKTCompareCaptureDateTimeIntervalKey)));
    setCaptureDateImageSizeCondition(
        KTImageSizeCondition(defaults.integerForKey(kKTCompareCaptureDateImageSizeConditionKey)));
    setCaptureDateOnlyTheSameFormat(defaults.boolForKey(kKTCompareCaptureDateOnlyTheSameFormatKey));
    setCaptureDateOnlyTheSameName(defaults.boolForKey(kKTCompareCaptureDateOnlyTheSameNameKey));
}

// Writes all keys whether or not their values changed since the load. The method can be const
// because it alters no member, only the store that m_userDefaults points to.
void KTCompareSettings::saveToUserDefaults() const {
    KTUserDefaults &defaults = *m_userDefaults;
    defaults.setInteger(kKTCompareToFindKindKey, qint64(m_compareToFindKind));
    defaults.setBool(kKTCompareDuplicateOnlyTheSameNameKey, m_duplicateOnlyTheSameName);
    defaults.setInteger(kKTCompareSimilarImageSizeConditionKey,
                        qint64(m_similarImageSizeCondition));
    defaults.setBool(kKTCompareSimilarOnlyTheSameFormatKey, m_similarOnlyTheSameFormat);
    defaults.setBool(kKTCompareSimilarOnlyTheSameNameKey, m_similarOnlyTheSameName);
    defaults.setInteger(kKTCompareSimilarCompareMethodKey, qint64(m_similarCompareMethod));
    defaults.setInteger(kKTCompareSimilarTimeIntervalKey, qint64(m_similarTimeInterval));
    defaults.setDouble(kKTCompareSimilarMatchingLevelKey, m_similarMatchingLevel);
    defaults.setInteger(kKTCompareSimilarBitmapBitmapSizeKey, qint64(m_similarBitmapBitmapSize));
    defaults.setBool(kKTCompareSimilarBitmapIsGrayscaleModeKey, m_similarBitmapIsGrayscaleMode);
    defaults.setBool(kKTCompareSimilarBitmapShouldAlignColorsKey, m_similarBitmapShouldAlignColors);
    defaults.setInteger(kKTCompareSimilarBitmapBlurRadiusKey, qint64(m_similarBitmapBlurRadius));
    defaults.setInteger(kKTCompareSimilarHistogramBitmapSizeKey,
                        qint64(m_similarHistogramBitmapSize));
    defaults.setBool(kKTCompareSimilarHistogramIsGrayscaleModeKey,
                     m_similarHistogramIsGrayscaleMode);
    defaults.setInteger(kKTCompareSimilarHistogramBlurRadiusKey,
                        qint64(m_similarHistogramBlurRadius));
    defaults.setInteger(kKTCompareSimilarHistogramTruncateBitsKey,
                        qint64(m_similarHistogramTruncateBits));
    // Has to stay a double, as the load reads this key with doubleForKey. The largest qint64
    // rounds to 2^63 here, and truncatedSeconds clamps it back to the same number on the next
    // load.
    defaults.setDouble(kKTCompareCaptureDateTimeIntervalKey, double(m_captureDateTimeInterval));
    defaults.setInteger(kKTCompareCaptureDateImageSizeConditionKey,
                        qint64(m_captureDateImageSizeCondition));
    defaults.setBool(kKTCompareCaptureDateOnlyTheSameFormatKey, m_captureDateOnlyTheSameFormat);
    defaults.setBool(kKTCompareCaptureDateOnlyTheSameNameKey, m_captureDateOnlyTheSameName);
}

// Emits only for properties that differ from their default: if just the matching level was moved
// to 0.9, only similarMatchingLevelChanged fires. Until saveToUserDefaults is called,
// loadFromUserDefaults brings the stored choices back.
void KTCompareSettings::resetToDefaults() {
    setCompareToFindKind(CompareKind::SimilarPhotos);
    setDuplicateOnlyTheSameName(false);
    setSimilarImageSizeCondition(KTImageSizeCondition::EqualAspectRatio);
    setSimilarOnlyTheSameFormat(false);
    setSimilarOnlyTheSameName(false);
    setSimilarCompareMethod(CompareMethod::Bitmap);
    setSimilarTimeInterval(60);
    setSimilarMatchingLevel(0.975);
    setSimilarBitmapBitmapSize(48);
    setSimilarBitmapIsGrayscaleMode(false);
    setSimilarBitmapShouldAlignColors(true);
    setSimilarBitmapBlurRadius(5);
    setSimilarHistogramBitmapSize(48);
    setSimilarHistogramIsGrayscaleMode(false);
    setSimilarHistogramBlurRadius(5);
    setSimilarHistogramTruncateBits(4);
    setCaptureDateTimeInterval(60);
    setCaptureDateImageSizeCondition(KTImageSizeCondition::AnySize);
    setCaptureDateOnlyTheSameFormat(false);
    setCaptureDateOnlyTheSameName(false);
}

// The early return ends the echo of a two-way binding: a control that writes back the value it was
// just told about causes no second signal. The member is assigned before the signal, so a directly
// connected slot that calls the getter reads the new value. The setters below rely on the same
// order.
void KTCompareSettings::setCompareToFindKind(CompareKind value) {
    if (m_compareToFindKind == value) return;
    m_compareToFindKind = value;
    Q_EMIT compareToFindKindChanged();
}

void KTCompareSettings::setDuplicateOnlyTheSameName(bool value) {
    if (m_duplicateOnlyTheSameName == value) return;
    m_duplicateOnlyTheSameName = value;
    Q_EMIT duplicateOnlyTheSameNameChanged();
}

void KTCompareSettings::setSimilarImageSizeCondition(KTImageSizeCondition value) {
    if (m_similarImageSizeCondition == value) return;
    m_similarImageSizeCondition = value;
    Q_EMIT similarImageSizeConditionChanged();
}

void KTCompareSettings::setSimilarOnlyTheSameFormat(bool value) {
    if (m_similarOnlyTheSameFormat == value) return;
    m_similarOnlyTheSameFormat = value;
    Q_EMIT similarOnlyTheSameFormatChanged();
}

void KTCompareSettings::setSimilarOnlyTheSameName(bool value) {
    if (m_similarOnlyTheSameName == value) return;
    m_similarOnlyTheSameName = value;
    Q_EMIT similarOnlyTheSameNameChanged();
}

// Touches neither the bitmap nor the histogram parameters, so switching the method back and forth
// keeps both sets as the user left them.
void KTCompareSettings::setSimilarCompareMethod(CompareMethod value) {
    if (m_similarCompareMethod == value) return;
    m_similarCompareMethod = value;
    Q_EMIT similarCompareMethodChanged();
}

void KTCompareSettings::setSimilarTimeInterval(qint64 value) {
    if (m_similarTimeInterval == value) return;
    m_similarTimeInterval = value;
    Q_EMIT similarTimeIntervalChanged();
}

// The comparison is exact, with no tolerance, so even a tiny step of a control counts as a change
// and is announced.
void KTCompareSettings::setSimilarMatchingLevel(double value) {
    if (m_similarMatchingLevel == value) return;
    m_similarMatchingLevel = value;
    Q_EMIT similarMatchingLevelChanged();
}

void KTCompareSettings::setSimilarBitmapBitmapSize(quint64 value) {
    if (m_similarBitmapBitmapSize == value) return;
    m_similarBitmapBitmapSize = value;
    Q_EMIT similarBitmapBitmapSizeChanged();
}

void KTCompareSettings::setSimilarBitmapIsGrayscaleMode(bool value) {
    if (m_similarBitmapIsGrayscaleMode == value) return;
    m_similarBitmapIsGrayscaleMode = value;
    Q_EMIT similarBitmapIsGrayscaleModeChanged();
}

void KTCompareSettings::setSimilarBitmapShouldAlignColors(bool value) {
    if (m_similarBitmapShouldAlignColors == value) return;
    m_similarBitmapShouldAlignColors = value;
    Q_EMIT similarBitmapShouldAlignColorsChanged();
}

// The radius is stored as given, not the kernel size: the default 5 stands for a kernel of 11.
void KTCompareSettings::setSimilarBitmapBlurRadius(quint64 value) {
    if (m_similarBitmapBlurRadius == value) return;
    m_similarBitmapBlurRadius = value;
    Q_EMIT similarBitmapBlurRadiusChanged();
}

// Independent of the bitmap method's size, although both start at 48; the grey flag and blur
// radius are likewise kept once per method.
void KTCompareSettings::setSimilarHistogramBitmapSize(quint64 value) {
    if (m_similarHistogramBitmapSize == value) return;
    m_similarHistogramBitmapSize = value;
    Q_EMIT similarHistogramBitmapSizeChanged();
}

void KTCompareSettings::setSimilarHistogramIsGrayscaleMode(bool value) {
    if (m_similarHistogramIsGrayscaleMode == value) return;
    m_similarHistogramIsGrayscaleMode = value;
    Q_EMIT similarHistogramIsGrayscaleModeChanged();
}

void KTCompareSettings::setSimilarHistogramBlurRadius(quint64 value) {
    if (m_similarHistogramBlurRadius == value) return;
    m_similarHistogramBlurRadius = value;
    Q_EMIT similarHistogramBlurRadiusChanged();
}

// The default 4 gives 256 / 16 = 16 bins per channel, and 8 would leave a single bin.
void KTCompareSettings::setSimilarHistogramTruncateBits(quint64 value) {
    if (m_similarHistogramTruncateBits == value) return;
    m_similarHistogramTruncateBits = value;
    Q_EMIT similarHistogramTruncateBitsChanged();
}

// Takes whole seconds, so fractions have to be dropped by the caller, as loadFromUserDefaults does
// through truncatedSeconds.
void KTCompareSettings::setCaptureDateTimeInterval(qint64 value) {
    if (m_captureDateTimeInterval == value) return;
    m_captureDateTimeInterval = value;
    Q_EMIT captureDateTimeIntervalChanged();
}

// Separate from the similar-photos condition and with another default: AnySize here,
// EqualAspectRatio there.
void KTCompareSettings::setCaptureDateImageSizeCondition(KTImageSizeCondition value) {
    if (m_captureDateImageSizeCondition == value) return;
    m_captureDateImageSizeCondition = value;
    Q_EMIT captureDateImageSizeConditionChanged();
}

void KTCompareSettings::setCaptureDateOnlyTheSameFormat(bool value) {
    if (m_captureDateOnlyTheSameFormat == value) return;
    m_captureDateOnlyTheSameFormat = value;
    Q_EMIT captureDateOnlyTheSameFormatChanged();
}

// Load and reset call this setter last, so its signal then finds the other properties already
// updated. It cannot serve as an end marker, since it stays silent when the flag keeps its value.
void KTCompareSettings::setCaptureDateOnlyTheSameName(bool value) {
    if (m_captureDateOnlyTheSameName == value) return;
    m_captureDateOnlyTheSameName = value;
    Q_EMIT captureDateOnlyTheSameNameChanged();
}
