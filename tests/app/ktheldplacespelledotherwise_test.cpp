#include <sys/mount.h>

#include <iostream>

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include "app/heldplacetest.h"
#include "app/ktmainwindowcontroller.h"
#include "items/ktimage.h"
#include "libraries/ktlibrary.h"
#include "platform/ktuserdefaults.h"
#include "support/testutils.h"
#include "views/mediapalette/ktmediapalettecontroller.h"

namespace {

using testutils::waitUntil;

// A folder or library that the catalog holds but did not find at launch, handed back by a path
// that spells it otherwise (through a link to its parent, a bind mount of it), or named by the
// photos of a library: the catalog's own records of it are listed again, with the lock and mark
// the user saved, and it never gets a second root folder or library row, which would list each
// photo twice for good (paired with itself by the comparisons, its lock on one copy only).
class KTHeldPlaceSpelledOtherwiseTest : public KTHeldPlaceTest {
protected:
    void TearDown() override {
        // A bind mount left would keep the scratch folder from going.
        for (const QString &mounted : std::as_const(m_mounts))
            ::umount2(QFile::encodeName(mounted).constData(), MNT_DETACH);
        KTHeldPlaceTest::TearDown();
    }

    // Binds `folder` at `at`; false when the system refuses (the test then has no such case).
    bool bindMount(const QString &folder, const QString &at) {
        if (!QDir().mkpath(at)) return false;
        if (::mount(QFile::encodeName(folder).constData(), QFile::encodeName(at).constData(),
                    nullptr, MS_BIND, nullptr) != 0)
            return false;
        m_mounts.append(at);
        return true;
    }

    // Saves a catalog of the root folder `root` with `count` photos photo-0.jpg…, photo-0
    // locked and photo-1 marked, and `libraries`, not yet read.
    void saveFolder(const QString &root, int count, const QStringList &libraries = {}) {
        KTHeldPlaceTest::saveFolder(
            root, count,
            [](KTImage &file, int index) {
                file.setLocked(index == 0);
                file.setMarked(index == 1);
            },
            libraries);
    }

    // The photos listed by a new launch: each once, photo-0 locked and photo-1 marked, and no
    // other.
    void expectListedOnceWithTheirFlags(int count) {
        KTAppRun run(m_folder.path(), *m_defaults);
        ASSERT_TRUE(run.launch());
        EXPECT_EQ(run.listCount(), count);
        QStringList names, locked, marked;
        for (const auto &file : run.manager().allFiles()) {
            names.append(file->fileName());
            if (file->isLocked()) locked.append(file->fileName());
            if (file->isMarked()) marked.append(file->fileName());
        }
        names.removeDuplicates();
        EXPECT_EQ(names.size(), count);
        EXPECT_EQ(locked, QStringList{QStringLiteral("photo-0.jpg")});
        EXPECT_EQ(marked, QStringList{QStringLiteral("photo-1.jpg")});
    }

