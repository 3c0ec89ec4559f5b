#pragma once

// What the HEIF module, the shared object that holds every libheif call, offers to the imaging
// code that loads it. libheif pulls in its HEVC and AV1 codecs, whose loading and static
// initialisers would cost every process start-up time though most never see a HEIF file; so
// nothing links libheif, and the first HEIF file handled loads the module (ktheifloader_p.h).
//
// Both sides are built together by the same compiler against the same Qt, so the functions take
// and give Qt types. A file is read from `path`, or from `data` when `path` is empty. The module
// checks nothing about the path: its callers pass only regular files, since libheif opens by
// path and a FIFO or a device would block it.

#include <optional>

#include <QByteArray>
#include <QImage>
#include <QString>

#include "imaging/ktheifmetadata_p.h"
#include "imaging/ktimagedecoders_p.h"

namespace ktimaging {

struct KTHEIFModuleFunctions {
    // The number of top-level images and the primary image's size.
    Probe (*probe)(const QString &path, const QByteArray &data);
    // The primary image, upright unless `applyTransform` is false; null, with the reason in
    // `*failure` (when given), when it cannot be decoded. `fileBytes` bounds what the decode may
    // allocate (isWithinDecodeBudget).
    QImage (*decodePrimary)(const QString &path, const QByteArray &data, bool applyTransform,
                            qint64 fileBytes, QString *failure);
    // The first thumbnail stored for the primary image, upright; as decodePrimary otherwise.
    QImage (*decodeThumbnail)(const QString &path, const QByteArray &data, qint64 fileBytes,
                              QString *failure);
    // The metadata blocks of the file at `path`; nothing when libheif cannot read it.
    std::optional<KTHEIFMetadata> (*readMetadata)(const QString &path);
};

// The module's one exported symbol: a function that answers its table. The number changes with
// the table, so that a module left over from an older build beside a copied program is refused
// instead of being called through the wrong table.
inline constexpr char kHEIFModuleEntryPoint[] = "dupehound_heif_functions_1";
using KTHEIFModuleEntryPoint = const KTHEIFModuleFunctions *(*)();

}  // namespace ktimaging
