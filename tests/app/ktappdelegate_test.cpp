#include "app/ktappdelegate.h"

#include <atomic>
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/ktapprun.h"
#include "app/ktcommandline.h"
#include "app/ktmainwindow.h"
#include "app/ktmainwindowcontroller.h"
#include "app/ktstatisticsmanager.h"
#include "browser/ktbrowseritem.h"
#include "browser/ktbrowsermimedata.h"
#include "browser/ktbrowserview.h"
#include "controls/ktcommandrouter.h"
#include "controls/ktsettingskeys.h"
#include "controls/ktsheetrecord.h"
#include "engine/ktcompareresults.h"
#include "engine/ktcomparesettings.h"
#include "fileops/ktfilemanager.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktitemcontainer.h"
#include "libraries/ktimportoperation.h"
#include "libraries/ktlibrary.h"
#include "libraries/ktlibraryalbum.h"
#include "libraries/ktlibraryitem.h"
#include "platform/ktnotificationcenter.h"
#include "platform/ktobserverregistration.h"
#include "platform/ktuserdefaults.h"
#include "support/albumdatafixture.h"
#include "support/ktfileopsfakes.h"
#include "support/testutils.h"
#include "views/dialogs/ktcomparesettingsdialog.h"
#include "views/ktitemlistsupport.h"
#include "views/ktnavigationcontroller.h"
#include "views/marked/ktstagemarkedcontroller.h"
#include "views/mediapalette/ktmediapalettecontroller.h"
#include "views/photolist/ktstagesetupcontroller.h"
#include "views/results/ktstageresultscontroller.h"
#include "views/tipspalette/kttipspalettecontroller.h"

namespace {

using testutils::waitUntil;

// The question up on the main window, if any.
QMessageBox *question(KTAppDelegate &delegate) {
    QWidget *window = delegate.mainWindowController()->window();
    return qobject_cast<QMessageBox *>(ktcontrols::attachedSheet(window));
}

void answer(QMessageBox &box, const QString &title, bool dontShowAgain) {
    if (dontShowAgain) box.checkBox()->setChecked(true);
    for (QAbstractButton *button : box.buttons()) {
        if (button->text() == title) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << title.toStdString();
}

void writePhoto(const QString &path, int seed) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(seed * 40 % 360, 200, 200));
    ASSERT_TRUE(image.save(path, "JPEG"));
}

class KTAppDelegateTest : public KTAppRunTest {
protected:
    void SetUp() override {
        KTAppRunTest::SetUp();
        if (HasFatalFailure()) return;
        // The tips palette would open over every launch; the tests that want it turn it on.
        m_defaults->setBool(kKTShowTipsOnLaunchKey, false);
    }

    QString photo(int index) {
        const QString path = m_folder.filePath(QStringLiteral("Photos/p%1.jpg").arg(index));
        if (!QFileInfo::exists(path)) writePhoto(path, index);
        return path;
    }
};

// A new user: the Pictures folder holds one library, and Dupehound is opened with a folder of
// photos. The library is added once, the folder imported; quitting asks, Save keeps the list,
// and the next launch restores it.
TEST_F(KTAppDelegateTest, FirstLaunchAddsPicturesLibrariesOnceAndSavedListComesBack) {
    const QString library = m_folder.filePath("Pictures/Family.photolibrary");
    ASSERT_TRUE(
        albumdatafixture::writeLibrary(library, albumdatafixture::syntheticLibrary(library, 3)));
    for (int i = 0; i < 3; ++i) photo(i);
    m_defaults->removeObjectForKey(kKTShowTipsOnLaunchKey);
    {
        KTAppRun run(m_folder.path(), *m_defaults);
        ASSERT_TRUE(run.launch({m_folder.filePath("Photos")}));
        EXPECT_TRUE(run.delegate().mainWindowController()->mainWindow()->isMaximized());
        KTTipsPaletteController *tips = KTTipsPaletteController::sharedInstanceIfExist();
        ASSERT_TRUE(tips);
        EXPECT_TRUE(tips->isVisible());
        tips->window()->close();
        ASSERT_TRUE(waitUntil([&] { return run.listCount() == 3; }));
        ASSERT_TRUE(waitUntil([&] { return run.manager().allLibraries().size() == 1; }));
        EXPECT_FALSE(m_defaults->boolForKey(kKTLoadDefaultLibrariesOnLaunchKey));
        EXPECT_FALSE(m_defaults->boolForKey(kKTFirstTimeLaunchKey));

        run.delegate().requestQuit();
        QMessageBox *box = question(run.delegate());
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), "Would you like to save Photo List?");
        answer(*box, "Save", false);
        ASSERT_TRUE(waitUntil([&] { return run.quitRequested(); }));
    }
    {
        // Loading the Pictures folder again would add the library a second time.
        m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, true);
        KTAppRun run(m_folder.path(), *m_defaults);
        ASSERT_TRUE(run.launch());
        EXPECT_EQ(run.listCount(), 3);
        // As the first run left it.
        EXPECT_TRUE(run.delegate().mainWindowController()->mainWindow()->isMaximized());
        // Closed on the first run, the tips stay away.
        const KTTipsPaletteController *tips = KTTipsPaletteController::sharedInstanceIfExist();
        EXPECT_FALSE(tips && tips->isVisible());
        QThread::msleep(200);
        QCoreApplication::processEvents();
        EXPECT_EQ(run.manager().allLibraries().size(), 1);
    }
}

