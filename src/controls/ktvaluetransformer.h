#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QVariant>

// Turns a stored setting into what a control shows (a slider position, a label's text) and,
// when reversible, what the control holds back into the setting. Controls name a transformer
// by its registered name; registerValueTransformer() keeps the process's table.
//
// A value type; the functions must be safe to call on the GUI thread at any time.
struct KTValueTransformer {
    using Function = std::function<QVariant(const QVariant &)>;

    Function forward;
    // Empty for a one-way transformer.
    Function reverse;

    bool allowsReverseTransformation() const { return bool(reverse); }
    // `value` through forward; `value` unchanged when there is no forward function.
    QVariant transformedValue(const QVariant &value) const;
    // `value` through reverse. REQUIRES: allowsReverseTransformation(); a one-way transformer
    // answers a null QVariant.
    QVariant reverseTransformedValue(const QVariant &value) const;
};

namespace ktcontrols {

// Registers `transformer` under `name`, replacing one registered before. GUI thread only.
void registerValueTransformer(const QString &name, const KTValueTransformer &transformer);
// The transformer registered under `name`; std::nullopt when there is none.
std::optional<KTValueTransformer> valueTransformerForName(const QString &name);

}  // namespace ktcontrols
