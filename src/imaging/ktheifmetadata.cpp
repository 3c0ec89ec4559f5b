#include "imaging/ktheifmetadata_p.h"

#include <memory>
#include <vector>

#include <QFile>

#include <libheif/heif.h>

#include "imaging/ktheif_p.h"
#include "imaging/ktregularfile.h"

namespace ktimaging {

namespace {

// The first metadata block of `type` (and, when given, content type) of the image.
QByteArray metadataBlock(heif_image_handle *handle, const char *type, const char *contentType) {
    const int count = heif_image_handle_get_number_of_metadata_blocks(handle, type);
    if (count <= 0) return {};
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids.data(), count);
    for (const heif_item_id id : ids) {
        if (contentType) {
            const char *content = heif_image_handle_get_metadata_content_type(handle, id);
            if (!content || qstrcmp(content, contentType) != 0) continue;
        }
        const size_t size = heif_image_handle_get_metadata_size(handle, id);
        if (size == 0 || size > size_t(64 * 1024 * 1024)) continue;
        QByteArray block(qsizetype(size), Qt::Uninitialized);
        if (heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok)
            continue;
        return block;
    }
    return {};
}

}  // namespace

std::optional<KTHEIFMetadata> readHEIFMetadata(const QString &path) {
    // libheif opens by path; a FIFO or a device would block it or feed it for ever.
    if (!isRegularFile(path)) return std::nullopt;
    HEIFContext context(heif_context_alloc());
    if (!context) return std::nullopt;
    const QByteArray nativePath = QFile::encodeName(path);
    if (heif_context_read_from_file(context.get(), nativePath.constData(), nullptr).code !=
        heif_error_Ok)
        return std::nullopt;
    heif_image_handle *rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return std::nullopt;
    HEIFHandle handle(rawHandle);

    KTHEIFMetadata metadata;
    metadata.pixelSize = QSize(heif_image_handle_get_width(handle.get()),
                               heif_image_handle_get_height(handle.get()));
    metadata.depth = qMax(0, heif_image_handle_get_luma_bits_per_pixel(handle.get()));
    metadata.hasAlpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;

    // The Exif block starts with the offset of the TIFF header behind a 4-byte field.
    const QByteArray exif = metadataBlock(handle.get(), "Exif", nullptr);
    if (exif.size() > 4) {
        const quint32 offset = quint32(uchar(exif[0])) << 24 | quint32(uchar(exif[1])) << 16 |
                               quint32(uchar(exif[2])) << 8 | uchar(exif[3]);
        if (offset < quint32(exif.size() - 4)) metadata.exif = exif.mid(4 + qsizetype(offset));
    }
    metadata.xmp = metadataBlock(handle.get(), "mime", "application/rdf+xml");

    const size_t profileSize = heif_image_handle_get_raw_color_profile_size(handle.get());
    if (profileSize > 0 && profileSize < size_t(64 * 1024 * 1024)) {
        QByteArray profile(qsizetype(profileSize), Qt::Uninitialized);
        if (heif_image_handle_get_raw_color_profile(handle.get(), profile.data()).code ==
            heif_error_Ok)
            metadata.iccProfile = profile;
    }
    return metadata;
}

}  // namespace ktimaging