// The window comes back at the place and size it had at the quit, maximized if it was, read from
// the settings file by the next launch. A place off the screen or a size larger than it is
// brought inside the screen's available area; a stored value that is no geometry leaves the
// window at its default size.
TEST_F(KTAppDelegateTest, TheWindowComesBackAsItWasLeft) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    enum class Back { Exactly, Maximized, Inside };
    struct Case {
        const char *name;
        QRect placed;  // empty: maximized
        Back back;
    };
    const Case cases[] = {
        // Above the window's smallest size, which its bars' controls set.
        {"moved and sized", QRect(40, 50, 720, 380), Back::Exactly},
        {"maximized", QRect(), Back::Maximized},
        {"off the screen", QRect(available.right() + 900, available.bottom() + 700, 500, 380),
         Back::Inside},
        {"larger than the screen", QRect(10, 40, available.width() * 2, available.height() * 2),
         Back::Inside},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_defaults->setBool(kKTFirstTimeLaunchKey, false);
        m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
        m_defaults->removeObjectForKey(kKTMainWindowGeometryKey);
        {
            KTAppRun run(m_folder.path(), *m_defaults);
            ASSERT_TRUE(run.launch());
            KTMainWindow *window = run.delegate().mainWindowController()->mainWindow();
            EXPECT_FALSE(window->isMaximized());
            if (c.placed.isEmpty()) {
                window->showMaximized();
            } else {
                window->showNormal();
                window->setGeometry(c.placed);
            }
            QCoreApplication::processEvents();
            run.delegate().requestQuit();
            ASSERT_TRUE(waitUntil([&] { return run.quitRequested(); }));
        }
        // As the next process reads the settings.
        KTUserDefaults settings(m_defaults->filePath());
        KTAppRun run(m_folder.path(), settings);
        ASSERT_TRUE(run.launch());
        KTMainWindow *window = run.delegate().mainWindowController()->mainWindow();
        const QRect shown = window->geometry();
        EXPECT_EQ(window->isMaximized(), c.back == Back::Maximized);
        if (c.back == Back::Exactly) {
            EXPECT_EQ(shown, c.placed);
        } else if (c.back == Back::Inside) {
            EXPECT_TRUE(available.contains(shown))
                << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
        }
        run.delegate().requestQuit();
        ASSERT_TRUE(waitUntil([&] { return run.quitRequested(); }));
    }

    m_defaults->setObject(kKTMainWindowGeometryKey, QByteArray("not a geometry"));
    KTAppRun run(m_folder.path(), *m_defaults);
    ASSERT_TRUE(run.launch());
    KTMainWindow *window = run.delegate().mainWindowController()->mainWindow();
    EXPECT_FALSE(window->isMaximized());
    EXPECT_EQ(window->size(), QSize(1100, 720));
}