    QStringList m_mounts;
};

TEST_F(KTHeldPlaceSpelledOtherwiseTest, AHeldFolderHandedBackByAnotherSpellingIsListedOnce) {
    const QString disk = m_folder.filePath(QStringLiteral("D"));
    const QString dcim = disk + QStringLiteral("/DCIM");
    const struct {
        const char *name;
        // Makes the other spelling of D and answers it; empty when the system refuses it.
        std::function<QString()> spelling;
    } cases[] = {
        {"through a link to its parent",
         [&] {
             const QString link = m_folder.filePath(QStringLiteral("Dlink"));
             QFile::remove(link);
             return QFile::link(disk, link) ? link : QString();
         }},
        {"through a bind mount of its parent",
         [&] {
             const QString at = m_folder.filePath(QStringLiteral("Bound"));
             return bindMount(disk, at) ? at : QString();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(catalogPath());
        QDir(disk).removeRecursively();
        saveFolder(dcim, 4);
        if (HasFatalFailure()) return;
        {
            KTAppRun run(m_folder.path(), *m_defaults);
            launchWithPlaceAway(run, dcim);
            if (HasFatalFailure()) return;
            const QString other = c.spelling();
            if (other.isEmpty()) {
                std::cout << "The system refused the case: " << c.name << "\n";
                continue;
            }
            run.delegate().openFiles({other + QStringLiteral("/DCIM")});
            ASSERT_TRUE(waitUntil([&] { return run.listCount() == 4; })) << run.listCount();
            quitSaving(run);
            if (HasFatalFailure()) return;
            EXPECT_EQ(run.listCount(), 4);
        }
        EXPECT_EQ(catalogValue(QStringLiteral("SELECT COUNT(*) FROM DHFile")), 4);
        EXPECT_EQ(catalogValue(QStringLiteral("SELECT COUNT(*) FROM DHFolder")), 1);
        expectListedOnceWithTheirFlags(4);
    }
}

TEST_F(KTHeldPlaceSpelledOtherwiseTest, AHeldLibraryHandedBackThroughALinkToItsFolderIsListedOnce) {
    const struct {
        const char *name;
        bool palette;  // the Media Browser's Add Library, else the path handed to the program
    } cases[] = {{"a path handed to the running program", false}, {"Add Library", true}};
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(catalogPath());
        const QString folder = m_folder.filePath(QStringLiteral("lr%1").arg(index));
        const QString link = m_folder.filePath(QStringLiteral("lr%1link").arg(index++));
        const QString path = folder + QStringLiteral("/Family.photolibrary");
        writeLibrary(path, 3);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(QFile::link(folder, link));
        {
            KTAppRun run(m_folder.path(), *m_defaults);
            ASSERT_TRUE(run.launch());
            run.delegate().openFiles({path});
            ASSERT_TRUE(takeFoundLibraries(run));
            ASSERT_TRUE(waitUntil([&] { return run.listCount() == 3; })) << run.listCount();
            for (const auto &file : run.manager().allFiles()) {
                file->setLocked(file->fileName() == QStringLiteral("0.jpg"));
                file->setMarked(file->fileName() == QStringLiteral("1.jpg"));
            }
            quitSaving(run);
            if (HasFatalFailure()) return;
        }
        {
            KTAppRun run(m_folder.path(), *m_defaults);
            launchWithPlaceAway(run, path);
            if (HasFatalFailure()) return;
            const QString linked = link + QStringLiteral("/Family.photolibrary");
            if (c.palette) {
                ASSERT_TRUE(run.controller().sendCommand("toggleMediaPalette:", nullptr));
                KTMediaPaletteController *palette = run.controller().mediaPaletteIfExists();
                ASSERT_TRUE(palette);
                EXPECT_TRUE(palette->addLibrariesWithURLs({QUrl::fromLocalFile(linked)}));
            } else {
                run.delegate().openFiles({linked});
                ASSERT_TRUE(takeFoundLibraries(run));
            }
            ASSERT_TRUE(waitUntil([&] { return run.listCount() == 3; })) << run.listCount();
            quitSaving(run);
            if (HasFatalFailure()) return;
            EXPECT_EQ(run.listCount(), 3);
        }
        EXPECT_EQ(catalogValue(QStringLiteral("SELECT COUNT(*) FROM DHLibrary")), 1);
        EXPECT_EQ(catalogValue(QStringLiteral("SELECT COUNT(*) FROM DHFile")), 3);
        KTAppRun run(m_folder.path(), *m_defaults);
        ASSERT_TRUE(run.launch());
        EXPECT_EQ(run.manager().allLibraries().size(), 1);
        EXPECT_EQ(run.listCount(), 3);
        QStringList locked, marked;
        for (const auto &file : run.manager().allFiles()) {
            if (file->isLocked()) locked.append(file->fileName());
            if (file->isMarked()) marked.append(file->fileName());
        }
        EXPECT_EQ(locked, QStringList{QStringLiteral("0.jpg")});
        EXPECT_EQ(marked, QStringList{QStringLiteral("1.jpg")});
    }
}

// A Lightroom catalog whose images have their masters in a held folder: the folder is taken back,
// and the catalog's images become the library's records of its saved photos, as they do in a
// listed folder: one record of each file, the lock and the mark kept, at this launch and the next.
// So when the catalog is handed to the program, and when it was in the Media Browser already,
// read at the launch while the folder was away, and its photos are added with "Add to Photo List".
TEST_F(KTHeldPlaceSpelledOtherwiseTest, ALibraryNamingTheHeldFoldersPhotosTakesTheFolderBack) {
    const QString photos = m_folder.filePath(QStringLiteral("M"));
    const QString catalog = writeCatalogOfMasters(photos);
    ASSERT_FALSE(catalog.isEmpty());
    const struct {
        const char *name;
        bool inMediaBrowser;
    } cases[] = {{"the catalog handed to the running program", false},
                 {"its photos added from the Media Browser", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(catalogPath());
        saveFolder(photos, 5, c.inMediaBrowser ? QStringList{catalog} : QStringList());
        if (HasFatalFailure()) return;
        {
            KTAppRun run(m_folder.path(), *m_defaults);
            // The process's library manager is this run's.
            ktlibraries::setReferencedItemsHandlerForTesting(
                [&run](const std::vector<std::shared_ptr<KTLibraryItemInterface>> &items) {
                    run.manager().processReferencedLibraryItems(items);
                });
            const auto handlerReset =
                qScopeGuard([] { ktlibraries::setReferencedItemsHandlerForTesting({}); });
            launchWithPlaceAway(run, photos);
            if (HasFatalFailure()) return;
            if (c.inMediaBrowser) {
                ASSERT_TRUE(addPhotosFromTheMediaBrowser(run));
            } else {
                run.delegate().openFiles({catalog});
                ASSERT_TRUE(takeFoundLibraries(run));
            }
            ASSERT_TRUE(waitUntil([&] { return run.listCount() >= 5; })) << run.listCount();
            quitSaving(run);
            if (HasFatalFailure()) return;
            EXPECT_EQ(run.listCount(), 5);
        }
        EXPECT_EQ(catalogValue(QStringLiteral("SELECT COUNT(*) FROM DHFile")), 5);
        EXPECT_EQ(catalogValue(QStringLiteral("SELECT COUNT(*) FROM DHFile WHERE parentLibraryID "
                                              "IS NOT NULL")),
                  4);
        EXPECT_EQ(catalogValue(QStringLiteral("SELECT COUNT(*) FROM DHFolder")), 1);
        expectListedOnceWithTheirFlags(5);
    }
}

}  // namespace
