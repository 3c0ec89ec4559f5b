#include "foundation/ktfilesize.h"

#include <algorithm>
#include <limits>

#include <QLocale>

namespace ktfoundation {

QString fileSizeString(quint64 bytes) {
    // QLocale counts in qint64; the few sizes above that cannot be real files anyway.
    const quint64 largest = quint64(std::numeric_limits<qint64>::max());
    return QLocale().formattedDataSize(qint64(std::min(bytes, largest)), 1,
                                       QLocale::DataSizeSIFormat);
}

}  // namespace ktfoundation
