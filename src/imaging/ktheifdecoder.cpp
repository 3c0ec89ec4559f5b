// HEIF, HEIC and AVIF images: libheif decodes them in the HEIF module (ktheifmodule_p.h), which
// the first such file loads.
#include "imaging/ktheifloader_p.h"
#include "imaging/ktimagedecoders_p.h"

namespace ktimaging {

namespace {

const QString kNoModule = QStringLiteral("the HEIF module is not available");

}  // namespace

// When the path check or the module lookup fails, the probe goes back with its initial status and
// only the failure text filled in.
Probe probeHEIF(const KTImageSource &source) {
    Probe probe;
    if (!isReadableByPath(source, &probe.failure)) return probe;  // InvalidData
    const KTHEIFModuleFunctions *module = heifModule();
    if (!module) {
        probe.failure = kNoModule;
        return probe;
    }
    // Both the path and the in-memory bytes are passed on; the module reads the bytes only when
    // the path is empty.
    return module->probe(source.path(), inMemoryBytes(source));
}

QImage decodeHEIFThumbnail(const KTImageSource &source, QString *failure) {
    if (!isReadableByPath(source, failure)) return {};
    const KTHEIFModuleFunctions *module = heifModule();
    if (!module) {
        if (failure) *failure = kNoModule;
        return {};
    }
    // The byte count goes along because the module weighs the memory a decode needs against the
    // size of the file.
    return module->decodeThumbnail(source.path(), inMemoryBytes(source), source.byteCount(),
                                   failure);
}

// Unlike the thumbnail, which the module always turns upright, the primary image can be had as
// stored by passing false for applyTransform.
QImage decodeHEIF(const KTImageSource &source, bool applyTransform, QString *failure) {
    if (!isReadableByPath(source, failure)) return {};
    const KTHEIFModuleFunctions *module = heifModule();
    if (!module) {
        if (failure) *failure = kNoModule;
        return {};
    }
    return module->decodePrimary(source.path(), inMemoryBytes(source), applyTransform,
                                 source.byteCount(), failure);
}

}  // namespace ktimaging
