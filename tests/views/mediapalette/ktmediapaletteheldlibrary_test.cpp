// Add Library on a library the catalog holds but did not find at launch: the library is taken
// back, read off the GUI thread as every library read is, and listed once with its saved
// records, while the palette stays usable.
#include <utility>

#include <QDir>
#include <QMainWindow>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "fileops/ktfilemanager.h"
#include "items/ktimage.h"
#include "items/ktitemcontainer.h"
#include "items/ktlibrarymanager.h"
#include "libraries/ktinstalllibrarymodel.h"
#include "libraries/ktlibrary.h"
#include "libraries/ktlibraryitem.h"
#include "platform/ktdroppableread.h"
#include "platform/ktnotificationcenter.h"
#include "platform/ktobserverregistration.h"
#include "platform/ktuserdefaults.h"
#include "support/albumdatafixture.h"
#include "support/ktplatformfakes.h"
#include "support/testutils.h"
#include "views/ktmaincontroller.h"
#include "views/mediapalette/ktmediapalettecontroller.h"

namespace {

using testutils::waitUntil;

struct HeldLibraryMainController : KTMainController {
    explicit HeldLibraryMainController(const QString &folder)
        : defaults(folder + QStringLiteral("/settings.ini")),
          manager(QUrl::fromLocalFile(folder + QStringLiteral("/Library.dhlib"))) {
        manager.prepareToUse();
        manager.readDataFromDatabase();
    }
    ~HeldLibraryMainController() override { manager.prepareToTerminate(); }
    QWidget *window() const override { return const_cast<QMainWindow *>(&mainWindow); }
    KTItemContainer *itemsContainer() const override {
        return const_cast<KTItemContainer *>(&container);
    }
    std::shared_ptr<KTCompareResults> compareResults() const override { return nullptr; }
    KTUserDefaults &userDefaults() const override { return const_cast<KTUserDefaults &>(defaults); }
    KTLibraryManager &libraryManager() const override {
        return const_cast<KTLibraryManager &>(manager);
    }
    KTFileManager &fileManager() const override { return const_cast<KTFileManager &>(files); }

    mutable KTUserDefaults defaults;
    KTLibraryManager manager;
    KTCountingSleepInhibitor inhibitor;
    KTFileManager files{&inhibitor};
    QMainWindow mainWindow;
    KTItemContainer container;
};

// An iPhoto library of three photos, their masters written.
bool writeLibrary(const QString &path) {
    albumdatafixture::Library library = albumdatafixture::libraryOfPhotos(path, 3);
    for (qsizetype i = 0; i < library.images.size(); ++i) {
        library.images[i].imagePath = library.images[i].originalPath;
        library.images[i].date = 300000000.0 + double(i) * 60.0;
    }
    return albumdatafixture::writeOriginals(library) &&
           albumdatafixture::writeLibrary(path, library);
}

TEST(KTMediaPaletteHeldLibraryTest, AddLibraryReadsAHeldLibraryOffTheGUIThreadAndListsItOnce) {
    ktlibraries::installLibraryModel();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("Family.photolibrary"));
    ASSERT_TRUE(writeLibrary(path));
    QString lockedPath;
    {
        // The library added with its photos, the first locked, and saved.
        HeldLibraryMainController main(folder.path());
        const auto library = std::dynamic_pointer_cast<KTLibrary>(
            main.manager.createLibraryWithURL(QUrl::fromLocalFile(path)));
        ASSERT_TRUE(library);
        main.manager.addLibraries({library}, true);
        KTError error;
        ASSERT_TRUE(library->reloadLibrary(&error));
        KTImageList files;
        for (const auto &item : library->allNestedItems())
            files.append(main.manager.createFileWithLibraryItem(item));
        ASSERT_EQ(files.size(), 3);
        files.first()->setLocked(true);
        lockedPath = files.first()->filePath();
        main.manager.addFiles(files);
    }
    ASSERT_TRUE(QDir().rename(path, path + QStringLiteral(" away")));
    HeldLibraryMainController main(folder.path());
    ASSERT_EQ(main.manager.catalogOpening().unplaced.size(), 1);
    ASSERT_EQ(main.manager.numberOfFiles(), 0);
    ASSERT_TRUE(QDir().rename(path + QStringLiteral(" away"), path));
    // Added beside it: a library the catalog never held, read once the held one is back.
    const QString newPath = folder.filePath(QStringLiteral("Trip.photolibrary"));
    ASSERT_TRUE(writeLibrary(newPath));
    main.mainWindow.show();
    KTMediaPaletteController palette(&main);
    palette.showPalette();

    // A read on a worker thread is held once reads are dropped; one on the GUI thread never is.
    ktplatform::dropReads();
    auto resume = qScopeGuard([] { ktplatform::resumeDroppedReadsForTesting(); });
    EXPECT_TRUE(
        palette.addLibrariesWithURLs({QUrl::fromLocalFile(path), QUrl::fromLocalFile(newPath)}));
    ASSERT_TRUE(waitUntil([] { return ktplatform::droppedReadCount() == 1; }))
        << "the library was not read on a worker thread";
    // Meanwhile the palette is usable, and shows that it reads.
    EXPECT_TRUE(palette.isReading());
    EXPECT_NE(palette.attachedProgressWindow(), nullptr);
    palette.setFilterString(QStringLiteral("photo"));
    // Once the held library is listed, reads are dropped again, before the new library's read
    // begins: that read is held in turn, and shows as every read does.
    KTNotificationCenter &center = KTNotificationCenter::defaultCenter();
    bool dropped = false;
    const KTObserverRegistration dropOnceListed(
        center, center.addObserver(kKTLibraryManagerDidUpdateLibraries, &main.manager,
                                   [&dropped](const KTNotification &) {
                                       if (!std::exchange(dropped, true)) ktplatform::dropReads();
                                   }));
    ktplatform::resumeDroppedReadsForTesting();
    ASSERT_TRUE(waitUntil([] { return ktplatform::droppedReadCount() == 1; }));
    EXPECT_EQ(main.manager.numberOfLibraries(), 2);
    EXPECT_TRUE(palette.isReading());
    EXPECT_NE(palette.attachedProgressWindow(), nullptr);
    resume.dismiss();
    ktplatform::resumeDroppedReadsForTesting();
    ASSERT_TRUE(waitUntil([&] { return !palette.isReading(); }));
    EXPECT_EQ(palette.attachedProgressWindow(), nullptr);
    std::shared_ptr<KTLibraryInterface> held, added;
    for (const auto &library : main.manager.allLibraries()) {
        if (library->libraryPath() == path) held = library;
        if (library->libraryPath() == newPath) added = library;
    }
    ASSERT_TRUE(held && added);
    const auto read = std::dynamic_pointer_cast<KTLibrary>(added);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->allNestedItems().size(), 3u);
    const KTImageList listed = main.manager.allFiles();
    ASSERT_EQ(listed.size(), 3);
    for (const auto &file : listed) {
        SCOPED_TRACE(file->filePath().toStdString());
        EXPECT_EQ(file->isLocked(), file->filePath() == lockedPath);
        EXPECT_EQ(file->parentLibraryID(), held->libraryID());
    }
    EXPECT_TRUE(main.manager.catalogOpening().unplaced.isEmpty());
}

}  // namespace