// Every setting of the quit question, with an empty and a filled list, every answer, with and
// without "Don't show again".
TEST_F(KTAppDelegateTest, QuitTable) {
    enum class Outcome { Saved, Cleaned, KeptRunning };
    struct Case {
        std::optional<int> keep;
        bool filled;
        const char *answer;  // null: no question expected
        bool box;
        Outcome outcome;
        std::optional<int> storedAfter;  // none: nothing stored
    };
    const Case cases[] = {
        {std::nullopt, false, nullptr, false, Outcome::Cleaned, std::nullopt},
        {0, false, nullptr, false, Outcome::Cleaned, 0},
        {1, false, nullptr, false, Outcome::Cleaned, 1},
        {2, false, nullptr, false, Outcome::Cleaned, 2},
        {-1, false, nullptr, false, Outcome::Cleaned, -1},
        {1, true, nullptr, false, Outcome::Saved, 1},
        {2, true, nullptr, false, Outcome::Cleaned, 2},
        {-1, true, nullptr, false, Outcome::Cleaned, -1},
        {std::nullopt, true, "Save", false, Outcome::Saved, std::nullopt},
        {std::nullopt, true, "Save", true, Outcome::Saved, 1},
        {std::nullopt, true, "Cancel", false, Outcome::KeptRunning, std::nullopt},
        {std::nullopt, true, "Cancel", true, Outcome::KeptRunning, std::nullopt},
        {std::nullopt, true, "Don't Save", false, Outcome::Cleaned, std::nullopt},
        {std::nullopt, true, "Don't Save", true, Outcome::Cleaned, 2},
        {0, true, "Save", false, Outcome::Saved, 0},
        {0, true, "Save", true, Outcome::Saved, 1},
        {0, true, "Cancel", false, Outcome::KeptRunning, 0},
        {0, true, "Cancel", true, Outcome::KeptRunning, 0},
        {0, true, "Don't Save", false, Outcome::Cleaned, 0},
        {0, true, "Don't Save", true, Outcome::Cleaned, 2},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(index++);
        QFile::remove(m_folder.filePath("Library.dhlib"));
        m_defaults->removeObjectForKey(kKTKeepPhotosBetweenSessionKey);
        if (c.keep) m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, *c.keep);
        m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
        {
            KTAppRun run(m_folder.path(), *m_defaults);
            ASSERT_TRUE(run.launch());
            if (c.filled) {
                photo(1);
                ASSERT_TRUE(run.importFolder(m_folder.filePath("Photos"), 1));
            }
            run.delegate().requestQuit();
            QMessageBox *box = question(run.delegate());
            ASSERT_EQ(box != nullptr, c.answer != nullptr);
            if (box) answer(*box, QString::fromUtf8(c.answer), c.box);
            if (c.outcome == Outcome::KeptRunning) {
                QThread::msleep(50);
                QCoreApplication::processEvents();
                EXPECT_FALSE(run.quitRequested());
                EXPECT_FALSE(question(run.delegate()));
            } else {
                ASSERT_TRUE(waitUntil([&] { return run.quitRequested(); }));
            }
        }
        if (c.storedAfter) {
            EXPECT_TRUE(m_defaults->hasStoredValueForKey(kKTKeepPhotosBetweenSessionKey));
            EXPECT_EQ(m_defaults->integerForKey(kKTKeepPhotosBetweenSessionKey), *c.storedAfter);
        } else {
            EXPECT_FALSE(m_defaults->hasStoredValueForKey(kKTKeepPhotosBetweenSessionKey));
        }
        const qsizetype expected = c.outcome == Outcome::Cleaned ? 0 : (c.filled ? 1 : 0);
        EXPECT_EQ(catalogFileCount(), expected);
    }
}

// The close button while the restore's sheet is up is refused, as for any sheet: the catalog is
// not cleaned while it is read, and the restored list arrives whole. (The Quit command drops the
// restore instead, ktapplicationquit_test.)
TEST_F(KTAppDelegateTest, CloseButtonDuringRestoreIsRefusedAndCleansNothing) {
    m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
    m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 1);
    {
        KTAppRun run(m_folder.path(), *m_defaults);
        ASSERT_TRUE(run.launch());
        photo(1);
        photo(2);
        ASSERT_TRUE(run.importFolder(m_folder.filePath("Photos"), 2));
        run.delegate().requestQuit();
        ASSERT_TRUE(waitUntil([&] { return run.quitRequested(); }));
    }
    m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 2);
    KTAppRun run(m_folder.path(), *m_defaults);
    run.delegate().setSheetDelayForTesting(300);
    bool launched = false;
    QObject::connect(&run.delegate(), &KTAppDelegate::launchFinished, [&] { launched = true; });
    run.delegate().applicationDidFinishLaunching();
    QCoreApplication::processEvents();
    ASSERT_TRUE(ktcontrols::hasAttachedSheet(run.delegate().mainWindowController()->window()));
    run.delegate().mainWindowController()->mainWindow()->close();
    ASSERT_TRUE(waitUntil([&] { return launched; }));
    EXPECT_FALSE(run.quitRequested());
    EXPECT_EQ(run.listCount(), 2);
    EXPECT_EQ(catalogFileCount(), 2);
}

