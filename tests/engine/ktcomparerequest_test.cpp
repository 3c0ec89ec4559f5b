/*
 * Checks how a compare request turns user settings into a comparator setup, result parameters and
 * a comparator. The tests build a settings object and a request over one temporary defaults store,
 * change settings or defaults, then ask the request again. Setup, result parameters and sort order
 * are worked out anew at each call, so one request can serve a whole table of cases. The
 * comparator is made once and kept, so tests that need a different one make a new request. Where a
 * test replaces a maker, a scope guard puts the shared maker table back afterwards.
 */
#include "engine/ktcomparerequest.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include "engine/ktcomparator.h"
#include "engine/ktcomparesettings.h"
#include "engine/ktrequestgroup.h"
#include "imaging/ktthumbnailcache.h"
#include "platform/ktuserdefaults.h"

namespace {

using CompareKind = KTCompareSettings::CompareKind;
using CompareMethod = KTCompareSettings::CompareMethod;

// User defaults in a temporary file, with the compare settings' and the result order's
// defaults registered as at launch.
struct Defaults {
    // Must stay declared before `defaults`: members are built in this order, and the file path
    // needs the folder. Destruction runs in reverse, so the store goes before its folder is
    // removed.
    QTemporaryDir dir;
    KTUserDefaults defaults{QDir(dir.path()).filePath(QStringLiteral("defaults.conf"))};

    // The numbers registered here are what the result order test reads back before it changes
    // anything: 1 is sorting by date, 100 is ascending.
    Defaults() {
        QVariantMap registered = KTCompareSettings::userDefaultsDictionary();
        registered.insert(QLatin1String(kKTResultsSortKindKey), 1);
        registered.insert(QLatin1String(kKTResultsSortDirectionKey), 100);
        registered.insert(QLatin1String(kKTCombineGroupsWithSimilarPhotosKey), true);
        defaults.registerDefaults(registered);
    }

    // Shared, so a test can go on changing the settings after handing them to a request and see
    // what the request makes of them.
    std::shared_ptr<KTCompareSettings> settings() {
        return std::make_shared<KTCompareSettings>(defaults);
    }
    // The item group is empty because these tests ask only about settings, not items. The request
    // is given a pointer to `defaults` and reads it at later calls, so this object has to outlive
    // the request; the tests declare it first.
    std::shared_ptr<KTCompareRequest> request(std::shared_ptr<KTCompareSettings> settings) {
        return std::make_shared<KTCompareRequest>(std::move(settings),
                                                  KTRequestGroup::groupWithItems({}), &defaults);
    }
};

// A stand-in comparator for the maker table: the engine only passes the pointer along, so any
// distinct non-null pointer will do. The aliasing constructor keeps `token` alive with it.
std::shared_ptr<KTComparator> fakeComparator() {
    // Each call allocates its own token, so two comparators alive at once have different
    // addresses. That is what lets a pointer comparison reveal a second creation.
    auto token = std::make_shared<int>(0);
    return std::shared_ptr<KTComparator>(token, reinterpret_cast<KTComparator *>(token.get()));
}

// Installs a maker for the duration of a test and restores the table afterwards.
class ScopedMaker {
public:
    // Registering returns the maker that was there before, which is kept for the destructor. An
    // empty maker is allowed and leaves the type without a comparator.
    ScopedMaker(KTComparatorType type, KTComparatorFactory::Maker maker)
        : m_type(type),
          m_previous(KTComparatorFactory::registerMakerForTesting(type, std::move(maker))) {}
    // Guards for the same type may be nested: they are destroyed in reverse order, so each puts
    // back what it found.
    ~ScopedMaker() { KTComparatorFactory::registerMakerForTesting(m_type, m_previous); }

private:
    KTComparatorType m_type;
    KTComparatorFactory::Maker m_previous;
};

}  // namespace

