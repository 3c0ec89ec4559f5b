/*
 * Runs the readers of files and images on entries that are not regular files, and checks that each
 * gives up promptly with an empty result. A table pairs a label with a function that returns true
 * when its reader found nothing. Each pair of reader and entry goes through finishesPromptly, and
 * the outcome comes back through a shared flag.
 */
#include "foundation/ktregularfile.h"

#include <atomic>
#include <functional>
#include <memory>

#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "imaging/ktimageheader_p.h"
#include "imaging/ktimageloading.h"
#include "imaging/ktimageproperties.h"
#include "imaging/ktimagesource.h"
#include "imaging/ktrawimage.h"
#include "support/testutils.h"

namespace {

// See #12: a FIFO named like an image blocked the metadata reader and the thumbnail for ever.
TEST(KTRegularFile, SpecialFilesGiveNoImageAndNoMetadataPromptly) {
    QTemporaryDir dir;
    const QStringList entries = testutils::makeSpecialEntries(dir.path());
    // Without entries the loops below would pass having checked nothing.
    ASSERT_FALSE(entries.isEmpty());
    const QStringList fifos = entries.filter(QStringLiteral("/pipe."));

    const struct {
        const char *name;
        std::function<bool(const QString &)> readsNothing;
    } readers[] = {
        {"regular-file open",
         [](const QString &path) {
             // Both overloads have to refuse the path, and the QFile has to stay closed. A
             // descriptor that was opened after all is closed before the result is judged, so a
             // failure leaks none.
             QFile file;
             const int descriptor = ktfoundation::openRegularFile(path);
             if (descriptor >= 0) ::close(descriptor);
             return descriptor < 0 && !ktfoundation::openRegularFile(path, file) &&
                    !file.isOpen() && !ktfoundation::isRegularFile(path);
         }},
        {"image source",
         [](const QString &path) {
             return KTImageSource::createWithURL(QUrl::fromLocalFile(path)) == nullptr;
         }},
        {"image",
         [](const QString &path) {
             return ktimaging::createImageFromURL(QUrl::fromLocalFile(path)).isNull();
         }},
        {"thumbnail",
         [](const QString &path) {
             return ktimaging::createThumbnailForURL(QUrl::fromLocalFile(path), 256, true, 0, 0)
                 .isNull();
         }},
        {"metadata",
         [](const QString &path) {
             // An empty map is not enough: the error must be set as well.
             KTError error;
             const QVariantMap properties =
                 ktimaging::copyImagePropertiesFromURL(QUrl::fromLocalFile(path), &error);
             return properties.isEmpty() && !error.isNull();
         }},
        {"image header",
         [](const QString &path) {
             // QSize counts as empty when either side is zero or less, so a default-constructed
             // size passes as well as 0 × 0.
             return ktimaging::readJPEGImageHeader(path).pixelSize.isEmpty() &&
                    ktimaging::readImageHeader(path).pixelSize.isEmpty();
         }},
        {"raw thumbnail",
         [](const QString &path) { return ktimaging::createRawThumbnailImage(path, {}).isNull(); }},
        {"raw metadata",
         [](const QString &path) { return ktimaging::copyRawImageProperties(path).isEmpty(); }},
    };
    for (const auto &reader : readers) {
        for (const QString &path : entries) {
            SCOPED_TRACE(std::string(reader.name) + " of " + path.toStdString());
            // Shared, so that a call left blocked writes to nothing this test has freed.
            const auto readsNothing = std::make_shared<std::atomic<bool>>(false);
            // Copied, like the path and the flag's pointer in the capture, so that a call still
            // blocked after the test has returned uses no local of this function.
            const auto read = reader.readsNothing;
            ASSERT_TRUE(testutils::finishesPromptly(
                [readsNothing, read, path] { *readsNothing = read(path); }, fifos))
                << "still blocked";
            // The flag starts as false, so success has to be reported by the reader's function
            // itself.
            EXPECT_TRUE(*readsNothing);
        }
    }
}

}  // namespace
