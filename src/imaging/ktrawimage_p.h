#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

// Internals of the DNG glue shared by imaging/ktrawimage.cpp (thumbnails) and
// imaging/ktrawproperties.cpp (the property dictionary). The file's structure and metadata come
// from exiv2; LibRaw judges the file and renders the raw data. Nothing here is kept between
// calls: every call builds its own objects, so any thread may call at once.

class LibRaw;
namespace Exiv2 {
class ExifData;
}

namespace ktrawimage {

// One image file directory of the DNG, as exiv2 groups its tags.
struct Ifd {
    std::string group;            // exiv2 group: "Image" (IFD 0), "SubImage1", …
    long newSubfileType = -1;     // -1 when the tag is absent
    std::uint32_t width = 0;      // ImageWidth
    std::uint32_t height = 0;     // ImageLength
    double defaultCropWidth = 0;  // DefaultCropSize, else the image size
    double defaultCropHeight = 0;

    // The longer side of the default crop, truncated to whole pixels.
    std::uint32_t longerSide() const;
};

// The IFDs of a DNG in file order: IFD 0, its sub-IFDs, then the chained IFDs.
struct DNGStructure {
    std::vector<Ifd> ifds;
    std::optional<std::size_t> mainIfd;  // the first full-resolution image (NewSubfileType 0)

    const Ifd *main() const { return mainIfd ? &ifds[*mainIfd] : nullptr; }
};

DNGStructure readDNGStructure(const Exiv2::ExifData &exif);

// LibRaw opened on `path` when it accepts the file as a DNG, else null. Reads metadata only;
// logs one line when the file cannot be parsed at all.
std::unique_ptr<LibRaw> openDNG(const QString &path);

// The system log lines for failures of the kits: a kit's error code, or anything else.
void logKitError(int code);
void logUnknownException();

}  // namespace ktrawimage