TEST(KTCompareRequest, ComparatorSetupFollowsTheSettings) {
    // Similar photos and series get different values for the options they share, such as the size
    // condition, so a setup that reads the other kind's setting fails the comparison.
    Defaults d;
    auto settings = d.settings();
    settings->setDuplicateOnlyTheSameName(true);
    settings->setSimilarOnlyTheSameFormat(true);
    settings->setSimilarImageSizeCondition(KTImageSizeCondition::EqualSize);
    settings->setSimilarTimeInterval(-1);
    settings->setSimilarBitmapBitmapSize(32);
    settings->setSimilarBitmapBlurRadius(0);
    settings->setSimilarBitmapIsGrayscaleMode(true);
    settings->setSimilarHistogramBitmapSize(64);
    settings->setSimilarHistogramBlurRadius(3);
    settings->setSimilarHistogramTruncateBits(6);
    settings->setCaptureDateTimeInterval(90);
    settings->setCaptureDateImageSizeCondition(KTImageSizeCondition::EqualAspectRatio);
    settings->setCaptureDateOnlyTheSameName(true);

    struct Case {
        CompareKind kind;
        CompareMethod method;
        // No value means that the settings describe no comparator at all.
        std::optional<KTComparatorSetup> expected;
    };
    KTComparatorSetup duplicates;
    duplicates.comparatorType = KTComparatorType::Duplicates;
    duplicates.compareSameNameOnly = true;
    duplicates.timeInterval = -1.0;

    KTComparatorSetup bitmap;
    bitmap.comparatorType = KTComparatorType::SimilarBitmap;
    bitmap.bitmapSize = 32;
    // The setting is a radius, the setup holds a full width of 2 * radius + 1: radius 0 gives 1
    // here, and radius 3 gives 7 for the histogram.
    bitmap.blurSize = 1;
    bitmap.grayscaleMode = true;
    bitmap.preprocessingMode = 1;  // align colours, on by default
    bitmap.compareSameFormatOnly = true;
    bitmap.imageSizeCondition = KTImageSizeCondition::EqualSize;
    bitmap.timeInterval = -1.0;
    // No DHCachePath: the default cache folder; DHUseFastBitmapGenerator is not registered.
    bitmap.thumbnailCacheDirectoryPath = KTThumbnailCache::defaultDirectoryPath();
    bitmap.shouldCreateFastThumbnails = false;

    // Starts as a copy because the format, size condition, time gap and thumbnail fields are
    // common to both similar photo methods; only what differs is set below.
    KTComparatorSetup histogram = bitmap;
    histogram.comparatorType = KTComparatorType::SimilarHistogram;
    histogram.bitmapSize = 64;
    histogram.blurSize = 7;
    // Grayscale and colour alignment belong to the bitmap method. Grayscale is on in the settings,
    // yet it must not leak into the histogram setup.
    histogram.grayscaleMode = false;
    histogram.preprocessingMode = 0;
    histogram.truncateBits = 6;

    KTComparatorSetup series;
    series.comparatorType = KTComparatorType::SeriesByCaptureDate;
    series.imageSizeCondition = KTImageSizeCondition::EqualAspectRatio;
    series.compareSameNameOnly = true;
    series.timeInterval = 90.0;

    // The method counts only for similar photos: 7 is no known method, but duplicates and series
    // still get their setup, while an unknown method for similar photos gives none.
    const Case cases[] = {
        {CompareKind::Duplicates, CompareMethod(7), duplicates},
        {CompareKind::SimilarPhotos, CompareMethod::Bitmap, bitmap},
        {CompareKind::SimilarPhotos, CompareMethod::Histogram, histogram},
        {CompareKind::SimilarPhotos, CompareMethod(2), std::nullopt},
        {CompareKind::SeriesOfShots, CompareMethod(7), series},
        {CompareKind(3), CompareMethod::Bitmap, std::nullopt},
        {CompareKind(-1), CompareMethod::Bitmap, std::nullopt},
    };
    const auto request = d.request(settings);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " method " << int(c.method));
        settings->setCompareToFindKind(c.kind);
        settings->setSimilarCompareMethod(c.method);
        EXPECT_EQ(request->comparatorSetup(), c.expected);
    }

    // An unknown size condition would drop every photo: no comparator for it.
    settings->setSimilarCompareMethod(CompareMethod::Bitmap);
    // Each kind is checked against its own condition. In the first round the similar photos are
    // tried while the capture date condition is still valid, so the missing setup comes from their
    // own setting.
    for (const int number : {-1, 3}) {
        SCOPED_TRACE(number);
        const auto condition = KTImageSizeCondition(number);
        settings->setCompareToFindKind(CompareKind::SimilarPhotos);
        settings->setSimilarImageSizeCondition(condition);
        EXPECT_EQ(request->comparatorSetup(), std::nullopt);
        settings->setCompareToFindKind(CompareKind::SeriesOfShots);
        settings->setCaptureDateImageSizeCondition(condition);
        EXPECT_EQ(request->comparatorSetup(), std::nullopt);
    }
}