// A restore that hands its files over in several slices: the sheet stays up until the last one
// is in, the list ends whole in the order of the sort settings (sorted on the worker), and the
// files gone since the save are asked about once, all of them.
TEST_F(KTAppDelegateTest, RestoreInSlicesEndsSortedAndAsksOnceAboutMissingFiles) {
    m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
    m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 1);
    {
        KTAppRun run(m_folder.path(), *m_defaults);
        ASSERT_TRUE(run.launch());
        for (int i = 0; i < 7; ++i) photo(i);
        ASSERT_TRUE(run.importFolder(m_folder.filePath("Photos"), 7));
        run.delegate().requestQuit();
        ASSERT_TRUE(waitUntil([&] { return run.quitRequested(); }));
    }
    ASSERT_TRUE(QFile::remove(m_folder.filePath("Photos/p2.jpg")));
    ASSERT_TRUE(QFile::remove(m_folder.filePath("Photos/p5.jpg")));
    m_defaults->setInteger(kKTSetupSortKindKey, ktitemlist::SortByTitle);
    m_defaults->setInteger(kKTSetupSortDirectionKey, ktitemlist::kSortDescending);

    KTAppRun run(m_folder.path(), *m_defaults);
    bool launched = false;
    QObject::connect(&run.delegate(), &KTAppDelegate::launchFinished, [&] { launched = true; });
    run.delegate().applicationDidFinishLaunching();
    KTMainWindowController &controller = run.controller();
    controller.setRestoreSliceSizeForTesting(3);
    QList<bool> sheetUpAtAppend;
    KTNotificationCenter &center = KTNotificationCenter::defaultCenter();
    const auto token = center.addObserver(
        kKTContainerDidAppendItemsNotification, controller.itemsContainer(),
        [&](const KTNotification &) {
            sheetUpAtAppend.append(ktcontrols::hasAttachedSheet(controller.window()));
        });
    ASSERT_TRUE(waitUntil([&] { return launched; }));
    center.removeObserver(token);

    EXPECT_EQ(sheetUpAtAppend, (QList<bool>{true, true, true}));
    QStringList names;
    for (const auto &item : controller.itemsContainer()->items()) names << item->fileName();
    EXPECT_EQ(names,
              (QStringList{"p6.jpg", "p5.jpg", "p4.jpg", "p3.jpg", "p2.jpg", "p1.jpg", "p0.jpg"}));
    QMessageBox *box = question(run.delegate());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(),
              "2 photos could not be located. Do you want to remove these photos from Photo "
              "List?");
    answer(*box, "Keep and Mark", false);
    ASSERT_TRUE(waitUntil([&] { return !question(run.delegate()); }));
    EXPECT_EQ(controller.itemsContainer()->numberOfMarkedItems(), 2);
    EXPECT_EQ(run.listCount(), 7);
}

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

// The menu item of `command` in the main window's menus, validated as its menu opens.
QAction *menuItem(KTAppDelegate &delegate, const QByteArray &command) {
    KTMainWindow *window = delegate.mainWindowController()->mainWindow();
    for (QAction *top : window->menuBar()->actions()) {
        QMenu *menu = top->menu();
        if (!menu) continue;
        for (QAction *action : menu->actions()) {
            if (KTCommandRouter::command(action) == command) {
                delegate.commandRouter()->validateAction(action);
                return action;
            }
        }
    }
    ADD_FAILURE() << "no menu item for " << command.toStdString();
    return nullptr;
}

// Stages switch forward and back, and the menus follow the stage on top and the Photo List.
TEST_F(KTAppDelegateTest, StagesAndMenuValidation) {
    m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
    KTAppRun run(m_folder.path(), *m_defaults);
    ASSERT_TRUE(run.launch());
    KTAppDelegate &delegate = run.delegate();
    KTMainWindowController *controller = delegate.mainWindowController();
    KTNavigationController *navigation = controller->navigationController();
    navigation->setTransitionDurationForTesting(1);
    ASSERT_EQ(navigation->numberOfChildViewControllers(), 1);
    EXPECT_EQ(controller->topStage(), controller->setupViewController());

    EXPECT_TRUE(menuItem(delegate, "showSetupMode:")->isChecked());
    EXPECT_FALSE(menuItem(delegate, "showResultsMode:")->isEnabled());
    EXPECT_FALSE(menuItem(delegate, "showMarkedPhotos:")->isEnabled());
    EXPECT_FALSE(menuItem(delegate, "clearPhotosList:")->isEnabled());
    // No photos, so none marked to show.
    EXPECT_FALSE(menuItem(delegate, "showMarkedMode:")->isEnabled());

    photo(1);
    photo(2);
    ASSERT_TRUE(run.importFolder(m_folder.filePath("Photos"), 2));
    EXPECT_TRUE(menuItem(delegate, "clearPhotosList:")->isEnabled());
    controller->itemsContainer()->markItems({controller->itemsContainer()->itemAtIndex(0)});
    EXPECT_TRUE(menuItem(delegate, "showMarkedPhotos:")->isEnabled());
    controller->setCompareResults(std::make_shared<KTCompareResults>());
    EXPECT_TRUE(menuItem(delegate, "showResultsMode:")->isEnabled());

    // Marked Photos goes straight above the Photo List; choosing it again changes nothing.
    menuItem(delegate, "showMarkedPhotos:")->trigger();
    navigation->finishTransition();
    EXPECT_EQ(navigation->numberOfChildViewControllers(), 2);
    EXPECT_EQ(controller->topStage(), controller->markedViewController());
    EXPECT_TRUE(menuItem(delegate, "showMarkedMode:")->isChecked());
    EXPECT_FALSE(menuItem(delegate, "showMarkedPhotos:")->isEnabled());
    controller->showMarkedMode();
    EXPECT_FALSE(navigation->isTransitioning());
    EXPECT_EQ(navigation->numberOfChildViewControllers(), 2);

    // Folders opened while another stage is in front are refused there.
    EXPECT_FALSE(controller->importItemsAtURLs({QUrl::fromLocalFile(m_folder.filePath("Photos"))}));

    // Back to the Photo List pops; the list stays as it was.
    menuItem(delegate, "showSetupMode:")->trigger();
    navigation->finishTransition();
    EXPECT_EQ(navigation->numberOfChildViewControllers(), 1);
    EXPECT_EQ(controller->topStage(), controller->setupViewController());
    EXPECT_EQ(run.listCount(), 2);
}

