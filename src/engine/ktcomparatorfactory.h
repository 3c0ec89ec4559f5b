#pragma once

#include <QtCore/qobjectdefs.h>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class KTComparator;

// The namespace gives the values their names in logs; code names the types KTComparatorType and
// KTImageSizeCondition.
namespace KTComparatorKinds {
Q_NAMESPACE

// What a comparator looks for. Stored with results and read by the views.
enum class ComparatorType {
    Duplicates = 0,
    SimilarBitmap = 1,
    SimilarHistogram = 2,
    SeriesByCaptureDate = 3
};
Q_ENUM_NS(ComparatorType)

// Which images may be compared with each other, as the compare settings store it.
enum class ImageSizeCondition { AnySize = 0, EqualSize = 1, EqualAspectRatio = 2 };
Q_ENUM_NS(ImageSizeCondition)

}  // namespace KTComparatorKinds

using KTComparatorType = KTComparatorKinds::ComparatorType;
using KTImageSizeCondition = KTComparatorKinds::ImageSizeCondition;

// What a new comparator is set up with, read from the compare settings and the request's user
// defaults when a request first asks for its comparator (KTCompareRequest::comparatorSetup). It
// is the only way settings reach a comparator or its hash generators. A plain value.
struct KTComparatorSetup {
    // Which comparator to make.
    KTComparatorType comparatorType = KTComparatorType::Duplicates;
    // Edge in pixels of the bitmap a hash is made from (similar photos only).
    quint64 bitmapSize = 0;
    // Blur kernel edge, 2 × radius + 1 (similar photos only).
    quint64 blurSize = 0;
    // Hash from a grey bitmap instead of a colour one (similar photos only).
    bool grayscaleMode = false;
    // 1: equalise the bitmap before hashing; 0: leave it (bitmap method only).
    int preprocessingMode = 0;
    // Low bits dropped per channel value (histogram method only).
    quint64 truncateBits = 0;
    // A value outside the enumeration (read from the settings) makes no comparator.
    KTImageSizeCondition imageSizeCondition = KTImageSizeCondition::AnySize;
    // Compare only items of one file type.
    bool compareSameFormatOnly = false;
    // Compare only items of one base name.
    bool compareSameNameOnly = false;
    // Seconds; the time chains similar photos are cut into. Negative: no time condition.
    double timeInterval = -1.0;
    // Thumbnails prefer the ones stored inside the image files (similar photos only).
    bool shouldCreateFastThumbnails = false;
    // The folder of the thumbnail cache (KTThumbnailCache); empty: no cache (similar photos
    // only).
    QString thumbnailCacheDirectoryPath;

    bool operator==(const KTComparatorSetup &) const = default;
};

// The one way comparators are made: a table of makers, one per comparator type. Every kind of the
// engine is installed from the start (KTDuplicateComparator, KTBitmapComparator,
// KTHistogramComparator, KTDateComparator); each makes a new comparator of its kind and applies
// the setup, or makes none for an image-size condition outside 0-2 (which would drop every
// photo). A type without a maker makes no comparator, and the compare manager refuses a request
// that asks for one.
//
// Threads: any thread; locks internally. A maker runs outside the table's lock.
class KTComparatorFactory {
public:
    // Makes a comparator of the setup's type and applies the setup to it, or answers null.
    using Maker = std::function<std::shared_ptr<KTComparator>(const KTComparatorSetup &)>;

    static bool hasMaker(KTComparatorType comparatorType);

    // A new comparator for `setup`, or null when no maker is installed for its type or the maker
    // refuses the setup.
    static std::shared_ptr<KTComparator> makeComparator(const KTComparatorSetup &setup);

    // ---- Test hooks --------------------------------------------------------------------------

    // Installs `maker` for `comparatorType`, replacing the one there; an empty maker removes it.
    // Answers the maker that was installed before (possibly empty), so a test can restore it.
    static Maker registerMakerForTesting(KTComparatorType comparatorType, Maker maker);
};
