#pragma once

// How an entry of a stored marking rule is read. The rule lists come from the user defaults,
// which a user may edit by hand, so every entry is checked for its type instead of converted
// blindly. Plain functions without state; any thread.

#include <optional>

#include <QVariant>
#include <QVariantMap>

namespace ktengine {

// The kind a rule's "identifier" names: an integer number (or a whole floating-point number)
// that is one of the kinds. A text, a fraction or any other value names none.
std::optional<qint64> automarkRuleKind(const QVariant &identifier);
// A rule's "use": true for a true boolean or a non-zero number; false for everything else, a
// missing entry included.
bool automarkRuleUse(const QVariant &use);
// A rule's "value": a number as an integer (truncated toward zero); 0 for anything else.
qint64 automarkRuleValue(const QVariant &value);

}  // namespace ktengine
