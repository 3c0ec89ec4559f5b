#include "app/ktappdelegate.h"

#include <atomic>
#include <cstdio>
#include <functional>

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QScopeGuard>
#include <QThread>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/appdelegatetest.h"
#include "app/ktapprun.h"
#include "app/ktcommandline.h"
#include "app/ktmainwindowcontroller.h"
#include "controls/ktsettingskeys.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktlibrarymanager.h"
#include "libraries/ktimportoperation.h"
#include "platform/ktnotificationcenter.h"
#include "platform/ktobserverregistration.h"
#include "platform/ktuserdefaults.h"
#include "support/testutils.h"
#include "views/photolist/ktstagesetupcontroller.h"

namespace {

using appdelegatetests::answer;
using appdelegatetests::KTAppDelegateTest;
using appdelegatetests::question;
using appdelegatetests::writePhoto;
using testutils::waitUntil;

// Folders from outside: kept for the launch (appended, each once), refused while a sheet is up,
// imported at once after the launch.
TEST_F(KTAppDelegateTest, OpenedFoldersAreKeptUntilLaunchThenImported) {
    m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
    QDir(m_folder.path()).mkpath("More");
    writePhoto(m_folder.filePath("More/m.jpg"), 7);
    photo(1);
    KTAppRun run(m_folder.path(), *m_defaults);
    const QString photos = m_folder.filePath("Photos");
    const QString more = m_folder.filePath("More");
    run.delegate().openFiles({photos});
    run.delegate().openFiles({photos, more});
    EXPECT_EQ(run.delegate().urlsToAdd(),
              (QList<QUrl>{QUrl::fromLocalFile(photos), QUrl::fromLocalFile(more)}));

    run.delegate().setSheetDelayForTesting(200);
    bool launched = false;
    QObject::connect(&run.delegate(), &KTAppDelegate::launchFinished, [&] { launched = true; });
    run.delegate().applicationDidFinishLaunching();
    QCoreApplication::processEvents();
    // While the launch's sheet is up another launch's folder is refused, not kept.
    run.delegate().openFiles({m_folder.filePath("Pictures")});
    EXPECT_TRUE(run.delegate().urlsToAdd().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return launched; }));
    ASSERT_TRUE(waitUntil([&] { return run.listCount() == 2; }));

    // Each judged on its own, as at the launch: a path that is not there does not keep out the
    // folder after it, and every path that adds nothing is named.
    QDir(m_folder.path()).mkpath("Later");
    QDir(m_folder.path()).mkpath("Empty");
    writePhoto(m_folder.filePath("Later/l.jpg"), 9);
    run.delegate().openFiles(
        {m_folder.filePath("Gone"), m_folder.filePath("Empty"), m_folder.filePath("Later")});
    ASSERT_TRUE(waitUntil([&] { return question(run.delegate()) != nullptr; }));
    QMessageBox *box = question(run.delegate());
    EXPECT_EQ(box->text(), "2 items were not added to the Photo List.");
    for (const char *name : {"Gone\u201d can't be found.", "Empty\u201d holds no photos"})
        EXPECT_TRUE(box->informativeText().contains(name)) << box->informativeText().toStdString();
    answer(*box, "OK", false);
    ASSERT_TRUE(waitUntil([&] { return run.listCount() == 3; }));
}

