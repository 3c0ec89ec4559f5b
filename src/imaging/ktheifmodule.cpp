// The HEIF module: every libheif call of the program (HEIF, HEIC and AVIF images and their
// metadata). It is built as a shared object of its own and linked with nothing of ours, only
// libheif and Qt, so that it holds no second copy of any state of the static libraries in the
// program that loads it; the header constants and inline limits it uses carry no state.
#include <memory>
#include <mutex>
#include <vector>

#include <QFile>

#include <libheif/heif.h>

#include "imaging/ktheifmodule_p.h"

namespace ktimaging {

namespace {

// The three deleters hold no state, so an owner is as small as a plain pointer, and unique_ptr
// does not call them for null.
struct ContextDeleter {
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HandleDeleter {
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
    void operator()(heif_image *image) const { heif_image_release(image); }
};
using Context = std::unique_ptr<heif_context, ContextDeleter>;
using Handle = std::unique_ptr<heif_image_handle, HandleDeleter>;
using Image = std::unique_ptr<heif_image, ImageDeleter>;

// The message pointer may be null, hence the fallback text.
QString errorText(const heif_error &error) {
    return error.message ? QString::fromUtf8(error.message) : QStringLiteral("libheif failed");
}

// Reads the file's boxes (no pixels yet). `data` must outlive the context: it is read in place.
Context openContext(const QString &path, const QByteArray &data, QString *failure) {
    // Threads that arrive during the first call wait here until heif_init has returned.
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });

