// HEIF, HEIC and AVIF images: libheif decodes them in the HEIF module (ktheifmodule_p.h), which
// the first such file loads.
#include "imaging/ktheifloader_p.h"
#include "imaging/ktimagedecoders_p.h"
#include "imaging/ktregularfile.h"

namespace ktimaging {

namespace {

const QString kNoModule = QStringLiteral("the HEIF module is not available");

// Whether the source may go to libheif, which opens by path: the file may have been swapped for a
// FIFO since the source was made. Checked before the module is loaded, so that what libheif would
// never read loads nothing.
bool isReadable(const KTImageSource &source, QString *failure) {
    if (source.isInMemory() || isRegularFile(source.path())) return true;
    if (failure) *failure = QStringLiteral("not a regular file");
    return false;
}

// The bytes libheif reads when the source has no file.
QByteArray inMemoryData(const KTImageSource &source) {
    return source.isInMemory() ? source.data() : QByteArray();
}

}  // namespace

Probe probeHEIF(const KTImageSource &source) {
    Probe probe;
    if (!isReadable(source, &probe.failure)) return probe;  // InvalidData
    const KTHEIFModuleFunctions *module = heifModule();
    if (!module) {
        probe.failure = kNoModule;
        return probe;
    }
    return module->probe(source.path(), inMemoryData(source));
}

QImage decodeHEIFThumbnail(const KTImageSource &source, QString *failure) {
    if (!isReadable(source, failure)) return {};
    const KTHEIFModuleFunctions *module = heifModule();
    if (!module) {
        if (failure) *failure = kNoModule;
        return {};
    }
    return module->decodeThumbnail(source.path(), inMemoryData(source), source.byteCount(),
                                   failure);
}

QImage decodeHEIF(const KTImageSource &source, bool applyTransform, QString *failure) {
    if (!isReadable(source, failure)) return {};
    const KTHEIFModuleFunctions *module = heifModule();
    if (!module) {
        if (failure) *failure = kNoModule;
        return {};
    }
    return module->decodePrimary(source.path(), inMemoryData(source), applyTransform,
                                 source.byteCount(), failure);
}

}  // namespace ktimaging