// A launch keeps the saved Photo List unless one of its paths brings photos in: it then comes
// back as after a launch without paths. Each path is judged on its own: those that bring photos
// replace the saved list, whether it held their photos or not, and every path that adds nothing
// is named with its reason, in one alert, by its bytes when its name is not UTF-8. A quit that
// saves keeps what the list shows.
TEST_F(KTAppDelegateTest, EachLaunchPathIsJudgedOnItsOwnAndOnlyPhotosReplaceTheSavedList) {
    m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
    m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 1);
    for (int i = 0; i < 3; ++i) photo(i);
    {
        KTAppRun run(m_folder.path(), *m_defaults);
        ASSERT_TRUE(run.launch());
        ASSERT_TRUE(run.importFolder(m_folder.filePath("Photos"), 3));
        run.delegate().requestQuit();
        ASSERT_TRUE(waitUntil([&] { return run.quitRequested(); }));
    }
    ASSERT_EQ(catalogFileCount(), 3);

    const QString root = m_folder.path();
    const QByteArray rootBytes = QFile::encodeName(root);
    QDir(root).mkpath("Empty");
    QDir(root).mkpath("Notes");
    ASSERT_TRUE(testutils::writeFile(m_folder.filePath("Notes/todo.txt"), "milk"));
    QDir(root).mkpath("Two");
    writePhoto(m_folder.filePath("Two/a.jpg"), 5);
    writePhoto(m_folder.filePath("Two/b.jpg"), 6);
    // Names that are not UTF-8, which the temporary folder can't remove by itself.
    const QByteArray nonUTF8Folder = rootBytes + "/Vacances \xE9t\xE9";
    const QByteArray nonUTF8Photo = rootBytes + "/Latin/\xE9t\xE9.jpg";
    const auto cleanUp = qScopeGuard([&] {
        ::unlink(nonUTF8Photo.constData());
        ::rmdir(nonUTF8Folder.constData());
    });
    ASSERT_EQ(::mkdir(nonUTF8Folder.constData(), 0700), 0);
    QDir(root).mkpath("Latin");
    writePhoto(m_folder.filePath("Latin/p.jpg"), 7);
    ASSERT_EQ(::rename(QFile::encodeName(m_folder.filePath("Latin/p.jpg")).constData(),
                       nonUTF8Photo.constData()),
              0);

    auto missing = [&](const QString &name) {
        return QStringLiteral("\u201c%1/%2\u201d can't be found.").arg(root, name);
    };
    auto holdsNothing = [&](const QString &name) {
        return QStringLiteral("\u201c%1/%2\u201d holds no photos or videos to add.")
            .arg(root, name);
    };
    const QString nonUTF8Message = "1 item was left out because its name is not valid UTF-8.";
    struct Case {
        QList<QByteArray> arguments;
        // What the list shows and the catalog keeps after a quit that saves.
        qsizetype listed;
        // None: nothing is told.
        QString message;
        QStringList named = {};
        QString button = "OK";
    };
    // In this order: the saved list is the three photos until a launch brings the two in.
    const Case cases[] = {
        {{rootBytes + "/Gone/Away"}, 3, missing("Gone/Away")},
        {{nonUTF8Folder}, 3, nonUTF8Message, {root + "/Vacances \\xE9t\\xE9"}},
        {{QFile::encodeName(photo(0))},
         3,
         "You tried to add files. Please add a folder with your photos.",
         {},
         "Cancel"},
        {{"Empty"}, 3, holdsNothing("Empty")},
        {{"Notes"}, 3, holdsNothing("Notes")},
        {{"Latin"}, 3, nonUTF8Message, {root + "/Latin/\\xE9t\\xE9.jpg"}},
        // Not there: told as not found, named by its bytes, not as a name to rename.
        {{rootBytes + "/Gone \xE9t\xE9"}, 3, missing("Gone \\xE9t\\xE9")},
        {{"Gone", "Empty", "Notes/todo.txt"},
         3,
         "3 items were not added to the Photo List.",
         {missing("Gone"), holdsNothing("Empty"),
          QStringLiteral("\u201c%1/Notes/todo.txt\u201d is a file, not a folder.").arg(root)}},
        // A saved list of two folders, then one of them alone.
        {{"Two", "Photos"}, 5, {}},
        {{"Photos"}, 3, {}},
        {{"Gone", "Two"}, 2, missing("Gone")},
        {{"Two", "Gone"}, 2, missing("Gone")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        KTAppRun run(m_folder.path(), *m_defaults);
        ASSERT_TRUE(run.launch(ktapp::commandLinePaths(c.arguments, root)));
        if (QMessageBox *box = question(run.delegate()); !c.message.isEmpty()) {
            ASSERT_TRUE(box);
            EXPECT_EQ(box->text(), c.message);
            for (const QString &named : c.named) {
                EXPECT_TRUE(box->informativeText().contains(named))
                    << box->informativeText().toStdString();
            }
            answer(*box, c.button, false);
        }
        ASSERT_TRUE(waitUntil([&] {
            return !run.controller().setupViewController()->isLoading() &&
                   run.listCount() == c.listed;
        })) << run.listCount();
        EXPECT_FALSE(question(run.delegate()));
        run.delegate().requestQuit();
        ASSERT_TRUE(waitUntil([&] { return run.quitRequested(); }));
        EXPECT_EQ(catalogFileCount(), c.listed);
    }

    // A folder too large to look through before the launch is judged by what its import brings:
    // nothing keeps the saved list and is told as for an empty folder; a photo takes its place.
    QDir(root).mkpath("Large/Deep");
    ASSERT_TRUE(testutils::writeFile(m_folder.filePath("Large/Deep/notes.txt"), "milk"));
    for (const bool withPhoto : {false, true}) {
        SCOPED_TRACE(withPhoto ? "Large with a photo" : "Large without a photo");
        if (withPhoto) writePhoto(m_folder.filePath("Large/Deep/c.jpg"), 8);
        const qsizetype listed = withPhoto ? 1 : 2;
        KTAppRun run(m_folder.path(), *m_defaults);
        bool launched = false;
        QObject::connect(&run.delegate(), &KTAppDelegate::launchFinished, [&] { launched = true; });
        run.delegate().openFiles({m_folder.filePath("Large")});
        run.delegate().applicationDidFinishLaunching();
        run.controller().setupViewController()->setOpenedFolderLookLimitForTesting(2);
        ASSERT_TRUE(waitUntil([&] { return launched; }));
        if (!withPhoto) {
            ASSERT_TRUE(waitUntil([&] { return question(run.delegate()) != nullptr; }));
            EXPECT_EQ(question(run.delegate())->text(), holdsNothing("Large"));
            answer(*question(run.delegate()), "OK", false);
        }
        ASSERT_TRUE(waitUntil([&] {
            return !run.controller().setupViewController()->isLoading() &&
                   run.listCount() == listed;
        })) << run.listCount();
        EXPECT_FALSE(question(run.delegate()));
        run.delegate().requestQuit();
        ASSERT_TRUE(waitUntil([&] { return run.quitRequested(); }));
        EXPECT_EQ(catalogFileCount(), listed);
    }

    // Photos the minimum image size leaves out bring nothing: the saved list stays.
    QDir(root).mkpath("Tiny");
    for (int i = 0; i < 3; ++i) writePhoto(m_folder.filePath("Tiny/t%1.jpg").arg(i), i);
    m_defaults->setDouble(kKTMinImageSizeKey, 0.1);
    KTAppRun run(m_folder.path(), *m_defaults);
    ASSERT_TRUE(run.launch({m_folder.filePath("Tiny")}));
    QMessageBox *box = question(run.delegate());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), holdsNothing("Tiny"));
    answer(*box, "OK", false);
    EXPECT_EQ(run.listCount(), 1);
    EXPECT_FALSE(run.controller().setupViewController()->isLoading());
}

