// Every way the engine loads a file, over a corpus of hostile and damaged files: each ends
// promptly with no image (or, for metadata, nothing the file does not hold), logs at most one
// line, and allocates for what is asked rather than for what a header claims.
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

#include <malloc.h>

#include <QImageWriter>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "engine/kthashgenerator.h"
#include "imaging/ktimageloading.h"
#include "imaging/ktimageproperties.h"
#include "platform/kterror.h"
#include "support/fixtureimages.h"
#include "support/hostilefiles.h"
#include "support/logcapture.h"
#include "support/testutils.h"

namespace {

using hostilefiles::Entry;
using hostilefiles::Expect;

constexpr quint32 kThumbnailSize = 256;

// What one entry point made of a file.
struct Outcome {
    bool gaveImage = false;     // pixels, a thumbnail or a photo hash
    bool gaveMetadata = false;  // image properties
    bool gaveDigest = false;    // a file digest
};

struct EntryPoint {
    const char *name;
    std::function<Outcome(const QString &)> load;
    // Whether a regular file it cannot use is logged (one line); the others log at most one.
    bool logsFailure;
};

const EntryPoint kEntryPoints[] = {
    {"image",
     [](const QString &path) {
         return Outcome{.gaveImage =
                            !ktimaging::createImageFromURL(QUrl::fromLocalFile(path)).isNull()};
     },
     true},
    {"thumbnail",
     [](const QString &path) {
         return Outcome{.gaveImage = !ktimaging::createThumbnailForURL(QUrl::fromLocalFile(path),
                                                                       kThumbnailSize, false, 0, 0)
                                          .isNull()};
     },
     true},
    {"stored thumbnail",
     [](const QString &path) {
         return Outcome{.gaveImage = !ktimaging::createThumbnailForURL(QUrl::fromLocalFile(path),
                                                                       kThumbnailSize, true, 0, 0)
                                          .isNull()};
     },
     false},
    {"metadata",
     [](const QString &path) {
         KTError error;
         return Outcome{.gaveMetadata = !ktimaging::copyImagePropertiesFromURL(
                                             QUrl::fromLocalFile(path), &error)
                                             .isEmpty()};
     },
     false},
    {"digest",
     [](const QString &path) {
         KTHashGenerator generator;
         return Outcome{.gaveDigest = generator.generateFileHash(path, false).has_value() &&
                                      generator.generateFileHash(path, true).has_value()};
     },
     false},
    {"hash",
     [](const QString &path) {
         KTHashGenerator generator;
         generator.setBitmapSize(QSizeF(16, 16));
         generator.setShouldCreateFastThumbnails(true);
         KTHashGenerator::Source source;
         source.mediaType = KTMediaType::Image;
         source.filePath = path;
         return Outcome{.gaveImage = generator.generateItemHash(source).has_value()};
     },
     false},
};

// See #12: a JPEG or a PDF page of a few hundred bytes whose header claimed 22,000 pixels a side
// made the loaders allocate gigabytes and work for minutes.
TEST(HostileFiles, EveryEntryPointEndsPromptlyWithinTheBudget) {
#ifdef M_ARENA_MAX
    // One malloc arena: a thread's first allocation would otherwise reserve an arena of its own
    // (64 MB of address space), which the peak below cannot tell from a decoder's.
    mallopt(M_ARENA_MAX, 1);
#endif
    QTemporaryDir dir;
    const QList<Entry> corpus = hostilefiles::writeCorpus(dir.path());
    ASSERT_FALSE(corpus.isEmpty());
    QStringList fifos;
    for (const Entry &entry : corpus)
        if (entry.path.contains(QLatin1String("/pipe."))) fifos << entry.path;

    LogCapture log("kt.imaging");
    for (const EntryPoint &entryPoint : kEntryPoints) {
        for (const Entry &entry : corpus) {
            SCOPED_TRACE(std::string(entryPoint.name) + " of " + entry.name.toStdString());
            log.clear();
            // Shared, so that a call left blocked writes to nothing this test has freed.
            const auto outcome = std::make_shared<Outcome>();
            const auto load = entryPoint.load;
            const QString path = entry.path;
            const qint64 sizeBefore = hostilefiles::currentVirtualBytes();
            ASSERT_TRUE(testutils::finishesPromptly(
                [outcome, load, path] { *outcome = load(path); }, fifos))
                << "still loading";
            // A thread's stack and the tiny requested output come on top of the budget.
            const qint64 grown = hostilefiles::peakVirtualBytes() - sizeBefore;
            EXPECT_LE(grown, hostilefiles::kAllocationBudget + (qint64(24) << 20))
                << "allocated " << (grown >> 20) << " MB";

            if (entry.expect == Expect::Nothing) {
                EXPECT_FALSE(outcome->gaveImage);
            }
            if (!entry.isRegularFile) {
                EXPECT_FALSE(outcome->gaveMetadata);
            }
            EXPECT_EQ(outcome->gaveDigest,
                      entry.isRegularFile && entryPoint.name == std::string("digest"));

            const QStringList warnings = log.warnings();
            const bool failed =
                !outcome->gaveImage && !outcome->gaveMetadata && !outcome->gaveDigest;
            if (entryPoint.logsFailure && failed && entry.isRegularFile) {
                EXPECT_EQ(warnings.size(), 1) << qPrintable(warnings.join(QLatin1Char('\n')));
            } else {
                // The raw reader logs the DNG it refuses before the general reader tries it.
                const bool twoReaders = entryPoint.name == std::string("metadata") &&
                                        entry.path.endsWith(QLatin1String(".dng"));
                EXPECT_LE(warnings.size(), twoReaders ? 2 : 1)
                    << qPrintable(warnings.join(QLatin1Char('\n')));
            }
        }
    }
}

// The budget refuses claims, not pictures: a flat picture that needs more than the budget
// (17 megapixels: 67 MB of pixels, and the coefficients of every scan for a progressive JPEG)
// still decodes at full size and as a thumbnail.
TEST(HostileFiles, HonestLargePicturesStillDecode) {
    QTemporaryDir dir;
    const QImage picture = fixtureimages::quadrantImage(4200, 4000);
    const struct {
        const char *name;
        const char *format;
        bool progressive;
    } files[] = {{"large.png", "png", false}, {"large.jpg", "jpeg", true}};
    for (const auto &file : files) {
        SCOPED_TRACE(file.name);
        const QString path = dir.filePath(QLatin1String(file.name));
        QImageWriter writer(path, file.format);
        writer.setProgressiveScanWrite(file.progressive);
        ASSERT_TRUE(writer.write(picture));
        ASSERT_GT(qint64(picture.sizeInBytes()), hostilefiles::kAllocationBudget);

        const QImage image = ktimaging::createImageFromURL(QUrl::fromLocalFile(path));
        EXPECT_EQ(image.size(), picture.size());
        EXPECT_TRUE(fixtureimages::hasQuadrants(image, fixtureimages::mainPalette()));
        const QImage thumbnail = ktimaging::createThumbnailForURL(QUrl::fromLocalFile(path),
                                                                  kThumbnailSize, false, 0, 0);
        EXPECT_EQ(std::max(thumbnail.width(), thumbnail.height()), int(kThumbnailSize));
    }
}

}  // namespace
