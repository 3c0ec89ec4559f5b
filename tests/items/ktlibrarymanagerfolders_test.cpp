/*
 * Checks how the library manager turns URLs and paths into folder and library objects, and how it
 * places photos that a library refers to outside itself. Folder lookups climb to a known folder
 * and make what is missing below it; libraries come from the installed model. For referenced
 * items, the manager works out the folder to ask for, announces the request, makes folders down to
 * the masters and writes the folder ids back into the items. Tests that restart the manager call
 * prepareToTerminate first, so that the next start reads the saved folders from the catalog.
 */
#include "items/ktlibrarymanager.h"

#include <memory>

#include <QFile>

#include <gtest/gtest.h>

#include "items/ktfolder.h"
#include "librarymanagertest.h"
#include "support/ktfakelibrary.h"
#include "support/ktfakelibrarymodel.h"
#include "support/logcapture.h"

namespace {

using librarymanagertests::KTLibraryManagerTest;
using librarymanagertests::NotificationRecorder;

TEST_F(KTLibraryManagerTest, FolderWithURLMakesTheMissingFoldersBelowAKnownOne) {
    auto manager = startManager();
    auto a = manager->createFolderWithURL(QUrl::fromLocalFile(QStringLiteral("/A")));
    manager->addFolders({a});

    // Receives the folders made on the way, topmost first: with /A known, asking for /A/B/C yields
    // /A/B and then /A/B/C, so parents can be added before their children.
    KTFolderList created;
    const auto c = manager->folderWithURL(QUrl::fromLocalFile("/A/B/C"), &created);
    ASSERT_EQ(created.size(), 2);
    EXPECT_EQ(created[0]->folderPath(), "/A/B");
    EXPECT_EQ(created[1], c);
    EXPECT_EQ(c->folderName(), "C");
    EXPECT_EQ(c->parentFolder(), created[0]);
    EXPECT_EQ(created[0]->parentFolder(), a);
    // The made folders are linked to their parents but not yet listed; the caller has to pass them
    // to addFolders. The count therefore stays at 1, for /A.
    EXPECT_EQ(manager->numberOfFolders(), 1);
    // Without a list to report new folders in, the call is a plain lookup. It gives null here
    // because /A/B/C was made above but never added.
    EXPECT_EQ(manager->folderWithURL(QUrl::fromLocalFile("/A/B/C"), nullptr), nullptr);

    // Nothing of the photo list above: the climb ends at the root of the file system, which is
    // where every folder added on its own ends, so no fault is logged.
    LogCapture log("kt.items");
    KTFolderList none;
    EXPECT_EQ(manager->folderWithURL(QUrl::fromLocalFile("/Z/Y"), &none), nullptr);
    // The climb passes /Z/Y and /Z before it gives up. Neither may be left in the list, or a
    // caller that adds what was created would add folders without a known root.
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(log.warnings().isEmpty()) << log.warnings().join('\n').toStdString();
}

TEST_F(KTLibraryManagerTest, LibrariesAreMadeThroughTheModelAndFoundByExactPath) {
    auto withoutModel = startManager();
    EXPECT_EQ(withoutModel->createLibraryWithURL(QUrl::fromLocalFile("/P/Family.photolibrary")),
              nullptr);
    // Ends the first manager before the second one starts on the same catalog.
    withoutModel.reset();

    // Declared before the manager so that it is destroyed after it, and the model stays installed
    // for the manager's whole life.
    ScopedFakeLibraryModel model;
    auto manager = startManager();
    struct Case {
        QString path, name, title;
        qint64 type;
    };
    // The suffix decides the type and is matched without regard to case: Work.LRCAT gives type 3.
    // The title is the name without its suffix, while the name keeps its spelling.
    const Case cases[] = {
        {"/Pictures/Family.photolibrary", "Family.photolibrary", "Family", 1},
        {"/Pictures/Work.LRCAT", "Work.LRCAT", "Work", 3},
        {"/Pictures/Studio.aplibrary", "Studio.aplibrary", "Studio", 2},
    };
    for (const Case &c : cases) {
        const auto library = manager->createLibraryWithURL(QUrl::fromLocalFile(c.path));
        ASSERT_NE(library, nullptr) << c.path.toStdString();
        EXPECT_EQ(library->libraryName(), c.name);
        EXPECT_EQ(library->title(), c.title);
        EXPECT_EQ(library->libraryType(), c.type);
        EXPECT_EQ(library->libraryPath(), c.path);
        EXPECT_EQ(library->libraryVersion(), "9.0");
        EXPECT_EQ(library->icon(), KTLibraryManager::libraryImageForType(c.type, false));
    }
    // An installed model is not enough: a path without a library suffix still gives null.
    EXPECT_EQ(manager->createLibraryWithURL(QUrl::fromLocalFile("/Pictures/Folder")), nullptr);

    manager->addLibraries(
        {manager->createLibraryWithURL(QUrl::fromLocalFile("/Pictures/Lib.photolibrary"))}, false);
    EXPECT_TRUE(manager->containsLibraryWithPath("/Pictures/Lib.photolibrary"));
    // Unlike the suffix, the path is compared with case, since two paths differing in case can be
    // two libraries on some file systems.
    EXPECT_FALSE(manager->containsLibraryWithPath("/pictures/lib.photolibrary"));
}

// Folder access.

std::shared_ptr<KTFakeLibraryItem> referencedItem(const QString &master) {
    auto item = std::make_shared<KTFakeLibraryItem>();
    item->master = master;
    item->isReferenced = true;
    return item;
}

TEST_F(KTLibraryManagerTest, ReferencedMastersOnOneVolumeGetOneGrantAndTheirOwnFolders) {
    const QString volume = makeDirectory(QStringLiteral("Volumes/Photos"));
    makeDirectory(QStringLiteral("Volumes/Photos/2012/Trip"));
    makeDirectory(QStringLiteral("Volumes/Photos/2013/Home"));
    auto manager = startManager();
    NotificationRecorder recorder(*manager);
    const auto trip = referencedItem(volume + "/2012/Trip/a.jpg");
    const auto trip2 = referencedItem(volume + "/2012/Trip/b.jpg");
    const auto home = referencedItem(volume + "/2013/Home/c.jpg");
    const auto inside = std::make_shared<KTFakeLibraryItem>();  // no master path

    // The masters lie in 2012/Trip and 2013/Home, so the deepest folder holding them all is the
    // volume directory. That is the one folder asked for, whatever the order of the items.
    manager->processReferencedLibraryItems({trip, home, inside, trip2});

    EXPECT_EQ(recorder.named(kKTLibraryManagerWillShowGrantAccess).size(), 1);
    const auto did = recorder.named(kKTLibraryManagerDidShowGrantAccess);
    ASSERT_EQ(did.size(), 1);
    EXPECT_EQ(did[0].value(kKTLibraryManagerURLKey).toUrl(), QUrl::fromLocalFile(volume));
    QStringList paths;
    for (const auto &folder : manager->allFolders()) paths.append(folder->folderPath());
    paths.sort();
    // Five folders result from two master folders: 2012 and 2013 hold no master themselves but are
    // needed to link Trip and Home to the root.
    EXPECT_EQ(paths, (QStringList{volume, volume + "/2012", volume + "/2012/Trip", volume + "/2013",
                                  volume + "/2013/Home"}));
    const auto tripFolder = manager->folderWithPath(volume + "/2012/Trip");
    const auto homeFolder = manager->folderWithPath(volume + "/2013/Home");
    EXPECT_EQ(trip->folderID(), tripFolder->folderID());
    EXPECT_EQ(trip2->folderID(), tripFolder->folderID());
    EXPECT_EQ(home->folderID(), homeFolder->folderID());
    EXPECT_EQ(inside->folderID(), std::nullopt);
    EXPECT_EQ(manager->folderWithPath(volume)->parentFolderID(), std::nullopt);

    // A second library on the same volume: the root covers it, no request.
    recorder.notifications.clear();
    makeDirectory(QStringLiteral("Volumes/Photos/2014"));
    const auto later = referencedItem(volume + "/2014/d.jpg");
    manager->processReferencedLibraryItems({later});
    EXPECT_TRUE(recorder.named(kKTLibraryManagerWillShowGrantAccess).isEmpty());
    EXPECT_EQ(later->folderID(), manager->folderWithPath(volume + "/2014")->folderID());

    // The grant is a root of the catalog: it comes back with the next start.
    manager->prepareToTerminate();
    // The right-hand side runs before the assignment destroys the old manager, so the old one must
    // have finished its writes by now. Six folders are expected: the five above and 2014.
    manager = startManager();
    EXPECT_EQ(manager->numberOfFolders(), 6);
}

TEST_F(KTLibraryManagerTest, MastersOnTwoVolumesGetOneGrantEach) {
    const QString first = makeDirectory(QStringLiteral("One/Pictures"));
    const QString second = makeDirectory(QStringLiteral("Two/Pictures"));
    auto manager = startManager();
    // Stands in for the real volume lookup, as both directories are made under the same test
    // directory. The lambda holds the two paths by reference, so they must outlive the manager.
    manager->setVolumeIdentifierForTesting([&](const QString &path) -> std::optional<quint64> {
        if (path.startsWith(first)) return 1;
        if (path.startsWith(second)) return 2;
        return std::nullopt;
    });
    NotificationRecorder recorder(*manager);
    const auto a = referencedItem(first + "/a.jpg");
    const auto b = referencedItem(second + "/b.jpg");
    // This path matches neither prefix, so it gets no volume identifier: no request is made for
    // it, and its folder id stays unset.
    const auto nowhere = referencedItem(m_dir.filePath("Three/c.jpg"));
    manager->processReferencedLibraryItems({a, b, nowhere});
    EXPECT_EQ(recorder.named(kKTLibraryManagerWillShowGrantAccess).size(), 2);
    // With a single master on a volume, the folder asked for is the master's own.
    EXPECT_EQ(a->folderID(), manager->folderWithPath(first)->folderID());
    EXPECT_EQ(b->folderID(), manager->folderWithPath(second)->folderID());
    EXPECT_EQ(a->folderURL(), QUrl::fromLocalFile(first));
    EXPECT_EQ(nowhere->folderID(), std::nullopt);
}

// A library that spells its masters through a link to a listed root: they are the root's folders,
// found or made below it; no access is asked and no second root is made, at this read or the
// next (which would merge it away again, and the read after make it again).
TEST_F(KTLibraryManagerTest, MastersSpelledThroughALinkLieInTheListedRoot) {
    const QString disk = makeDirectory(QStringLiteral("D"));
    makeDirectory(QStringLiteral("D/Sub"));
    const QString link = m_dir.filePath(QStringLiteral("Dlink"));
    ASSERT_TRUE(QFile::link(disk, link));
    {
        auto manager = startManager();
        // Only the top folder is listed. Sub is left out so that the first read has to make it
        // below the root, and the second has to find it in the saved catalog.
        manager->addFolders({manager->createFolderWithURL(QUrl::fromLocalFile(disk))});
        manager->prepareToTerminate();
    }
    for (const char *read : {"the first read", "the next"}) {
        SCOPED_TRACE(read);
        auto manager = startManager();
        NotificationRecorder recorder(*manager);
        const auto top = referencedItem(link + "/a.jpg");
        const auto below = referencedItem(link + "/Sub/b.jpg");
        manager->processReferencedLibraryItems({top, below});
        EXPECT_TRUE(recorder.named(kKTLibraryManagerWillShowGrantAccess).isEmpty());
        QStringList paths;
        for (const auto &folder : manager->allFolders()) paths.append(folder->folderPath());
        paths.sort();
        // Folders keep the root's spelling, not the link's. A path starting with Dlink here would
        // mean that a second root had been made for the same directory.
        EXPECT_EQ(paths, (QStringList{disk, disk + "/Sub"}));
        EXPECT_EQ(top->folderID(), manager->folderWithPath(disk)->folderID());
        EXPECT_EQ(below->folderID(), manager->folderWithPath(disk + "/Sub")->folderID());
        manager->prepareToTerminate();
    }
}

TEST_F(KTLibraryManagerTest, AccessToAMissingFolderIsNeitherAskedNorGranted) {
    auto manager = startManager();
    NotificationRecorder recorder(*manager);
    EXPECT_TRUE(
        manager->acquireAccessToFolderAtURL(QUrl::fromLocalFile(m_dir.filePath("none"))).isEmpty());
    // The whole record is checked, not one name, so that a request announced and then dropped
    // would also fail.
    EXPECT_TRUE(recorder.notifications.isEmpty());
}

}  // namespace
