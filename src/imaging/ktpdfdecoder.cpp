// The first page of a PDF document: poppler renders it in the PDF module (ktpdfmodule_p.h), which
// the first PDF handled loads.
#include "imaging/ktimagedecoders_p.h"
#include "imaging/ktpdfloader_p.h"
#include "imaging/ktregularfile.h"

namespace ktimaging {

namespace {

const QString kNoModule = QStringLiteral("the PDF module is not available");

// Whether the source may go to poppler, which opens by path: the file may have been swapped for a
// FIFO since the source was made. Checked before the module is loaded, so that what poppler would
// never read loads nothing.
bool isReadable(const KTImageSource &source, QString *failure) {
    if (source.isInMemory() || isRegularFile(source.path())) return true;
    if (failure) *failure = QStringLiteral("not a regular file");
    return false;
}

// The bytes poppler reads when the source has no file.
QByteArray inMemoryData(const KTImageSource &source) {
    return source.isInMemory() ? source.data() : QByteArray();
}

}  // namespace

Probe probePDF(const KTImageSource &source) {
    Probe probe;
    if (!isReadable(source, &probe.failure)) return probe;  // InvalidData
    const KTPDFModuleFunctions *module = pdfModule();
    if (!module) {
        probe.failure = kNoModule;
        return probe;
    }
    return module->probe(source.path(), inMemoryData(source));
}

QImage renderPDF(const KTImageSource &source, quint32 maxPixelSize, QString *failure) {
    if (!isReadable(source, failure)) return {};
    const KTPDFModuleFunctions *module = pdfModule();
    if (!module) {
        if (failure) *failure = kNoModule;
        return {};
    }
    return module->renderFirstPage(source.path(), inMemoryData(source), maxPixelSize, failure);
}

}  // namespace ktimaging
