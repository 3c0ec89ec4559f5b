#include "imaging/ktheifmetadata_p.h"

#include "foundation/ktregularfile.h"
#include "imaging/ktheifloader_p.h"

namespace ktimaging {

std::optional<KTHEIFMetadata> readHEIFMetadata(const QString &path) {
    // libheif opens by path; a FIFO or a device would block it or feed it for ever.
    if (!ktfoundation::isRegularFile(path)) return std::nullopt;
    const KTHEIFModuleFunctions *module = heifModule();
    if (!module) return std::nullopt;
    return module->readMetadata(path);
}

}  // namespace ktimaging