// Help > Tips shows the palette and hides it again; hiding switches it off for the next launch.
TEST_F(KTAppDelegateTest, TipsMenuCommandTogglesThePalette) {
    m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
    m_defaults->setBool(kKTShowTipsOnLaunchKey, true);
    KTAppRun run(m_folder.path(), *m_defaults);
    ASSERT_TRUE(run.launch());
    KTTipsPaletteController *tips = KTTipsPaletteController::sharedInstanceIfExist();
    ASSERT_TRUE(tips);
    ASSERT_TRUE(tips->isVisible());

    QAction *item = menuItem(run.delegate(), "showHideTipsPalette:");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), "Tips");
    item->trigger();
    EXPECT_FALSE(tips->isVisible());
    EXPECT_FALSE(m_defaults->boolForKey(kKTShowTipsOnLaunchKey));
    item->trigger();
    EXPECT_TRUE(tips->isVisible());
    EXPECT_EQ(KTTipsPaletteController::sharedInstanceIfExist(), tips);

    // Its help entries reach the application's own commands.
    const QList<QAction *> entries = tips->otherActionsPopup()->menu()->actions();
    ASSERT_FALSE(entries.isEmpty());
    for (QAction *entry : entries) EXPECT_TRUE(entry->isEnabled());
}

// Empty Cache is offered while the cache folder exists, asks first, and empties it.
TEST_F(KTAppDelegateTest, EmptyCacheAsksAndEmptiesTheFolder) {
    m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
    KTAppRun run(m_folder.path(), *m_defaults);
    ASSERT_TRUE(run.launch());
    const QString cache = KTImage::cachedThumbnailsDirectoryPath();
    QDir(cache).removeRecursively();
    EXPECT_FALSE(menuItem(run.delegate(), "emptyCache:")->isEnabled());

    ASSERT_TRUE(QDir().mkpath(cache + "/some/folder"));
    QAction *item = menuItem(run.delegate(), "emptyCache:");
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    QMessageBox *box = question(run.delegate());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "Are you sure you want to empty the cache?");
    answer(*box, "Cancel", false);
    EXPECT_TRUE(QFileInfo::exists(cache));

    item->trigger();
    box = question(run.delegate());
    ASSERT_TRUE(box);
    answer(*box, "Empty", false);
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(cache); }));
    EXPECT_FALSE(menuItem(run.delegate(), "emptyCache:")->isEnabled());
}

// Clearing asks first; Cancel changes nothing, Clear empties the list and the catalog.
TEST_F(KTAppDelegateTest, ClearPhotoListAsksFirst) {
    m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
    KTAppRun run(m_folder.path(), *m_defaults);
    ASSERT_TRUE(run.launch());
    photo(1);
    ASSERT_TRUE(run.importFolder(m_folder.filePath("Photos"), 1));
    KTMainWindowController *controller = run.delegate().mainWindowController();

    controller->clearPhotosList();
    QMessageBox *box = question(run.delegate());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "Are you sure you want to clear Photo List?");
    answer(*box, "Cancel", false);
    EXPECT_EQ(run.listCount(), 1);

    controller->clearPhotosList();
    box = question(run.delegate());
    ASSERT_TRUE(box);
    answer(*box, "Clear", false);
    EXPECT_EQ(run.listCount(), 0);
    EXPECT_TRUE(run.manager().allFiles().isEmpty());
}