// The thumbnail settings reach the comparators only through the setup, read from the user
// defaults the request was given; a relative cache folder is ignored.
TEST(KTCompareRequest, ThumbnailSettingsComeFromTheRequestsUserDefaults) {
    Defaults d;
    auto settings = d.settings();
    const auto request = d.request(settings);
    // Set after the request was made, which works because the request looks the flag up when the
    // setup is asked for.
    d.defaults.setBool(kKTUseFastBitmapGeneratorKey, true);
    struct Case {
        const char *name;
        QString cachePath;
        QString folder;
    };
    // An absolute path is cleaned before the subfolder is added: "/C/D/../" becomes "/C", then
    // "/C/Thumbnails". The other rows fall back to the default folder as it is, with nothing
    // appended.
    const Case cases[] = {
        {"absolute", QStringLiteral("/C"), QStringLiteral("/C/Thumbnails")},
        {"absolute, not clean", QStringLiteral("/C/D/../"), QStringLiteral("/C/Thumbnails")},
        {"relative", QStringLiteral("C"), KTThumbnailCache::defaultDirectoryPath()},
        {"relative with a dot", QStringLiteral("./C"), KTThumbnailCache::defaultDirectoryPath()},
        {"empty", QString(), KTThumbnailCache::defaultDirectoryPath()},
    };
    // Were the default empty, the fallback rows could not be told from a setup whose folder was
    // never filled in.
    ASSERT_FALSE(KTThumbnailCache::defaultDirectoryPath().isEmpty());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        d.defaults.setString(kKTCachePathKey, c.cachePath);
        for (const CompareMethod method : {CompareMethod::Bitmap, CompareMethod::Histogram}) {
            settings->setCompareToFindKind(CompareKind::SimilarPhotos);
            settings->setSimilarCompareMethod(method);
            const std::optional<KTComparatorSetup> setup = request->comparatorSetup();
            ASSERT_TRUE(setup.has_value());
            EXPECT_TRUE(setup->shouldCreateFastThumbnails);
            EXPECT_EQ(setup->thumbnailCacheDirectoryPath, c.folder);
        }
        // Duplicates and series make no thumbnails.
        for (const CompareKind kind : {CompareKind::Duplicates, CompareKind::SeriesOfShots}) {
            // The fast thumbnail flag is still on in the defaults, so the false below shows that
            // these kinds leave it out.
            settings->setCompareToFindKind(kind);
            const std::optional<KTComparatorSetup> setup = request->comparatorSetup();
            ASSERT_TRUE(setup.has_value());
            EXPECT_FALSE(setup->shouldCreateFastThumbnails);
            EXPECT_TRUE(setup->thumbnailCacheDirectoryPath.isEmpty());
        }
    }

    // The comparator made for the request carries them.
    d.defaults.setString(kKTCachePathKey, QStringLiteral("/C"));
    // The loop ended with a series kind and an empty cache path, so both are set again before the
    // first call to `comparator()`, which fixes the values for good. The registered maker is used
    // here, since the result is really dereferenced.
    settings->setCompareToFindKind(CompareKind::SimilarPhotos);
    settings->setSimilarCompareMethod(CompareMethod::Bitmap);
    const std::shared_ptr<KTComparator> comparator = request->comparator();
    ASSERT_NE(comparator, nullptr);
    EXPECT_TRUE(comparator->shouldCreateFastThumbnails());
    EXPECT_EQ(comparator->thumbnailCache().directoryPath(), QStringLiteral("/C/Thumbnails"));
}

TEST(KTCompareRequest, ResultParametersFollowTheCompareKind) {
    Defaults d;
    auto settings = d.settings();  // matching level 0.975, both time gaps 60 s
    // Moves the similar photos' gap away from the shared default of 60, so that 45 and 60 in the
    // table show which setting was read.
    settings->setSimilarTimeInterval(45);
    auto request = d.request(settings);
    struct Case {
        CompareKind kind;
        CompareMethod method;
        KTComparatorType comparatorType;
        double matchingLevel;
        double timeInterval;
    };
    // Unlike the setup, these getters always return something. An unknown method reports the
    // duplicates type but keeps the level and gap of similar photos; an unknown kind gives level 0
    // and gap -1.
    const Case cases[] = {
        {CompareKind::Duplicates, CompareMethod::Bitmap, KTComparatorType::Duplicates, 1.0, 0.0},
        {CompareKind::SimilarPhotos, CompareMethod::Bitmap, KTComparatorType::SimilarBitmap, 0.975,
         45.0},
        {CompareKind::SimilarPhotos, CompareMethod::Histogram, KTComparatorType::SimilarHistogram,
         0.975, 45.0},
        {CompareKind::SimilarPhotos, CompareMethod(9), KTComparatorType::Duplicates, 0.975, 45.0},
        {CompareKind::SeriesOfShots, CompareMethod::Bitmap, KTComparatorType::SeriesByCaptureDate,
         0.0, 60.0},
        {CompareKind(5), CompareMethod::Bitmap, KTComparatorType::Duplicates, 0.0, -1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " method " << int(c.method));
        settings->setCompareToFindKind(c.kind);
        settings->setSimilarCompareMethod(c.method);
        EXPECT_EQ(request->comparatorType(), c.comparatorType);
        EXPECT_DOUBLE_EQ(request->requiredMatchingLevel(), c.matchingLevel);
        EXPECT_DOUBLE_EQ(request->requiredTimeInterval(), c.timeInterval);
    }
}

