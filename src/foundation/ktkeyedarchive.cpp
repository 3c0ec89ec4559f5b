#include "foundation/ktkeyedarchive.h"

namespace ktfoundation {

std::optional<QByteArray> fileAliasBytesFromKeyedArchive(const QByteArray &) {
    return std::nullopt;
}

}  // namespace ktfoundation
