// The structure of a DNG file as exiv2 reads it, and the setup and logging the glue shares.
#include <cmath>

#include <QFile>

#include <libraw/libraw.h>
#include <exiv2/exiv2.hpp>

#include "foundation/ktregularfile.h"
#include "imaging/ktrawimage_p.h"
#include "platform/ktlogging.h"

namespace ktrawimage {

namespace {

// exiv2's groups for the IFDs of a TIFF-based file, in file order.
const char *const kIfdGroups[] = {"Image",     "SubImage1", "SubImage2", "SubImage3", "SubImage4",
                                  "SubImage5", "SubImage6", "SubImage7", "SubImage8", "SubImage9",
                                  "Thumbnail", "Image2",    "Image3"};

// A tag that is present but holds no values counts as missing, so callers may read value 0 of a
// non-null result. The pointer refers into `exif` and must not outlive it.
const Exiv2::Exifdatum *find(const Exiv2::ExifData &exif, const std::string &key) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() || it->count() == 0 ? nullptr : &*it;
}

// A zero denominator yields 0.0 instead of a division by zero. The caller makes sure that value
// `n` exists.
double rationalAt(const Exiv2::Exifdatum &datum, long n) {
    const Exiv2::Rational r = datum.toRational(n);
    return r.second == 0 ? 0.0 : static_cast<double>(r.first) / r.second;
}

}  // namespace

// The limit is applied before the cast, because converting a double beyond the 32-bit range is
// undefined. Fractions are cut off: a crop of 6000.5 by 4000 gives 6000.
std::uint32_t Ifd::longerSide() const {
    const double side = std::max(defaultCropWidth, defaultCropHeight);
    return side <= 0 ? 0 : static_cast<std::uint32_t>(std::min(side, 4294967295.0));
}

// Probes each group by its size tags and keeps those that have both, so an index into `ifds` is
// not an index into kIfdGroups.
DNGStructure readDNGStructure(const Exiv2::ExifData &exif) {
    DNGStructure structure;
    for (const char *group : kIfdGroups) {
        const std::string prefix = std::string("Exif.") + group + ".";
        const Exiv2::Exifdatum *width = find(exif, prefix + "ImageWidth");
        const Exiv2::Exifdatum *height = find(exif, prefix + "ImageLength");
        if (!width || !height) continue;

        Ifd ifd;
        ifd.group = group;
        ifd.width = static_cast<std::uint32_t>(width->toLong());
        ifd.height = static_cast<std::uint32_t>(height->toLong());
        if (const Exiv2::Exifdatum *type = find(exif, prefix + "NewSubfileType")) {
            ifd.newSubfileType = type->toLong();
        }
        // The full size stands in unless a crop with two values replaces it below.
        ifd.defaultCropWidth = ifd.width;
        ifd.defaultCropHeight = ifd.height;
        const Exiv2::Exifdatum *crop = find(exif, prefix + "DefaultCropSize");
        if (crop && crop->count() >= 2) {
            // DefaultCropSize is SHORT, LONG or RATIONAL.
            const bool rational = crop->typeId() == Exiv2::unsignedRational;
            ifd.defaultCropWidth = rational ? rationalAt(*crop, 0) : crop->toLong(0);
            ifd.defaultCropHeight = rational ? rationalAt(*crop, 1) : crop->toLong(1);
        }
        if (ifd.newSubfileType == 0 && !structure.mainIfd) {
            // Taken before the push_back, the size is the index this IFD is about to get: 2 when
            // two are already stored.
            structure.mainIfd = structure.ifds.size();
        }
        structure.ifds.push_back(ifd);
    }
    return structure;
}

// The result is opened but not unpacked. Null covers a refused path, a LibRaw failure and a raw
// that is not DNG; only the LibRaw failure is logged here.
std::unique_ptr<LibRaw> openDNG(const QString &path) {
    // LibRaw opens by path; a FIFO or a device would block it or feed it for ever.
    if (!ktfoundation::isRegularFile(path)) return nullptr;
    auto raw = std::make_unique<LibRaw>();
    const int status = raw->open_file(QFile::encodeName(path).constData());
    if (status != LIBRAW_SUCCESS) {
        logKitError(status);
        return nullptr;
    }
    // LibRaw also opens other raw formats, and leaves this field zero for them.
    if (raw->imgdata.idata.dng_version == 0) return nullptr;
    return raw;
}

void logKitError(int code) { qCWarning(lcImaging, "Exception: %d", code); }

void logUnknownException() { qCWarning(lcImaging, "Unknown exception handled"); }

}  // namespace ktrawimage