TEST(KTCompareRequest, ResultOrderAndMergeFlagAreReadFromTheUserDefaultsAtEachCall) {
    Defaults d;
    auto request = d.request(d.settings());
    EXPECT_EQ(request->sortKind(), KTSortKind::Date);
    EXPECT_EQ(request->sortDirection(), KTSortDirection::Ascending);
    EXPECT_TRUE(request->shouldMergeSimilarGroups());

    // Written after the request has already answered once, so a value cached at construction or at
    // the first call would fail below. Here 3 is sorting by file size and 101 is descending.
    d.defaults.setInteger(QLatin1String(kKTResultsSortKindKey), 3);
    d.defaults.setInteger(QLatin1String(kKTResultsSortDirectionKey), 101);
    d.defaults.setBool(QLatin1String(kKTCombineGroupsWithSimilarPhotosKey), false);
    EXPECT_EQ(request->sortKind(), KTSortKind::FileSize);
    EXPECT_EQ(request->sortDirection(), KTSortDirection::Descending);
    EXPECT_FALSE(request->shouldMergeSimilarGroups());
}

TEST(KTCompareRequest, ComparatorIsMadeOnceFromTheSettingsAsTheyWereThen) {
    Defaults d;
    auto settings = d.settings();
    settings->setCompareToFindKind(CompareKind::SeriesOfShots);
    QList<KTComparatorSetup> made;
    // The maker may run on either thread, and a request that wrongly made two comparators could
    // append from both at once.
    std::mutex madeMutex;
    ScopedMaker maker(KTComparatorType::SeriesByCaptureDate, [&](const KTComparatorSetup &setup) {
        std::scoped_lock locker(madeMutex);
        made.append(setup);
        return fakeComparator();
    });

    auto request = d.request(settings);
    // Two threads asking at once get the same comparator.
    QFuture<std::shared_ptr<KTComparator>> other =
        QtConcurrent::run([request] { return request->comparator(); });
    const std::shared_ptr<KTComparator> comparator = request->comparator();
    ASSERT_NE(comparator, nullptr);
    // `result()` waits for the other thread, so from here on `made` can be read without the lock.
    EXPECT_EQ(other.result(), comparator);

    // Both changes would lead to another setup, a different gap and even a different type, but the
    // comparator already made has to stay.
    settings->setCaptureDateTimeInterval(5);
    settings->setCompareToFindKind(CompareKind::Duplicates);
    EXPECT_EQ(request->comparator(), comparator);
    ASSERT_EQ(made.size(), 1);
    // 60 is the registered default in force at the first call, not the 5 set later.
    EXPECT_EQ(made[0].timeInterval, 60.0);
}

TEST(KTCompareRequest, NoComparatorForUnknownKindsOrUnregisteredTypes) {
    Defaults d;
    int calls = 0;
    ScopedMaker maker(KTComparatorType::Duplicates, [&](const KTComparatorSetup &) {
        ++calls;
        return fakeComparator();
    });
    // Until the comparator kinds are added, similar photos have no maker.
    ScopedMaker none(KTComparatorType::SimilarBitmap, {});

    auto settings = d.settings();
    settings->setCompareToFindKind(CompareKind(5));
    EXPECT_EQ(d.request(settings)->comparator(), nullptr);
    settings->setCompareToFindKind(CompareKind::SimilarPhotos);
    settings->setSimilarCompareMethod(CompareMethod(2));
    EXPECT_EQ(d.request(settings)->comparator(), nullptr);
    // `comparatorType()` reports duplicates for unknown values, so a request that chose its maker
    // by that type would have called the one counted here.
    EXPECT_EQ(calls, 0);

    // This setup is valid, so the null now comes from the empty maker. Each check uses a new
    // request, because a request keeps the comparator it has made.
    settings->setSimilarCompareMethod(CompareMethod::Bitmap);
    EXPECT_EQ(d.request(settings)->comparator(), nullptr);
    settings->setCompareToFindKind(CompareKind::Duplicates);
    EXPECT_NE(d.request(settings)->comparator(), nullptr);
    EXPECT_EQ(calls, 1);
}
