#pragma once

#include <QString>
#include <QtGlobal>

namespace ktfoundation {

// A byte count as the interface shows file sizes, in decimal units as file managers count them
// ("2.3 MB", "512 bytes"), in the default locale. Counts beyond what a signed 64-bit value holds
// show as that largest value. Any thread.
QString fileSizeString(quint64 bytes);

}  // namespace ktfoundation