// A launch with a folder of photos keeps the saved Photo List in the catalog until the folder's
// photos arrive: a quit during the look, after it but before the catalog is opened, or once the
// import runs but has brought nothing yet, leaves the saved list as it was.
TEST_F(KTAppDelegateTest, AQuitBeforeTheOpenedPhotosArriveKeepsTheSavedList) {
    m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
    m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 1);
    writeCatalogOfPhotos(3);
    ASSERT_EQ(catalogFileCount(), 3);
    QDir(m_folder.path()).mkpath("Two");
    writePhoto(m_folder.filePath("Two/a.jpg"), 5);
    writePhoto(m_folder.filePath("Two/b.jpg"), 6);
    const QString two = m_folder.filePath("Two");
    for (const bool afterTheLook : {false, true}) {
        SCOPED_TRACE(afterTheLook ? "after the look" : "during the look");
        KTAppRun run(m_folder.path(), *m_defaults);
        std::atomic<bool> held = false;
        run.delegate().openFiles({two});
        run.delegate().applicationDidFinishLaunching();
        run.controller().setupViewController()->setLookHookForTesting(
            [&](bool looked, const std::function<bool()> &stop) {
                if (looked != afterTheLook) return;
                held = true;
                // Held until the quit drops the launch; the deadline only keeps a fault from
                // hanging the test.
                const QDeadlineTimer deadline(20000);
                while (!stop() && !deadline.hasExpired()) QThread::msleep(1);
            });
        ASSERT_TRUE(waitUntil([&] { return held.load(); }));
        run.delegate().requestQuit();
        ASSERT_TRUE(waitUntil([&] { return run.quitRequested(); }));
        EXPECT_EQ(catalogFileCount(), 3);
    }
    {
        SCOPED_TRACE("once the import runs");
        KTAppRun run(m_folder.path(), *m_defaults);
        run.delegate().openFiles({two});
        run.delegate().applicationDidFinishLaunching();
        // On the turn the import is queued, before any of its reports is handled.
        bool quit = false;
        QObject::connect(&run.controller(), &KTMainWindowController::commandStateChanged,
                         &run.delegate(), [&] {
                             if (quit || !run.controller().setupViewController()->isLoading())
                                 return;
                             quit = true;
                             run.delegate().requestQuit();
                         });
        ASSERT_TRUE(waitUntil([&] { return run.quitRequested(); }));
        EXPECT_TRUE(quit);
        EXPECT_EQ(catalogFileCount(), 3);
    }
    // Left alone, the folder's photos take the saved list's place.
    KTAppRun run(m_folder.path(), *m_defaults);
    ASSERT_TRUE(run.launch({two}));
    ASSERT_TRUE(waitUntil([&] {
        return !run.controller().setupViewController()->isLoading() && run.listCount() == 2;
    })) << run.listCount();
    run.delegate().requestQuit();
    ASSERT_TRUE(waitUntil([&] { return run.quitRequested(); }));
    EXPECT_EQ(catalogFileCount(), 2);
}

