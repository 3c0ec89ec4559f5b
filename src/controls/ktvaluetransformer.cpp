#include "controls/ktvaluetransformer.h"

#include <QHash>

namespace {

// The process's table. Filled at launch and read by bindings, all on the GUI thread.
QHash<QString, KTValueTransformer> &registry() {
    static QHash<QString, KTValueTransformer> transformers;
    return transformers;
}

}  // namespace

QVariant KTValueTransformer::transformedValue(const QVariant &value) const {
    return forward ? forward(value) : value;
}

QVariant KTValueTransformer::reverseTransformedValue(const QVariant &value) const {
    Q_ASSERT(reverse);
    return reverse ? reverse(value) : QVariant();
}

namespace ktcontrols {

void registerValueTransformer(const QString &name, const KTValueTransformer &transformer) {
    registry().insert(name, transformer);
}

std::optional<KTValueTransformer> valueTransformerForName(const QString &name) {
    const auto found = registry().constFind(name);
    if (found == registry().constEnd()) return std::nullopt;
    return *found;
}

}  // namespace ktcontrols
