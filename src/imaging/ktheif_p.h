#pragma once

#include <memory>

#include <libheif/heif.h>

// Owners of libheif's objects, shared by the HEIF decoder and the HEIF metadata reader.
namespace ktimaging {

struct HEIFContextDeleter {
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HEIFHandleDeleter {
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct HEIFImageDeleter {
    void operator()(heif_image *image) const { heif_image_release(image); }
};
using HEIFContext = std::unique_ptr<heif_context, HEIFContextDeleter>;
using HEIFHandle = std::unique_ptr<heif_image_handle, HEIFHandleDeleter>;
using HEIFImage = std::unique_ptr<heif_image, HEIFImageDeleter>;

}  // namespace ktimaging