// Launches with folders below the saved list's root folder: each launch's folder takes the last
// one's place, and the child folders of the list it replaces go with it, so that no folder rows
// pile up in the catalog from launch to launch. The root folder stays.
TEST_F(KTAppDelegateTest, TheChildFoldersOfAReplacedListGoWithIt) {
    m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
    m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 1);
    writeCatalogOfPhotos(3);
    const QString listed = m_folder.filePath("Listed");
    for (const QString name : {"One", "One", "Two/Deep", "One"}) {
        SCOPED_TRACE(name.toStdString());
        const QString folder = listed + "/" + name;
        QDir().mkpath(folder);
        if (!QFileInfo::exists(folder + "/x.jpg")) writePhoto(folder + "/x.jpg", 3);
        KTAppRun run(m_folder.path(), *m_defaults);
        ASSERT_TRUE(run.launch({folder}));
        ASSERT_TRUE(waitUntil([&] {
            return !run.controller().setupViewController()->isLoading() && run.listCount() == 1;
        })) << run.listCount();
        run.delegate().requestQuit();
        ASSERT_TRUE(waitUntil([&] { return run.quitRequested(); }));
        EXPECT_EQ(catalogFileCount(), 1);
        KTLibraryManager catalog(QUrl::fromLocalFile(m_folder.filePath("Library.dhlib")));
        catalog.prepareToUse();
        catalog.readDataFromDatabase();
        // Below the folder of the test, in order.
        QStringList folders;
        for (const auto &row : catalog.allFolders())
            folders.append(row->folderPath().mid(m_folder.path().size() + 1));
        folders.sort();
        EXPECT_EQ(folders.join(' ').toStdString(), name == "Two/Deep"
                                                       ? "Listed Listed/Two Listed/Two/Deep"
                                                       : "Listed Listed/" + name.toStdString());
        catalog.prepareToTerminate();
    }
}

