#include <dlfcn.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "imaging/ktheifloader_p.h"
#include "imaging/ktimageloading.h"
#include "imaging/ktmoduleloader_p.h"
#include "imaging/ktpdfloader_p.h"
#include "support/logcapture.h"
#include "support/testutils.h"

// This program writes no HEIF files and links only as needed (see CMakeLists.txt), so it loads
// neither libheif nor poppler of its own: any in its memory came through the HEIF or PDF module.

namespace {

bool isLoaded(const char *library) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

// A one-page PDF, written by Qt, which needs no poppler.
QByteArray pdfDocument() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageMargins(QMarginsF());
    QPainter painter(&writer);
    painter.fillRect(painter.window(), Qt::blue);
    painter.end();
    return bytes;
}

TEST(KTImageModules, EachLibraryIsLoadedByTheFirstFileOfItsFormatAndNotBefore) {
    for (const char *library : {"/libheif.so", "/libde265.so", "/libpoppler.so", "/libnss3.so"})
        ASSERT_FALSE(isLoaded(library)) << library << " is linked by the test program itself";

    // Listing the readable types decides AVIF without asking libheif.
    EXPECT_TRUE(ktimaging::isSupportedImageType(QStringLiteral("public.avif")));
    EXPECT_TRUE(ktimaging::supportedImageTypeIdentifiers().contains(QStringLiteral("public.heic")));
    EXPECT_FALSE(isLoaded("/libheif.so"));

    QTemporaryDir dir;
    const QString heic = dir.filePath(QStringLiteral("broken.heic"));
    ASSERT_TRUE(testutils::writeFile(heic, QByteArray("\0\0\0\x18"
                                                      "ftypheic\0\0\0\0mif1heic",
                                                      24) +
                                               QByteArray(4096, 'x')));
    EXPECT_TRUE(ktimaging::createImageFromURL(QUrl::fromLocalFile(heic)).isNull());
    EXPECT_TRUE(isLoaded("/libheif.so"));
    EXPECT_TRUE(isLoaded("/libde265.so"));
    EXPECT_FALSE(isLoaded("/libpoppler.so")) << "a HEIF file loaded poppler";

    const QString pdf = dir.filePath(QStringLiteral("page.pdf"));
    ASSERT_TRUE(testutils::writeFile(pdf, pdfDocument()));
    const QImage page = ktimaging::createImageFromURL(QUrl::fromLocalFile(pdf));
    EXPECT_FALSE(page.isNull());
    EXPECT_EQ(page.pixel(page.width() / 2, page.height() / 2), QColor(Qt::blue).rgb());
    EXPECT_TRUE(isLoaded("/libpoppler.so"));
}

// The first of `paths` that names a file.
QString existingPath(const QStringList &paths) {
    for (const QString &path : paths)
        if (QFileInfo(path).isFile()) return path;
    return {};
}

// The loaders of the HEIF and PDF modules, each with where the other format's module is.
struct Loader {
    const char *name;
    const void *(*load)(const QStringList &paths);
    QStringList (*paths)();
    QStringList (*otherModulePaths)();
};
const Loader kLoaders[] = {
    {"HEIF",
     [](const QStringList &paths) -> const void * { return ktimaging::loadHEIFModule(paths); },
     ktimaging::heifModulePaths, ktimaging::pdfModulePaths},
    {"PDF",
     [](const QStringList &paths) -> const void * { return ktimaging::loadPDFModule(paths); },
     ktimaging::pdfModulePaths, ktimaging::heifModulePaths},
};

// Loads both libraries, so it comes after the test that needs them not loaded yet.
TEST(KTImageModules, WhatIsNoModuleOfTheFormatIsRefusedWithOneWarningNamingIt) {
    // Both modules are loaded for good first: a refused module is closed again, and a library
    // unloaded that way would leave what its start-up allocated looking like a leak.
    ASSERT_NE(ktimaging::loadHEIFModule(ktimaging::heifModulePaths()), nullptr);
    ASSERT_NE(ktimaging::loadPDFModule(ktimaging::pdfModulePaths()), nullptr);
    QTemporaryDir dir;
    const QString notAnObject = dir.filePath(QStringLiteral("text.so"));
    ASSERT_TRUE(testutils::writeFile(notAnObject, "not a shared object"));
    // A real shared object, already loaded, that has no table at all.
    Dl_info qtCore = {};
    ASSERT_NE(dladdr(reinterpret_cast<void *>(&qVersion), &qtCore), 0);

    for (const Loader &loader : kLoaders) {
        const QString cases[] = {
            dir.filePath(QStringLiteral("missing.so")),
            notAnObject,
            QFile::decodeName(qtCore.dli_fname),
            // The other format's module, built with this program: a table, but not this one.
            existingPath(loader.otherModulePaths()),
        };
        for (const QString &path : cases) {
            SCOPED_TRACE(std::string(loader.name) + ": " + path.toStdString());
            LogCapture log("kt.imaging");
            EXPECT_EQ(loader.load({path}), nullptr);
            ASSERT_EQ(log.warnings().size(), 1);
            EXPECT_TRUE(log.warnings().front().contains(path));
        }
    }
}

TEST(KTImageModules, PlacesThatFailAreSkippedForTheOneThatHoldsTheModule) {
    QTemporaryDir dir;
    for (const Loader &loader : kLoaders) {
        SCOPED_TRACE(loader.name);
        LogCapture log("kt.imaging");
        const QStringList paths =
            QStringList{dir.filePath(QStringLiteral("missing.so"))} + loader.paths();
        EXPECT_NE(loader.load(paths), nullptr);
        EXPECT_TRUE(log.warnings().isEmpty());
    }
    // A second load of a module answers the table the process already uses.
    EXPECT_EQ(ktimaging::loadHEIFModule(ktimaging::heifModulePaths()), ktimaging::heifModule());
    EXPECT_EQ(ktimaging::loadPDFModule(ktimaging::pdfModulePaths()), ktimaging::pdfModule());
}

// An installed program finds its modules in "<prefix>/lib/dupehound" and a built one in the same
// place below the build folder: relative to its own folder, never at a path compiled in, since
// the build folder may be gone.
TEST(KTImageModules, ModulesAreLookedForRelativeToTheProgramOnly) {
    const struct {
        const char *programDirectory;
        const char *expected;
    } cases[] = {
        {"/opt/dh/bin", "/opt/dh/lib/dupehound/libm.so"},
        {"/src/build/bench", "/src/build/lib/dupehound/libm.so"},
        {"/src/build/tests/imaging", "/src/build/lib/dupehound/libm.so"},
        {"/src/build/src/app", "/src/build/lib/dupehound/libm.so"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.programDirectory);
        const QString program = QLatin1String(c.programDirectory);
        const QStringList paths = ktimaging::modulePaths(program, "libm.so", "../lib/dupehound");
        EXPECT_TRUE(paths.contains(QLatin1String(c.expected))) << paths.join(' ').toStdString();
        EXPECT_EQ(paths.front(), QDir::cleanPath(program + "/../lib/dupehound/libm.so"));
        EXPECT_EQ(paths.back(), program + "/libm.so");
    }
    EXPECT_TRUE(ktimaging::modulePaths(QString(), "libm.so", "../lib/dupehound").isEmpty());
}

}  // namespace
