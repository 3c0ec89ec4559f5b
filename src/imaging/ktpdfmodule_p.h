#pragma once

// What the PDF module, the shared object that holds every poppler call, offers to the imaging
// code that loads it. poppler pulls in a dozen libraries (NSS, NSPR, OpenJPEG, libtiff, …) whose
// loading would cost every process start-up time though most never see a PDF; so nothing links
// poppler, and the first PDF handled loads the module (ktpdfloader_p.h).
//
// Both sides are built together by the same compiler against the same Qt, so the functions take
// and give Qt types. A document is read from `path`, or from `data` when `path` is empty. The
// module checks nothing about the path: its callers pass only regular files, since poppler opens
// by path and a FIFO or a device would block it.

#include <QByteArray>
#include <QImage>
#include <QString>

#include "imaging/ktimagedecoders_p.h"

namespace ktimaging {

struct KTPDFModuleFunctions {
    // The number of pages and the first page's size in points.
    Probe (*probe)(const QString &path, const QByteArray &data);
    // The first page rendered so that its longer side is `maxPixelSize` (72 dpi for 0); null,
    // with the reason in `*failure` (when given), when it cannot be rendered.
    QImage (*renderFirstPage)(const QString &path, const QByteArray &data, quint32 maxPixelSize,
                              QString *failure);
};

// The module's one exported symbol: a function that answers its table. The number changes with
// the table, so that a module left over from an older build beside a copied program is refused
// instead of being called through the wrong table.
inline constexpr char kPDFModuleEntryPoint[] = "dupehound_pdf_functions_1";
using KTPDFModuleEntryPoint = const KTPDFModuleFunctions *(*)();

}  // namespace ktimaging
