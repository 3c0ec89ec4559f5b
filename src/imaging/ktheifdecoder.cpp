// HEIF, HEIC and AVIF images with libheif.
#include <memory>
#include <mutex>
#include <vector>

#include <QFile>

#include <libheif/heif.h>

#include "imaging/ktheif_p.h"
#include "imaging/ktimagedecoders_p.h"
#include "imaging/ktregularfile.h"

namespace ktimaging {
namespace {

using Context = HEIFContext;
using Handle = HEIFHandle;
using Image = HEIFImage;

QString errorText(const heif_error &error) {
    return error.message ? QString::fromUtf8(error.message) : QStringLiteral("libheif failed");
}

// Reads the file's boxes (no pixels yet). The source must outlive the context: bytes in memory
// are read in place.
Context openContext(const KTImageSource &source, QString *failure) {
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });

    Context context(heif_context_alloc());
    if (!context) {
        if (failure) *failure = QStringLiteral("libheif is not available");
        return nullptr;
    }
    heif_context_set_maximum_image_size_limit(context.get(), int(kMaxPixelSide));
    // libheif opens by path; the file may have been swapped for a FIFO since the source was made.
    if (!source.isInMemory() && !isRegularFile(source.path())) {
        if (failure) *failure = QStringLiteral("not a regular file");
        return nullptr;
    }
    const heif_error error =
        !source.isInMemory()
            ? heif_context_read_from_file(context.get(),
                                          QFile::encodeName(source.path()).constData(), nullptr)
            : heif_context_read_from_memory_without_copy(context.get(), source.data().constData(),
                                                         size_t(source.data().size()), nullptr);
    if (error.code != heif_error_Ok) {
        if (failure) *failure = errorText(error);
        return nullptr;
    }
    return context;
}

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
    if (options) options->ignore_transformations = applyTransform ? 0 : 1;
    const heif_error error = heif_decode_image(
        handle, &decoded, heif_colorspace_RGB,
        hasAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    Image image(decoded);
    if (error.code != heif_error_Ok || !image) {
        if (failure) *failure = errorText(error);
        return {};
    }
    int stride = 0;
    const uint8_t *plane =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int planeWidth = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int planeHeight = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!plane || planeWidth <= 0 || planeHeight <= 0) {
        if (failure) *failure = QStringLiteral("no pixels");
        return {};
    }
    const QImage view(plane, planeWidth, planeHeight, stride,
                      hasAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    // The copy owns its pixels; the libheif image is released on return.
    return view.convertToFormat(hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

}  // namespace

bool heifCanDecodeAV1() { return heif_have_decoder_for_format(heif_compression_AV1) != 0; }

Probe probeHEIF(const KTImageSource &source) {
    Probe probe;
    Context context = openContext(source, &probe.failure);
    if (!context) return probe;  // InvalidData
    Handle handle = primaryHandle(context.get(), &probe.failure);
    if (!handle) return probe;
    probe.status = KTImageSourceStatus::Complete;
    probe.count = std::max(1, heif_context_get_number_of_top_level_images(context.get()));
    probe.pixelSize = QSize(heif_image_handle_get_width(handle.get()),
                            heif_image_handle_get_height(handle.get()));
    return probe;
}

QImage decodeHEIFThumbnail(const KTImageSource &source, QString *failure) {
    Context context = openContext(source, failure);
    if (!context) return {};
    Handle handle = primaryHandle(context.get(), failure);
    if (!handle) return {};
    const int count = heif_image_handle_get_number_of_thumbnails(handle.get());
    if (count <= 0) {
        if (failure) *failure = QStringLiteral("no stored thumbnail");
        return {};
    }
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    heif_image_handle_get_list_of_thumbnail_IDs(handle.get(), ids.data(), count);
    heif_image_handle *thumbnail = nullptr;
    const heif_error error = heif_image_handle_get_thumbnail(handle.get(), ids.front(), &thumbnail);
    Handle thumbnailHandle(thumbnail);
    if (error.code != heif_error_Ok || !thumbnailHandle) {
        if (failure) *failure = errorText(error);
        return {};
    }
    return decodeHandle(thumbnailHandle.get(), true, source.byteCount(), failure);
}

QImage decodeHEIF(const KTImageSource &source, bool applyTransform, QString *failure) {
    Context context = openContext(source, failure);
    if (!context) return {};
    Handle handle = primaryHandle(context.get(), failure);
    if (!handle) return {};
    return decodeHandle(handle.get(), applyTransform, source.byteCount(), failure);
}

}  // namespace ktimaging
