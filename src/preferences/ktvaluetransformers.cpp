#include "preferences/ktvaluetransformers.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QCoreApplication>

#include "controls/ktvaluetransformer.h"
#include "views/ktsliderscales.h"

namespace {

QString trValueTransformers(const char *text) {
    return QCoreApplication::translate("KTValueTransformers", text);
}

// A missing value: nothing stored, or a null string or list a control handed back.
bool isMissing(const QVariant &value) { return !value.isValid() || value.isNull(); }

// The value as a double when it is a finite number; booleans, strings and the rest are not.
std::optional<double> doubleValue(const QVariant &value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Float:
        case QMetaType::Double: {
            const double number = value.toDouble();
            if (!std::isfinite(number)) return std::nullopt;
            return number;
        }
        default:
            return std::nullopt;
    }
}

// The value truncated toward zero, held within the range of int so that the arithmetic below
// cannot overflow.
std::optional<qint64> integerValue(const QVariant &value) {
    constexpr qint64 lowest = std::numeric_limits<int>::min();
    constexpr qint64 highest = std::numeric_limits<int>::max();
    switch (value.typeId()) {
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            return qint64(std::min<quint64>(value.toULongLong(), highest));
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return std::clamp<qint64>(value.toLongLong(), lowest, highest);
        default:
            break;
    }
    const std::optional<double> number = doubleValue(value);
    if (!number) return std::nullopt;
    return qint64(std::clamp(std::trunc(*number), double(lowest), double(highest)));
}

// The translated text of `format` with its "%d" filled by `number`. The number is put in by
// hand, not through printf, so that a translation cannot make the formatting misread it.
QString formatted(const char *format, qint64 number) {
    return trValueTransformers(format).replace(QLatin1String("%d"), QString::number(number));
}

// A count rounded to the nearest whole unit, halves away from zero.
qint64 roundedUnits(qint64 seconds, qint64 unit) {
    return std::llround(double(seconds) / double(unit));
}

}  // namespace

namespace ktpreferences {

QVariant minImageSizeToString(const QVariant &value) {
    const std::optional<double> v = doubleValue(value);
    const quint64 side = v ? ktviews::minimumImageSideForSliderValue(*v) : 0;
    if (side == 0) return trValueTransformers("Any Size");
    return trValueTransformers("%.0f+ pixels")
        .replace(QLatin1String("%.0f"), QString::number(side));
}

QVariant qualityToSliderPosition(const QVariant &value) {
    const std::optional<qint64> n = integerValue(value);
    return n ? (*n - 16) / 8 : qint64(0);
}

QVariant sliderPositionToQuality(const QVariant &value) {
    const std::optional<qint64> p = integerValue(value);
    return p ? *p * 8 + 16 : qint64(0);
}

QVariant qualityToString(const QVariant &value) {
    return formatted("%dx%d pixels", integerValue(value).value_or(0));
}

QVariant blurToString(const QVariant &value) {
    const qint64 n = integerValue(value).value_or(0);
    if (n == 1) return trValueTransformers("1 pixel");
    if (n == 0) return trValueTransformers("None");
    return formatted("%d pixels", n);
}

QVariant timeIntervalToSliderPosition(const QVariant &value) {
    const std::optional<qint64> t = integerValue(value);
    if (!t) return qint64(0);
    if (*t < 0) return qint64(-1);
    const qsizetype index = ktviews::timeIntervalPositions().indexOf(*t);
    return index < 0 ? qint64(ktviews::kTimeIntervalPositionNotFound) : qint64(index);
}

QVariant sliderPositionToTimeInterval(const QVariant &value) {
    const std::optional<qint64> p = integerValue(value);
    if (!p) return qint64(0);
    if (*p < 0) return qint64(-1);
    const QList<qint64> &positions = ktviews::timeIntervalPositions();
    return positions.at(std::min<qint64>(*p, positions.size() - 1));
}

QVariant timeIntervalToString(const QVariant &value) {
    const qint64 t = integerValue(value).value_or(0);
    if (t < 0) return trValueTransformers("Unlimited");
    if (t == 0) return trValueTransformers("0 seconds");
    if (t == 1) return trValueTransformers("1 second and less");
    if (t < 60) return formatted("%d seconds and less", t);
    if (t < 3600) {
        const qint64 minutes = roundedUnits(t, 60);
        return minutes == 1 ? trValueTransformers("1 minute and less")
                            : formatted("%d minutes and less", minutes);
    }
    const qint64 hours = roundedUnits(t, 3600);
    return hours == 1 ? trValueTransformers("1 hour and less")
                      : formatted("%d hours and less", hours);
}

QVariant nullAvoidString(const QVariant &value) {
    return isMissing(value) ? QVariant(QStringLiteral("")) : value;
}

QVariant nullAvoidNumber(const QVariant &value) { return isMissing(value) ? QVariant(0) : value; }

void registerValueTransformers() {
    using ktcontrols::registerValueTransformer;
    registerValueTransformer(QStringLiteral("KTMinImageSizeToStringTransformer"),
                             {minImageSizeToString, {}});
    registerValueTransformer(QStringLiteral("KTRequiredQualitySliderTransformer"),
                             {qualityToSliderPosition, sliderPositionToQuality});
    registerValueTransformer(QStringLiteral("KTRequiredQualityStringTransformer"),
                             {qualityToString, {}});
    registerValueTransformer(QStringLiteral("KTRequiredTimeIntervalSliderTransformer"),
                             {timeIntervalToSliderPosition, sliderPositionToTimeInterval});
    registerValueTransformer(QStringLiteral("KTRequiredTimeIntervalStringTransformer"),
                             {timeIntervalToString, {}});
    registerValueTransformer(QStringLiteral("KTNullAvoidStringTransformer"),
                             {nullAvoidString, nullAvoidString});
    registerValueTransformer(QStringLiteral("KTNullAvoidNumberTransformer"),
                             {nullAvoidNumber, nullAvoidNumber});
    // Bindings find the blur label's transformer by its name like the others; registering it
    // here stands in for making it on its first lookup.
    registerValueTransformer(QStringLiteral("KTRequiredBlurStringTransformer"), {blurToString, {}});
}

}  // namespace ktpreferences