// Items moved or trashed by the file manager leave the catalog and the list: catalog files by
// their id, photo-library items through the catalog files that share their identity.
TEST_F(KTAppDelegateTest, MovedAndTrashedItemsLeaveTheList) {
    m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
    KTCountingSleepInhibitor inhibitor;
    KTFileManager fileManager(&inhibitor);
    KTAppRun run(m_folder.path(), *m_defaults, {.fileManager = &fileManager});
    ASSERT_TRUE(run.launch());
    for (int i = 1; i <= 3; ++i) photo(i);
    ASSERT_TRUE(run.importFolder(m_folder.filePath("Photos"), 3));
    const KTImageList files = run.manager().allFiles();
    files.at(1)->setLibraryItemUUID(QStringLiteral("LIBRARY-ITEM"));

    auto libraryItem = std::make_shared<KTTestOperationItem>();
    libraryItem->fileID = 0;
    libraryItem->libraryItemUUID = QStringLiteral("LIBRARY-ITEM");
    auto unknown = std::make_shared<KTTestOperationItem>();
    unknown->fileID = 0;
    unknown->libraryItemUUID = QStringLiteral("NOT-IN-THE-CATALOG");
    KTOperationItemList trashed{files.at(0), libraryItem, unknown};
    KTNotificationCenter::defaultCenter().post(
        kKTFileManagerDidMoveItemsToTrashNotification, &fileManager,
        {{kKTFileManagerItemsKey, QVariant::fromValue(trashed)}});
    EXPECT_EQ(run.listCount(), 1);
    ASSERT_EQ(run.manager().allFiles().size(), 1);
    EXPECT_EQ(run.manager().allFiles().first(), files.at(2));
}

// A new user drops a folder of photos on the empty Photo List, selects two, moves them to the
// Trash and saves the list at quit; the next launch shows the rest as it was left.
TEST_F(KTAppDelegateTest, NewUserDropsTrashesAndComesBack) {
    m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
    for (int i = 0; i < 3; ++i) photo(i);
    KTCountingSleepInhibitor inhibitor;
    KTFileManager fileManager(&inhibitor);
    QString kept;
    {
        KTAppRun run(m_folder.path(), *m_defaults, {.fileManager = &fileManager});
        ASSERT_TRUE(run.launch());
        KTMainWindowController *controller = run.delegate().mainWindowController();
        KTStageSetupController *stage = controller->setupViewController();
        ASSERT_TRUE(stage->importItemsAtURLs({QUrl::fromLocalFile(m_folder.filePath("Photos"))}));
        ASSERT_TRUE(waitUntil([&] { return !stage->isLoading() && run.listCount() == 3; }));
        KTBrowserView *browser = stage->imageBrowser();
        EXPECT_EQ(browser->numberOfItems(), 3);
        const KTItemContainer &container = *controller->itemsContainer();
        EXPECT_EQ(stage->numberOfPhotosLabel()->text(),
                  ktitemlist::photoListStatusLine(false, 3, 0, 0, 0, container.totalSize()));

        browser->setSelectionIndexes(KTIndexRangeSet({0, 1}), false);
        const QStringList trashed = stage->selectedPaths();
        ASSERT_EQ(trashed.size(), 2);
        kept = controller->itemsContainer()->items().at(2)->filePath();
        ASSERT_TRUE(controller->sendCommand("moveToTrash:", nullptr));
        QMessageBox *box = question(run.delegate());
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), "Are you sure you want to delete the 2 selected photos?");
        answer(*box, "Trash", false);
        ASSERT_TRUE(waitUntil([&] {
            QMessageBox *summary = question(run.delegate());
            return summary && summary != box && summary->text().startsWith("2 photos");
        }));
        answer(*question(run.delegate()), "OK", false);
        EXPECT_EQ(run.listCount(), 1);
        EXPECT_EQ(browser->numberOfItems(), 1);
        const QString trash = QDir::homePath() + "/.local/share/Trash";
        for (const QString &path : trashed) {
            const QString name = QFileInfo(path).fileName();
            EXPECT_FALSE(QFile::exists(path));
            EXPECT_TRUE(QFile::exists(trash + "/files/" + name)) << name.toStdString();
            EXPECT_TRUE(QFile::exists(trash + "/info/" + name + ".trashinfo"))
                << name.toStdString();
        }

        stage->setInfoPanelVisible(false);
        stage->setZoomValue(0.9);
        run.delegate().requestQuit();
        QMessageBox *save = question(run.delegate());
        ASSERT_TRUE(save);
        answer(*save, "Save", false);
        ASSERT_TRUE(waitUntil([&] { return run.quitRequested(); }));
    }
    {
        KTAppRun run(m_folder.path(), *m_defaults, {.fileManager = &fileManager});
        ASSERT_TRUE(run.launch());
        ASSERT_EQ(run.listCount(), 1);
        KTStageSetupController *stage =
            run.delegate().mainWindowController()->setupViewController();
        ASSERT_EQ(stage->imageBrowser()->numberOfItems(), 1);
        EXPECT_EQ(stage->filteredItems().first()->filePath(), kept);
        EXPECT_FALSE(stage->isInfoPanelVisible());
        EXPECT_FALSE(stage->infoButton()->isChecked());
        EXPECT_EQ(stage->horizontalSplitView()->sizes().value(1), 0);
        EXPECT_DOUBLE_EQ(stage->zoomValue(), 0.9);
    }
}