// One folder named twice, once through a link to the folder above it, in one launch's paths or
// in one hand-off to the running program: one root folder, spelled as named first, and each
// photo listed once, in the list and in the catalog the quit saves. Listed twice, the user would
// lock a photo in one copy and mark it in the other.
TEST_F(KTAppDelegateTest, TwoSpellingsOfOneFolderAddedTogetherMakeOneRoot) {
    setQuietLaunch();
    m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 1);
    const QString dcim = m_folder.filePath("D/DCIM");
    ASSERT_TRUE(QDir().mkpath(dcim));
    for (int i = 1; i <= 4; ++i) writePhoto(dcim + QStringLiteral("/p%1.jpg").arg(i), i);
    ASSERT_TRUE(QFile::link(m_folder.filePath("D"), m_folder.filePath("Dlink")));
    const QStringList paths{dcim, m_folder.filePath("Dlink/DCIM")};
    for (const bool handOff : {false, true}) {
        SCOPED_TRACE(handOff ? "one hand-off" : "one launch");
        QFile::remove(m_folder.filePath("Library.dhlib"));
        {
            KTAppRun run(m_folder.path(), *m_defaults);
            ASSERT_TRUE(run.launch(handOff ? QStringList() : paths));
            if (handOff) run.delegate().openFiles(paths);
            ASSERT_TRUE(waitUntil([&] {
                return !run.controller().setupViewController()->isLoading() && run.listCount() >= 4;
            })) << run.listCount();
            EXPECT_EQ(run.listCount(), 4);
            for (const auto &file : run.manager().allFiles())
                EXPECT_TRUE(file->filePath().startsWith(dcim + "/"))
                    << file->filePath().toStdString();
            run.delegate().requestQuit();
            ASSERT_TRUE(waitUntil([&] { return run.quitRequested(); }));
        }
        EXPECT_EQ(catalogFileCount(), 4);
        KTLibraryManager catalog(QUrl::fromLocalFile(m_folder.filePath("Library.dhlib")));
        catalog.prepareToUse();
        catalog.readDataFromDatabase();
        ASSERT_EQ(catalog.allFolders().size(), 1);
        EXPECT_EQ(catalog.allFolders().first()->folderPath(), dcim);
        catalog.prepareToTerminate();
    }
}

// A quit that asks while a launch's import still loads: what the import brings meanwhile waits,
// so that the answer acts on the list the question came up over. Save keeps the saved list;
// Cancel lets the import's photo take its place.
TEST_F(KTAppDelegateTest, TheQuitQuestionActsOnTheListItCameUpOver) {
    m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
    m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 0);
    writeCatalogOfPhotos(3);
    QDir(m_folder.path()).mkpath("Large/Deep");
    writePhoto(m_folder.filePath("Large/Deep/c.jpg"), 8);
    KTNotificationCenter &center = KTNotificationCenter::defaultCenter();
    for (const QString button : {"Save", "Cancel"}) {
        SCOPED_TRACE(button.toStdString());
        KTAppRun run(m_folder.path(), *m_defaults);
        // Ahead of the stage's own observers: the quit comes as the import starts, before the
        // Photo List has taken any of its reports.
        bool asked = false, finished = false;
        const KTObserverRegistration starts(
            center, center.addObserver(kKTImportOperationDidStartNotification, nullptr,
                                       [&](const KTNotification &) {
                                           if (asked) return;
                                           asked = true;
                                           run.delegate().requestQuit();
                                       }));
        const KTObserverRegistration finishes(
            center, center.addObserver(kKTImportOperationDidFinishNotification, nullptr,
                                       [&](const KTNotification &) { finished = true; }));
        run.delegate().openFiles({m_folder.filePath("Large")});
        run.delegate().applicationDidFinishLaunching();
        // Too large to look through: the saved list is shown while the import runs.
        run.controller().setupViewController()->setOpenedFolderLookLimitForTesting(2);
        ASSERT_TRUE(waitUntil([&] { return finished; }));
        ASSERT_TRUE(asked);
        QMessageBox *box = question(run.delegate());
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), "Would you like to save Photo List?");
        EXPECT_EQ(run.listCount(), 3);
        answer(*box, button, false);
        if (button == "Save") {
            ASSERT_TRUE(waitUntil([&] { return run.quitRequested(); }));
            EXPECT_EQ(catalogFileCount(), 3);
            continue;
        }
        ASSERT_TRUE(waitUntil([&] {
            return !run.controller().setupViewController()->isLoading() && run.listCount() == 1;
        })) << run.listCount();
        EXPECT_FALSE(run.quitRequested());
        EXPECT_FALSE(question(run.delegate()));
        run.delegate().requestQuit();
        ASSERT_TRUE(question(run.delegate()));
        answer(*question(run.delegate()), "Save", false);
        ASSERT_TRUE(waitUntil([&] { return run.quitRequested(); }));
        EXPECT_EQ(catalogFileCount(), 1);
    }
}

}  // namespace
