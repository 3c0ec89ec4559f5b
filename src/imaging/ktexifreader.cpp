/*
 * Reads a picture's orientation and its embedded previews through exiv2, from memory, an already
 * open file or a path. open() parses the metadata once and keeps the exiv2 objects in Private;
 * previewData() uses them later to extract one preview on request. The published previews are
 * sorted by size while exiv2's property list keeps its own order, and `Preview::index` links the
 * two. Exceptions while reading or extracting become a null reader or empty bytes, with a debug
 * log line.
 */
#include "imaging/ktexifreader_p.h"

#include <algorithm>
#include <exception>
#include <mutex>

#include <QFile>

#include <exiv2/exiv2.hpp>

#include "foundation/ktregularfile.h"
#include "imaging/ktexiv2_p.h"
#include "imaging/ktimagesource.h"
#include "imaging/ktimagesourceio_p.h"
#include "platform/ktlogging.h"

// The order of members matters: the preview manager refers to the image, and destruction in
// reverse order removes it first.
struct KTExifReader::Private {
    Exiv2::Image::AutoPtr image;
    std::unique_ptr<Exiv2::PreviewManager> previewManager;
    Exiv2::PreviewPropertiesList properties;
};

KTExifReader::KTExifReader(std::unique_ptr<Private> d) : d(std::move(d)) {}

KTExifReader::~KTExifReader() = default;

std::unique_ptr<KTExifReader> KTExifReader::open(const KTImageSource &source) {
    ktimaging::initializeExiv2();
    try {
        auto d = std::make_unique<Private>();
        if (source.isInMemory()) {
            // exiv2 reads this buffer in place, without a copy, so the bytes must stay alive as
            // long as the reader is used.
            d->image = Exiv2::ImageFactory::open(
                reinterpret_cast<const Exiv2::byte *>(source.data().constData()),
                long(source.data().size()));
        } else if (!source.headerBytes().isEmpty()) {
            // A JPEG file the source has open, its header already read: no second open.
            d->image =
                Exiv2::ImageFactory::open(Exiv2::BasicIo::AutoPtr(new KTImageSourceIo(source)));
        } else if (ktfoundation::isRegularFile(source.path())) {
            // exiv2 opens by path; a FIFO there would block its open for ever.
            d->image = Exiv2::ImageFactory::open(QFile::encodeName(source.path()).toStdString(),
                                                 /*useCurl=*/false);
        }
        // Still null when the path is not a regular file.
        if (!d->image.get()) return nullptr;
        // Has to run before the Exif data and the preview manager are used, since both rely on
        // what it loads.
        d->image->readMetadata();

        // 1 means upright and stands whenever the tag is absent, empty or outside 1 to 8, such as
        // 0 or 9.
        int orientation = 1;
        const Exiv2::ExifData &exif = d->image->exifData();
        // The image's own tag first; exiv2's search of the maker notes only when it is absent.
        auto orientationIt = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (orientationIt == exif.end()) orientationIt = Exiv2::orientation(exif);
        if (orientationIt != exif.end() && orientationIt->count() > 0) {
            const long value = orientationIt->toLong();
            if (value >= 1 && value <= 8) orientation = int(value);
        }

        d->previewManager = std::make_unique<Exiv2::PreviewManager>(*d->image);
        d->properties = d->previewManager->getPreviewProperties();
        QList<Preview> previews;
        for (size_t i = 0; i < d->properties.size(); ++i) {
            const Exiv2::PreviewProperties &p = d->properties[i];
            Preview preview;
            // Taken before the sort below, so it stays the position in `properties` wherever the
            // preview ends up.
            preview.index = int(i);
            if (p.width_ > 0 && p.height_ > 0)
                preview.pixelSize = QSize(int(p.width_), int(p.height_));
            preview.mimeType = QString::fromStdString(p.mimeType_);
            preview.byteCount = p.size_;
            previews.append(preview);
        }
        // Smallest area first, then fewest bytes; full ties keep exiv2's order. The product is
        // 64-bit because 60000 x 40000 is 2,400,000,000, more than an int holds.
        std::stable_sort(previews.begin(), previews.end(), [](const Preview &a, const Preview &b) {
            const qint64 areaA = qint64(a.pixelSize.width()) * a.pixelSize.height();
            const qint64 areaB = qint64(b.pixelSize.width()) * b.pixelSize.height();
            return areaA != areaB ? areaA < areaB : a.byteCount < b.byteCount;
        });

        std::unique_ptr<KTExifReader> reader(new KTExifReader(std::move(d)));
        reader->m_orientation = orientation;
        reader->m_previews = std::move(previews);
        return reader;
    } catch (const std::exception &e) {
        qCDebug(lcImaging) << "exiv2 cannot read" << source.path() << e.what();
    } catch (...) {
        qCDebug(lcImaging) << "exiv2 cannot read" << source.path();
    }
    return nullptr;
}

QByteArray KTExifReader::previewData(const Preview &preview) const {
    // Checks the range only: a Preview from another reader with a valid index would select this
    // reader's own entry.
    if (preview.index < 0 || size_t(preview.index) >= d->properties.size()) return {};
    try {
        const Exiv2::PreviewImage image =
            d->previewManager->getPreviewImage(d->properties[size_t(preview.index)]);
        // Copies the bytes, because `image` owns its buffer and is destroyed on return.
        return QByteArray(reinterpret_cast<const char *>(image.pData()), qsizetype(image.size()));
    } catch (const std::exception &e) {
        qCDebug(lcImaging) << "exiv2 cannot extract a preview" << e.what();
    } catch (...) {
        qCDebug(lcImaging) << "exiv2 cannot extract a preview";
    }
    return {};
}