// A new user adds a folder of photos, each with a copy saved again at a lower quality, compares
// them for similar photos, lets Auto Mark mark the copies and trashes the marked ones: one photo
// of each group stays, the rest is in the Trash, and the summary and the statistics count it.
TEST_F(KTAppDelegateTest, NewUserComparesAutoMarksAndTrashesTheCopies) {
    m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
    const int originals = 3;
    for (int i = 0; i < originals; ++i) {
        // Three smooth pictures unlike each other, so that saving again changes them little:
        // gradients across, down and back across.
        QImage image(160, 120, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const int value = i == 0   ? x * 255 / image.width()
                                  : i == 1 ? y * 255 / image.height()
                                           : 255 - x * 255 / image.width();
                image.setPixel(x, y, qRgb(value, (value + 80 * i) % 256, 255 - value));
            }
        }
        ASSERT_TRUE(
            image.save(m_folder.filePath(QStringLiteral("Photos/p%1.jpg").arg(i)), "JPEG", 95));
        const QImage reread(m_folder.filePath(QStringLiteral("Photos/p%1.jpg").arg(i)));
        ASSERT_TRUE(reread.save(m_folder.filePath(QStringLiteral("Photos/p%1 copy.jpg").arg(i)),
                                "JPEG", 75));
    }
    KTCountingSleepInhibitor inhibitor;
    KTFileManager fileManager(&inhibitor);
    KTAppRun run(m_folder.path(), *m_defaults, {.fileManager = &fileManager});
    ASSERT_TRUE(run.launch());
    KTMainWindowController *controller = run.delegate().mainWindowController();
    ASSERT_TRUE(run.importFolder(m_folder.filePath("Photos"), 2 * originals));

    ASSERT_TRUE(controller->sendCommand("startComparing:", nullptr));
    auto *settings =
        qobject_cast<KTCompareSettingsDialog *>(ktcontrols::attachedSheet(controller->window()));
    ASSERT_TRUE(settings);
    settings->compareSettings()->setCompareToFindKind(
        KTCompareSettings::CompareKind::SimilarPhotos);
    settings->defaultButtonClick();

    // The question comes as the Results stage appears.
    QMessageBox *ask = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            ask = question(run.delegate());
            return ask && ask->text() == "Would you like to mark photos automatically?";
        },
        60000));
    KTStageResultsController *results = controller->resultsViewController();
    ASSERT_TRUE(results);
    EXPECT_EQ(controller->topStage(), results);
    const auto groups = controller->compareResults();
    ASSERT_EQ(groups->numberOfGroups(), originals);
    answer(*ask, "Auto Mark", false);
    KTItemContainer &container = *controller->itemsContainer();
    ASSERT_TRUE(waitUntil([&] { return container.numberOfMarkedItems() == originals; }));
    QStringList marked, kept;
    for (qsizetype g = 0; g < groups->numberOfGroups(); ++g) {
        ASSERT_EQ(groups->numberOfItemsInGroup(g), 2);
        for (const auto &item : groups->groupAtIndex(g)->items())
            (item->isMarked() ? marked : kept).append(item->filePath());
    }
    ASSERT_EQ(kept.size(), originals);

    results->removeAllInBoxButton()->click();
    QMessageBox *confirm = question(run.delegate());
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->text(), "Are you sure you want to delete the 3 marked photos?");
    answer(*confirm, "Trash", false);
    ASSERT_TRUE(waitUntil([&] {
        QMessageBox *summary = question(run.delegate());
        return summary && summary != confirm && summary->text().startsWith("3 photos");
    }));
    answer(*question(run.delegate()), "OK", false);

    EXPECT_EQ(run.listCount(), originals);
    EXPECT_EQ(container.numberOfMarkedItems(), 0);
    // Every group shrank to one photo and left the results.
    EXPECT_EQ(groups->numberOfGroups(), 0);
    EXPECT_FALSE(results->automarkButton()->isEnabled());
    const QString trash = QDir::homePath() + "/.local/share/Trash";
    for (const QString &path : marked) {
        const QString name = QFileInfo(path).fileName();
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_TRUE(QFile::exists(trash + "/files/" + name)) << name.toStdString();
    }
    for (const QString &path : kept) EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    EXPECT_EQ(KTStatisticsManager::sharedInstance().lastFreedCount(), quint64(originals));
}