    Context context(heif_context_alloc());
    if (!context) {
        if (failure) *failure = QStringLiteral("libheif is not available");
        return nullptr;
    }
    // Must be set before the read below, so that the limit is already in force when the boxes are
    // parsed.
    heif_context_set_maximum_image_size_limit(context.get(), int(kMaxPixelSide));
    // A non-empty path wins and data is then ignored. The encoded name is a temporary that lives
    // until the end of this whole expression, so its pointer stays valid during the read.
    const heif_error error =
        !path.isEmpty() ? heif_context_read_from_file(context.get(),
                                                      QFile::encodeName(path).constData(), nullptr)
                        : heif_context_read_from_memory_without_copy(
                              context.get(), data.constData(), size_t(data.size()), nullptr);
    if (error.code != heif_error_Ok) {
        if (failure) *failure = errorText(error);
        return nullptr;
    }
    return context;
}

// The raw handle is wrapped only on success; on an error the result is null and the reason is in
// failure.
Handle primaryHandle(heif_context *context, QString *failure) {
    heif_image_handle *handle = nullptr;
    const heif_error error = heif_context_get_primary_image_handle(context, &handle);
    if (error.code != heif_error_Ok) {
        if (failure) *failure = errorText(error);
        return nullptr;
    }
    return Handle(handle);
}

// Decodes one image (primary or thumbnail) to 8-bit RGB(A), upright unless
// `applyTransform` is false.
QImage decodeHandle(heif_image_handle *handle, bool applyTransform, qint64 fileBytes,
                    QString *failure) {
    const int width = heif_image_handle_get_width(handle);
    const int height = heif_image_handle_get_height(handle);
    // Checked on the size the handle reports, before libheif allocates any pixels.
    if (!isAcceptablePixelSize(width, height)) {
        if (failure) *failure = tooLargeReason(width, height);
        return {};
    }
    // libheif decodes at the stored size only: its YCbCr planes, its interleaved RGB and our copy
    // come to about 8 bytes a pixel, whatever size was asked for.
    if (!isWithinDecodeBudget(qint64(width) * height * 8, fileBytes)) {
        if (failure) *failure = beyondBudgetReason(width, height, fileBytes);
        return {};
    }
    const bool hasAlpha = heif_image_handle_has_alpha_channel(handle);
    heif_image *decoded = nullptr;
    std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options *)> options(
        heif_decoding_options_alloc(), heif_decoding_options_free);
    // libheif's switch has the opposite sense: 1 leaves out the rotation, mirroring and cropping
    // stored in the file.
    if (options) options->ignore_transformations = applyTransform ? 0 : 1;
    const heif_error error = heif_decode_image(
        handle, &decoded, heif_colorspace_RGB,
        hasAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    // Takes ownership before the error is looked at, so that the early returns below release the
    // image too.
    Image image(decoded);
    if (error.code != heif_error_Ok || !image) {
        if (failure) *failure = errorText(error);
        return {};
    }
    int stride = 0;
    const uint8_t *plane =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // The size is taken from the decoded plane, not from the handle, since the view below must
    // describe the memory that is really there.
    const int planeWidth = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int planeHeight = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!plane || planeWidth <= 0 || planeHeight <= 0) {
        if (failure) *failure = QStringLiteral("no pixels");
        return {};
    }
    // Only borrows the plane, so it must not outlive image. The stride is passed because rows may
    // be padded beyond width × 3 or width × 4 bytes.
    const QImage view(plane, planeWidth, planeHeight, stride,
                      hasAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    // The copy owns its pixels; the libheif image is released on return.
    return view.convertToFormat(hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// Reads the structure without decoding pixels. The status becomes Complete only once both the
// context and the primary handle are there; until then an early return carries the failure text.
Probe probe(const QString &path, const QByteArray &data) {
    Probe probe;
    Context context = openContext(path, data, &probe.failure);
    if (!context) return probe;  // InvalidData
    Handle handle = primaryHandle(context.get(), &probe.failure);
    if (!handle) return probe;
    probe.status = KTImageSourceStatus::Complete;
    // Never reports fewer than one image, as a primary image has been found by now.
    probe.count = std::max(1, heif_context_get_number_of_top_level_images(context.get()));
    probe.pixelSize = QSize(heif_image_handle_get_width(handle.get()),
                            heif_image_handle_get_height(handle.get()));
    return probe;
}

// Yields only a thumbnail stored in the file; without one it fails instead of scaling down the
// primary image.
QImage decodeThumbnail(const QString &path, const QByteArray &data, qint64 fileBytes,
                       QString *failure) {
    Context context = openContext(path, data, failure);
    if (!context) return {};
    Handle handle = primaryHandle(context.get(), failure);
    if (!handle) return {};
    const int count = heif_image_handle_get_number_of_thumbnails(handle.get());
    if (count <= 0) {
        if (failure) *failure = QStringLiteral("no stored thumbnail");
        return {};
    }
    // The count is known to be positive here, so front() below is valid.
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    heif_image_handle_get_list_of_thumbnail_IDs(handle.get(), ids.data(), count);
    heif_image_handle *thumbnail = nullptr;
    const heif_error error = heif_image_handle_get_thumbnail(handle.get(), ids.front(), &thumbnail);
    // Owns the handle before the check, so that it is released on either outcome.
    Handle thumbnailHandle(thumbnail);
    if (error.code != heif_error_Ok || !thumbnailHandle) {
        if (failure) *failure = errorText(error);
        return {};
    }
    // The size and budget checks apply to the thumbnail's own dimensions, not to those of the
    // primary image.
    return decodeHandle(thumbnailHandle.get(), true, fileBytes, failure);
}

// The context and the handle are locals that outlive the decode, and the returned image holds its
// own copy of the pixels.
QImage decodePrimary(const QString &path, const QByteArray &data, bool applyTransform,
                     qint64 fileBytes, QString *failure) {
    Context context = openContext(path, data, failure);
    if (!context) return {};
    Handle handle = primaryHandle(context.get(), failure);
    if (!handle) return {};
    return decodeHandle(handle.get(), applyTransform, fileBytes, failure);
}

// The first metadata block of `type` (and, when given, content type) of the image.
QByteArray metadataBlock(heif_image_handle *handle, const char *type, const char *contentType) {
    const int count = heif_image_handle_get_number_of_metadata_blocks(handle, type);
    if (count <= 0) return {};
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids.data(), count);
    for (const heif_item_id id : ids) {
        // The type alone is enough for Exif; "mime" blocks can hold other things than XMP, so
        // those are told apart by content type.
        if (contentType) {
            const char *content = heif_image_handle_get_metadata_content_type(handle, id);
            if (!content || qstrcmp(content, contentType) != 0) continue;
        }
        const size_t size = heif_image_handle_get_metadata_size(handle, id);
        // Bounds the allocation at 64 MiB, that size included. An empty or oversized block is
        // skipped and the search goes on with the next.
        if (size == 0 || size > size_t(64 * 1024 * 1024)) continue;
        QByteArray block(qsizetype(size), Qt::Uninitialized);
        // The buffer starts uninitialised, so a failed read must drop it.
        if (heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok)
            continue;
        return block;
    }
    return {};
}

// Gives nothing when the file or its primary image cannot be read; a missing Exif, XMP or colour
// profile only leaves its field empty.
std::optional<KTHEIFMetadata> readMetadata(const QString &path) {
    Context context(heif_context_alloc());
    if (!context) return std::nullopt;
    const QByteArray nativePath = QFile::encodeName(path);
    if (heif_context_read_from_file(context.get(), nativePath.constData(), nullptr).code !=
        heif_error_Ok)
        return std::nullopt;
    heif_image_handle *rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return std::nullopt;
    Handle handle(rawHandle);

    KTHEIFMetadata metadata;
    metadata.pixelSize = QSize(heif_image_handle_get_width(handle.get()),
                               heif_image_handle_get_height(handle.get()));
    // libheif answers -1 when it cannot tell the depth, which becomes 0 for unknown.
    metadata.depth = qMax(0, heif_image_handle_get_luma_bits_per_pixel(handle.get()));
    metadata.hasAlpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;

    // The Exif block starts with the offset of the TIFF header behind a 4-byte field.
    const QByteArray exif = metadataBlock(handle.get(), "Exif", nullptr);
    // With more than 4 bytes the offset field can be read and size − 4 below stays positive.
    if (exif.size() > 4) {
        // The offset is big-endian and counts from the end of the field itself. Bytes 00 00 00 06
        // give 6, so the TIFF structure starts at byte 10 of the block.
        const quint32 offset = quint32(uchar(exif[0])) << 24 | quint32(uchar(exif[1])) << 16 |
                               quint32(uchar(exif[2])) << 8 | uchar(exif[3]);
        // An offset outside the block leaves exif empty. In a block of 20 bytes, 15 is the largest
        // accepted and yields the last byte alone.
        if (offset < quint32(exif.size() - 4)) metadata.exif = exif.mid(4 + qsizetype(offset));
    }
    metadata.xmp = metadataBlock(handle.get(), "mime", "application/rdf+xml");

    const size_t profileSize = heif_image_handle_get_raw_color_profile_size(handle.get());
    // A size of 0 means there is no raw profile to fetch; here a profile of exactly 64 MiB is
    // already refused.
    if (profileSize > 0 && profileSize < size_t(64 * 1024 * 1024)) {
        QByteArray profile(qsizetype(profileSize), Qt::Uninitialized);
        // Stored only after a successful read, so that uninitialised bytes never reach the caller.
        if (heif_image_handle_get_raw_color_profile(handle.get(), profile.data()).code ==
            heif_error_Ok)
            metadata.iccProfile = profile;
    }
    return metadata;
}

}  // namespace

}  // namespace ktimaging

// C linkage keeps the symbol name unmangled, so that the loader can look it up as plain text; the
// name has to match the one the loader asks for.
extern "C" Q_DECL_EXPORT const ktimaging::KTHEIFModuleFunctions *dupehound_heif_functions_1() {
    // The entries are matched to the struct's fields by position, so their order must follow its
    // declaration. Static storage keeps the returned pointer valid for as long as the module stays
    // loaded.
    static constexpr ktimaging::KTHEIFModuleFunctions s_functions = {
        ktimaging::probe,
        ktimaging::decodePrimary,
        ktimaging::decodeThumbnail,
        ktimaging::readMetadata,
    };
    return &s_functions;
}
