// The PDF module: every poppler call of the program (the first page of a PDF document). It is
// built as a shared object of its own and linked with nothing of ours, only poppler and Qt, so
// that it holds no second copy of any state of the static libraries in the program that loads
// it; the header constants and inline limits it uses carry no state.
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>

#include <QLoggingCategory>

#include <poppler-qt6.h>

#include "imaging/ktpdfmodule_p.h"

namespace ktimaging {

namespace {

// The imaging area's category by name: the module links no logging of ours, and the same name
// puts its messages under the same rules.
Q_LOGGING_CATEGORY(lcPDFModule, "kt.imaging")

// poppler reports every syntax problem of a damaged document on stderr by default; those go
// to our debug log instead, and the failure itself is logged once by the caller.
void quietPopplerMessage(const QString &message, const QVariant &) {
    qCDebug(lcPDFModule) << "poppler:" << message;
}

std::unique_ptr<Poppler::Document> openDocument(const QString &path, const QByteArray &data,
                                                QString *failure) {
    static std::once_flag once;
    std::call_once(once, [] { Poppler::setDebugErrorFunction(quietPopplerMessage, QVariant()); });

    std::unique_ptr<Poppler::Document> document =
        !path.isEmpty() ? Poppler::Document::load(path) : Poppler::Document::loadFromData(data);
    if (!document) {
        if (failure) *failure = QStringLiteral("not a readable PDF document");
        return nullptr;
    }
    if (document->isLocked()) {
        if (failure) *failure = QStringLiteral("the PDF document is locked");
        return nullptr;
    }
    return document;
}

Probe probe(const QString &path, const QByteArray &data) {
    Probe probe;
    try {
        std::unique_ptr<Poppler::Document> document = openDocument(path, data, &probe.failure);
        if (!document) return probe;
        std::unique_ptr<Poppler::Page> page =
            document->numPages() > 0 ? document->page(0) : nullptr;
        probe.status = KTImageSourceStatus::Complete;
        probe.count = page ? document->numPages() : 0;
        if (page) probe.pixelSize = page->pageSizeF().toSize();
    } catch (const std::exception &e) {
        probe.failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
        probe.failure = QStringLiteral("poppler failed");
    }
    return probe;
}

QImage renderFirstPage(const QString &path, const QByteArray &data, quint32 maxPixelSize,
                       QString *failure) {
    try {
        std::unique_ptr<Poppler::Document> document = openDocument(path, data, failure);
        if (!document) return {};
        std::unique_ptr<Poppler::Page> page =
            document->numPages() > 0 ? document->page(0) : nullptr;
        if (!page) {
            if (failure) *failure = QStringLiteral("the PDF document has no page");
            return {};
        }
        const QSizeF points = page->pageSizeF();  // 1/72 inch
        const double longer = std::max(points.width(), points.height());
        if (!(longer > 0)) {
            if (failure) *failure = QStringLiteral("the first page is empty");
            return {};
        }
        // A page has no pixels of its own: its size in points is only a claim, and 14,400 points
        // a side at 72 dpi would be 830 MB. A page asked for at its own size is rendered at
        // 72 dpi, or smaller where that would pass the budget (poppler's bitmap and our copy of
        // it: 8 bytes a pixel).
        double dpi = maxPixelSize > 0 ? 72.0 * maxPixelSize / longer : 72.0;
        const double area = points.width() * points.height() / (72.0 * 72.0);  // square inches
        const double budgetDPI = std::sqrt(double(kDecodeBudgetBytes) / 8.0 / area);
        if (maxPixelSize == 0 && dpi > budgetDPI) dpi = budgetDPI;
        const qint64 width = std::llround(points.width() * dpi / 72.0);
        const qint64 height = std::llround(points.height() * dpi / 72.0);
        if (!isAcceptablePixelSize(std::max<qint64>(width, 1), std::max<qint64>(height, 1))) {
            if (failure) *failure = tooLargeReason(width, height);
            return {};
        }
        document->setRenderHint(Poppler::Document::Antialiasing);
        document->setRenderHint(Poppler::Document::TextAntialiasing);
        QImage image = page->renderToImage(dpi, dpi);
        if (image.isNull() && failure)
            *failure = QStringLiteral("poppler could not render the page");
        return image;
    } catch (const std::exception &e) {
        if (failure) *failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
        if (failure) *failure = QStringLiteral("poppler failed");
    }
    return {};
}

}  // namespace

}  // namespace ktimaging

extern "C" Q_DECL_EXPORT const ktimaging::KTPDFModuleFunctions *dupehound_pdf_functions_1() {
    static constexpr ktimaging::KTPDFModuleFunctions s_functions = {
        ktimaging::probe,
        ktimaging::renderFirstPage,
    };
    return &s_functions;
}