// A new user opens the Media Browser, drops an iPhoto library on it, opens an album, filters it
// and drags three photos onto the Photo List: each is imported once and ticked in the palette.
TEST_F(KTAppDelegateTest, NewUserDragsLibraryPhotosFromTheMediaBrowser) {
    m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
    m_defaults->setBool(kKTShowMediaBrowserOnLaunchKey, false);
    const QString path = m_folder.filePath("Family.photolibrary");
    albumdatafixture::Library library;
    library.archivePath = path;
    albumdatafixture::Album album;
    album.albumID = 1;
    album.guid = QStringLiteral("album-summer");
    album.name = QStringLiteral("Summer");
    const QStringList titles{"Beach 1", "Beach 2", "Dunes", "beach 3", "Harbour"};
    QDir().mkpath(path + QStringLiteral("/Originals"));
    for (int i = 0; i < titles.size(); ++i) {
        albumdatafixture::Image image;
        image.key = QString::number(i + 1);
        image.guid = QStringLiteral("image-%1").arg(i);
        image.caption = titles[i];
        image.originalPath = QStringLiteral("%1/Originals/%2.jpg").arg(path).arg(i);
        image.imagePath = image.originalPath;
        image.date = 300000000.0 + i * 60.0;
        writePhoto(image.originalPath, i);
        library.images.append(image);
        if (i < 4) album.keys.append(image.key);
    }
    library.albums.append(album);
    ASSERT_TRUE(albumdatafixture::writeLibrary(path, library));

    KTAppRun run(m_folder.path(), *m_defaults);
    ASSERT_TRUE(run.launch());
    KTMainWindowController *controller = run.delegate().mainWindowController();
    EXPECT_FALSE(controller->mediaPaletteIfExists());
    ASSERT_TRUE(controller->sendCommand("toggleMediaPalette:", nullptr));
    KTMediaPaletteController *palette = controller->mediaPaletteIfExists();
    ASSERT_TRUE(palette);
    ASSERT_TRUE(palette->isVisible());
    EXPECT_EQ(palette->window()->parentWidget(), controller->window());

    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(path)});
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    ASSERT_TRUE(palette->overlayViewPerformDragOperation(*palette->overlayDroppableView(), drop));
    ASSERT_TRUE(waitUntil([&] { return !palette->isReading(); }));
    const auto added = std::dynamic_pointer_cast<KTLibrary>(palette->selectedLibraryNode());
    ASSERT_TRUE(added);
    // The album lies somewhere below the library's own folders.
    std::shared_ptr<KTLibraryAlbum> summer;
    std::function<void(const KTLibraryNode &)> find = [&](const KTLibraryNode &node) {
        for (qint64 i = 0; i < node.numberOfAlbums() && !summer; ++i) {
            const auto album = node.albumAtIndex(i);
            if (album->title() == QStringLiteral("Summer"))
                summer = album;
            else
                find(*album);
        }
    };
    find(*added);
    ASSERT_TRUE(summer);
    palette->selectLibraryNode(summer.get());
    QTest::keyClicks(palette->filterSearchField(), QStringLiteral("beach"));
    KTBrowserView *browser = palette->imageBrowser();
    ASSERT_EQ(browser->numberOfItems(), 3);
    EXPECT_EQ(palette->itemsLabel()->text(), "3 items displayed");

    // The drag: the palette's browser writes its selection, the Photo List's browser reads it.
    // Dropped twice, the photos still come in once.
    KTStageSetupController *stage = controller->setupViewController();
    browser->setSelectionIndexes(KTIndexRangeSet({0, 1, 2}), false);
    for (int attempt = 0; attempt < 2; ++attempt) {
        KTBrowserMimeData data;
        ASSERT_EQ(browser->writeSelectedItemsToPasteboard(data), 3);
        ASSERT_TRUE(stage->imageBrowser()->readItemsFromPasteboard(&data));
        ASSERT_TRUE(waitUntil([&] { return !stage->isLoading() && run.listCount() == 3; }));
    }
    EXPECT_EQ(run.listCount(), 3);
    EXPECT_EQ(run.manager().allFiles().size(), 3);
    for (qint64 i = 0; i < browser->numberOfItems(); ++i) {
        const auto item = browser->itemAtIndex(i);
        palette->browserViewUpdateItem(browser, *item, i, 0);
        EXPECT_TRUE(item->isImported()) << item->browserItemTitle().toStdString();
    }
    EXPECT_EQ(palette->importedItemUUIDs().size(), 3);
}

}  // namespace
