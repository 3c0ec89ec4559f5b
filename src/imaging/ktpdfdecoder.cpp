// The first page of a PDF document: poppler renders it in the PDF module (ktpdfmodule_p.h), which
// the first PDF handled loads.
#include "imaging/ktimagedecoders_p.h"
#include "imaging/ktpdfloader_p.h"

namespace ktimaging {

namespace {

const QString kNoModule = QStringLiteral("the PDF module is not available");

}  // namespace

Probe probePDF(const KTImageSource &source) {
    Probe probe;
    if (!isReadableByPath(source, &probe.failure)) return probe;  // InvalidData
    const KTPDFModuleFunctions *module = pdfModule();
    if (!module) {
        probe.failure = kNoModule;
        return probe;
    }
    return module->probe(source.path(), inMemoryBytes(source));
}

QImage renderPDF(const KTImageSource &source, quint32 maxPixelSize, QString *failure) {
    if (!isReadableByPath(source, failure)) return {};
    const KTPDFModuleFunctions *module = pdfModule();
    if (!module) {
        if (failure) *failure = kNoModule;
        return {};
    }
    return module->renderFirstPage(source.path(), inMemoryBytes(source), maxPixelSize, failure);
}

}  // namespace ktimaging
