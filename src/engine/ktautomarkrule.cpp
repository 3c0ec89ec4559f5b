/*
 * Reads the three entries of a marking rule from loosely typed variants. Kind and value share one
 * range-checked integer conversion, but a bad kind gives nullopt while a bad value falls back to
 * 0. KTAutomarkRules therefore drops a rule for its switch or kind, never for its value.
 */
#include "engine/ktautomarkrule_p.h"

#include <cmath>
#include <limits>

#include "engine/ktautomarkmanager.h"
#include "platform/ktvariantnumber.h"

namespace ktengine {

namespace {

// The number as an integer, truncated toward zero; nullopt when it is not a number or does not
// fit.
std::optional<qint64> integerOfNumber(const QVariant &number) {
    switch (number.typeId()) {
        case QMetaType::Bool:
            return number.toBool() ? 1 : 0;
        case QMetaType::Double:
        case QMetaType::Float: {
            const double value = std::trunc(number.toDouble());
            // 2^63 is the first double past the range; NaN fails both tests.
            if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
                return std::nullopt;
            return qint64(value);
        }
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            // Tested while still unsigned: 2^63 would turn negative as a qint64.
            if (number.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
                return std::nullopt;
            return number.toLongLong();
        default:
            if (!ktplatform::isNumericVariant(number)) return std::nullopt;
            return number.toLongLong();
    }
}

}  // namespace

std::optional<qint64> automarkRuleKind(const QVariant &identifier) {
    // Without this, true would convert to 1 and name kind 1.
    if (identifier.typeId() == QMetaType::Bool) return std::nullopt;
    if (identifier.typeId() == QMetaType::Double || identifier.typeId() == QMetaType::Float) {
        const double number = identifier.toDouble();
        // Stops 6.5 from being truncated to kind 6. NaN differs from itself and ends here too;
        // infinity passes and fails the later range test.
        if (number != std::trunc(number)) return std::nullopt;
    }
    const std::optional<qint64> kind = integerOfNumber(identifier);
    if (!kind || !KTAutomarkManager::allRules().containsKey(*kind)) return std::nullopt;
    return kind;
}

bool automarkRuleUse(const QVariant &use) {
    if (use.typeId() == QMetaType::Bool) return use.toBool();
    if (!ktplatform::isNumericVariant(use)) return false;
    const double number = use.toDouble();
    // Not truncated, so 0.5 counts as on. NaN != 0 is true, hence the second test.
    return number != 0 && !std::isnan(number);
}

qint64 automarkRuleValue(const QVariant &value) { return integerOfNumber(value).value_or(0); }

}  // namespace ktengine
