#include "foundation/ktaliasrecord.h"

namespace ktfoundation {

std::optional<KTAliasRecord> parseAliasRecord(const QByteArray &) { return std::nullopt; }

}  // namespace ktfoundation
