#include "libraries/ktimportoperation.h"

#include <atomic>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include "foundation/ktuttype.h"
#include "importoperationtest.h"
#include "items/ktfileinfo.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktlibrarymanager.h"
#include "libraries/ktlibrary.h"
#include "libraries/ktlibraryitem.h"
#include "platform/kterror.h"
#include "support/albumdatafixture.h"
#include "support/logcapture.h"
#include "support/notificationrecorder.h"
#include "support/testutils.h"

namespace {

using importoperationtests::imageTypes;
using importoperationtests::KTImportOperationTest;
using importoperationtests::pathsOf;

// A step clock: every reading is `step` later than the one before.
KTBatchClock::Clock steppingClock(std::chrono::milliseconds step,
                                  std::function<void(int reading)> onReading = {}) {
    auto now = std::make_shared<KTBatchClock::TimePoint>();
    auto readings = std::make_shared<int>(0);
    return [now, readings, step, onReading] {
        if (onReading) onReading((*readings)++);
        *now += step;
        return *now;
    };
}

TEST_F(KTImportOperationTest, OnlyFoldersLeadingToAnAcceptedFileAreImported) {
    const QString photo = makeJPEG(QStringLiteral("Drop/A/B/C/photo.jpg"));
    makeFile(QStringLiteral("Drop/Empty/Deeper/readme.txt"));
    makeJPEG(QStringLiteral("Drop/.hidden/unseen.jpg"));
    makeJPEG(QStringLiteral("Drop/.unseen.jpg"));
    // An application bundle is a package but no library: neither entered nor counted.
    makeJPEG(QStringLiteral("Drop/Tool.app/Contents/icon.jpg"));
    // A link back up the tree is not followed, so the walk ends; a link to a photo is no file.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("Drop")), path(QStringLiteral("Drop/A/loop"))));
    ASSERT_TRUE(QFile::link(photo, path(QStringLiteral("Drop/A/B/link.jpg"))));

    const auto operation = importOf({QStringLiteral("Drop")});
    LogCapture log("kt.libraries");
    const QList<KTNotification> posted = run(operation);
    // The drop has no catalog folder above it, as most have: it becomes a root folder, which is
    // no fault to log.
    EXPECT_TRUE(log.warnings().filter("parent folder").isEmpty())
        << log.warnings().join('\n').toStdString();

    const QStringList names = {
        kKTImportOperationDidStartNotification,
        kKTImportOperationDidUpdateFilesNotification,
        kKTImportOperationDidUpdateFoldersNotification,
        kKTImportOperationDidUpdateLibrariesNotification,
        kKTImportOperationDidCreateFoldersNotification,
        kKTImportOperationDidCreateLibrariesNotification,
        kKTImportOperationDidCreateFilesNotification,
        kKTImportOperationDidFinishNotification,
    };
    QStringList postedNames;
    for (const auto &n : posted) postedNames.append(n.name());
    EXPECT_EQ(postedNames, names);

    EXPECT_EQ(pathsOf(operation->createdFolders()),
              (QStringList{path("Drop"), path("Drop/A"), path("Drop/A/B"), path("Drop/A/B/C")}));
    ASSERT_EQ(pathsOf(operation->createdFiles()), QStringList{photo});
    EXPECT_EQ(operation->skippedItemCount(), 0u);

    // The chain is linked, and the file was attached to its folder before it was announced.
    const KTFolderList folders = operation->createdFolders();
    EXPECT_EQ(folders[0]->parentFolder(), nullptr);
    EXPECT_EQ(folders[3]->parentFolder(), folders[2]);
    EXPECT_EQ(folders[2]->parentFolder(), folders[1]);
    const auto file = operation->createdFiles().first();
    EXPECT_EQ(file->parentFolder(), folders[3]);
    EXPECT_EQ(file->fileInfo()->width(), 64);
    const KTNotification batch = posted[6];
    EXPECT_EQ(batch.value(kKTImportOperationCreatedFilesKey).value<KTImageList>(),
              KTImageList{file});
    EXPECT_DOUBLE_EQ(batch.doubleValue(kKTImportOperationProgressKey), 1.0);
    EXPECT_EQ(posted.last().value(kKTImportOperationSkippedCountKey).value<quint64>(), 0u);
}

TEST_F(KTImportOperationTest, AFolderDroppedWithItsParentIsWalkedOnceAndItsFilesAreOnlyMade) {
    const QString top = makeJPEG(QStringLiteral("Drop/top.jpg"));
    const QString inner = makeJPEG(QStringLiteral("Drop/Sub/inner.jpg"));

    const auto operation = importOf({QStringLiteral("Drop"), QStringLiteral("Drop/Sub")});
    const QList<KTNotification> posted = run(operation);

    ASSERT_EQ(pathsOf(operation->createdFiles()), (QStringList{top, inner}));
    EXPECT_TRUE(operation->updatedFiles().isEmpty())
        << "a file made by this import is not also one it updates";
    EXPECT_TRUE(operation->updatedFolders().isEmpty());
    EXPECT_EQ(pathsOf(operation->createdFolders()), (QStringList{path("Drop"), path("Drop/Sub")}));
    KTImageList announced;
    for (const auto &n : posted)
        if (n.name() == kKTImportOperationDidCreateFilesNotification)
            announced.append(n.value(kKTImportOperationCreatedFilesKey).value<KTImageList>());
    EXPECT_EQ(announced, operation->createdFiles());

    const auto made = operation->createdFiles().last();
    EXPECT_EQ(made->parentFolder(), operation->createdFolders().last());
    EXPECT_EQ(made->fileURL(), QUrl::fromLocalFile(inner));
    EXPECT_EQ(made->fileName(), QStringLiteral("inner.jpg"));
    EXPECT_EQ(made->fileInfo()->width(), 64);
}

TEST_F(KTImportOperationTest, FiltersFollowTypeFileSizeAndImageSize) {
    struct Case {
        const char *name;
        std::function<void(KTImportOperation &)> configure;
        QStringList accepted;  // file names among the ones written below
        quint64 skipped;
    };
    const QList<Case> cases = {
        {"no limits",
         [](KTImportOperation &) {},
         {"1023.jpg", "1024.jpg", "damaged.jpg", "wide.jpg"},
         0},
        // A type outside allTypes is not counted; one outside allowedTypes is.
        {"allowed types",
         [](KTImportOperation &o) { o.setAllowedTypes(QSet<QString>{"public.png"}); },
         {},
         4},
        {"no type filters",
         [](KTImportOperation &o) {
             o.setAllTypes(std::nullopt);
             o.setAllowedTypes(QSet<QString>{"public.jpeg"});
         },
         {"1023.jpg", "1024.jpg", "damaged.jpg", "wide.jpg"},
         1},
        {"minimum file size",
         [](KTImportOperation &o) { o.setFileSizeMin(1024); },
         {"1024.jpg", "wide.jpg"},
         2},
        {"maximum file size",
         [](KTImportOperation &o) { o.setFileSizeMax(1023); },
         {"1023.jpg", "damaged.jpg"},
         2},
        // Image sizes are read from the files after the walk: refused files are counted and
        // stay among the created files, but are never announced in a batch.
        {"minimum image size", [](KTImportOperation &o) { o.setImageSizeMin(1000); }, {}, 4},
        {"maximum image size",
         [](KTImportOperation &o) { o.setImageSizeMax(3000); },
         {"1023.jpg", "1024.jpg", "damaged.jpg"},
         1},
    };
    makeFile(QStringLiteral("Drop/1023.jpg"), 1023);
    makeFile(QStringLiteral("Drop/1024.jpg"), 1024);
    makeFile(QStringLiteral("Drop/notes.txt"), 2000);
    // A damaged image answers no metadata: no size, so any image-size minimum refuses it.
    makeFile(QStringLiteral("Drop/damaged.jpg"), 20);
    makeJPEG(QStringLiteral("Drop/wide.jpg"), {4000, 800});
    const QString damaged = path("Drop/damaged.jpg");

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto operation = importOf({QStringLiteral("Drop")});
        c.configure(*operation);
        const QList<KTNotification> posted = run(operation);
        QStringList announced;
        for (const auto &n : posted) {
            if (n.name() != kKTImportOperationDidCreateFilesNotification) continue;
            for (const auto &file : n.value(kKTImportOperationCreatedFilesKey).value<KTImageList>())
                announced.append(file->fileName());
        }
        EXPECT_EQ(announced, c.accepted);
        EXPECT_EQ(operation->skippedItemCount(), c.skipped);
        EXPECT_EQ(posted.last().value(kKTImportOperationSkippedCountKey).value<quint64>(),
                  c.skipped);
        for (const auto &file : operation->createdFiles()) {
            if (file->filePath() == damaged) {
                EXPECT_FALSE(file->fileInfo()->width().has_value());
            }
        }
    }
}

TEST_F(KTImportOperationTest, AFolderDroppedBelowACatalogFolderGetsTheFoldersBetween) {
    const QString photo = makeJPEG(QStringLiteral("Root/X/Y/Drop/photo.jpg"));
    auto root = m_manager->createFolderWithURL(QUrl::fromLocalFile(path("Root")));
    m_manager->addFolders({root});

    const auto first = importOf({QStringLiteral("Root/X/Y/Drop")});
    store(run(first));
    EXPECT_EQ(pathsOf(first->createdFolders()),
              (QStringList{path("Root/X"), path("Root/X/Y"), path("Root/X/Y/Drop")}));
    const KTFolderList made = first->createdFolders();
    EXPECT_EQ(made[0]->parentFolder(), root);
    EXPECT_EQ(made[2]->parentFolder(), made[1]);
    EXPECT_TRUE(root->containsFolder(made[2].get(), true));
    EXPECT_EQ(pathsOf(first->createdFiles()), QStringList{photo});

    // Again: everything is known and in place, so nothing is made and nothing reported.
    const auto again = importOf({QStringLiteral("Root/X/Y/Drop")});
    run(again);
    EXPECT_TRUE(again->createdFolders().isEmpty());
    EXPECT_TRUE(again->createdFiles().isEmpty());
    EXPECT_TRUE(again->updatedFolders().isEmpty());
    EXPECT_TRUE(again->updatedFiles().isEmpty());

    // A folder that lost its parent is linked in again and reported as updated.
    made[1]->removeFolder(made[2]);
    const auto relinked = importOf({QStringLiteral("Root/X/Y/Drop")});
    run(relinked);
    EXPECT_EQ(relinked->updatedFolders(), KTFolderList{made[2]});
    EXPECT_EQ(made[2]->parentFolder(), made[1]);
}

TEST_F(KTImportOperationTest, BatchesFollowTheClockAndACancelStillPostsTheEnd) {
    for (int i = 0; i < 5; ++i) makeJPEG(QStringLiteral("Drop/%1.jpg").arg(i));

    {
        SCOPED_TRACE("batches about every 0.25 s");
        const auto operation = importOf({QStringLiteral("Drop")});
        // 0.1 s a file: the deadline passes after the third file, then the last one ends it.
        operation->setClockForTesting(steppingClock(std::chrono::milliseconds(100)));
        NotificationRecorder recorder(operation.get());
        run(operation);
        const auto batches = recorder.named(kKTImportOperationDidCreateFilesNotification);
        ASSERT_EQ(batches.size(), 2);
        EXPECT_EQ(batches[0].value(kKTImportOperationCreatedFilesKey).value<KTImageList>().size(),
                  3);
        EXPECT_DOUBLE_EQ(batches[0].doubleValue(kKTImportOperationProgressKey), 0.6);
        EXPECT_EQ(batches[1].value(kKTImportOperationCreatedFilesKey).value<KTImageList>().size(),
                  2);
        EXPECT_DOUBLE_EQ(batches[1].doubleValue(kKTImportOperationProgressKey), 1.0);
    }

    const QStringList endNames = {
        kKTImportOperationDidStartNotification,
        kKTImportOperationDidUpdateFilesNotification,
        kKTImportOperationDidUpdateFoldersNotification,
        kKTImportOperationDidUpdateLibrariesNotification,
        kKTImportOperationDidCreateFoldersNotification,
        kKTImportOperationDidCreateLibrariesNotification,
        kKTImportOperationDidFinishNotification,
    };
    {
        SCOPED_TRACE("cancelled during the walk");
        const auto operation = importOf({QStringLiteral("Drop")});
        KTImportOperation *raw = operation.get();
        operation->setDirectoryListerForTesting([raw](const QString &folder, KTError *error,
                                                      std::vector<KTNonUTF8Entry> *nonUTF8,
                                                      KTListingBound *bound) {
            raw->cancel();
            return ktfoundation::listDirectory(folder, true, error, nonUTF8, bound);
        });
        NotificationRecorder recorder(operation.get());
        run(operation);
        EXPECT_EQ(recorder.names(), endNames);
        EXPECT_TRUE(operation->createdFiles().isEmpty());
    }
    {
        SCOPED_TRACE("cancelled while new files are checked");
        const auto operation = importOf({QStringLiteral("Drop")});
        KTImportOperation *raw = operation.get();
        // The clock is read once at the start and once after each file: cancel after the first.
        operation->setClockForTesting(steppingClock(std::chrono::milliseconds(1), [raw](int n) {
            if (n == 1) raw->cancel();
        }));
        NotificationRecorder recorder(operation.get());
        run(operation);
        // The unposted batch is left out; its file stays among the created files.
        EXPECT_EQ(recorder.names(), endNames);
        EXPECT_EQ(operation->createdFiles().size(), 5);
        EXPECT_EQ(recorder.notifications.last()
                      .value(kKTImportOperationCreatedFilesKey)
                      .value<KTImageList>()
                      .size(),
                  5);
    }
}

TEST_F(KTImportOperationTest, AnUnreadableFolderIsSkippedWithALogLine) {
    const QString kept = makeJPEG(QStringLiteral("Drop/Kept/a.jpg"));
    makeJPEG(QStringLiteral("Drop/Locked/b.jpg"));
    const QString locked = path("Drop/Locked");
    const auto operation = importOf({QStringLiteral("Drop")});
    // Permissions don't stop root, so the folder is made unreadable here.
    operation->setDirectoryListerForTesting([locked](const QString &folder, KTError *error,
                                                     std::vector<KTNonUTF8Entry> *nonUTF8,
                                                     KTListingBound *bound) {
        if (folder == locked) {
            ktplatform::setError(error, KTError::fromErrno(EACCES, folder));
            return std::optional<std::vector<KTDirectoryEntry>>();
        }
        return ktfoundation::listDirectory(folder, true, error, nonUTF8, bound);
    });
    LogCapture log("kt.libraries");
    run(operation);
    EXPECT_EQ(pathsOf(operation->createdFiles()), QStringList{kept});
    EXPECT_EQ(pathsOf(operation->createdFolders()), (QStringList{path("Drop"), path("Drop/Kept")}));
    EXPECT_TRUE(
        log.warnings().filter(QStringLiteral("Couldn't read the folder ") + locked).size() == 1)
        << log.warnings().join('\n').toStdString();
}

TEST_F(KTImportOperationTest, FilesGoneAfterTheWalkAreLeftOutWithOneLogLine) {
    const QString kept = makeJPEG(QStringLiteral("Drop/kept.jpg"));
    QStringList gone;
    for (int i = 0; i < 3; ++i) gone.append(makeJPEG(QStringLiteral("Drop/gone%1.jpg").arg(i)));
    // A library item whose master can't be reached is imported all the same.
    ASSERT_TRUE(QDir().mkpath(path("Family.photolibrary")));
    const auto library =
        m_manager->createLibraryWithURL(QUrl::fromLocalFile(path("Family.photolibrary")));
    ASSERT_NE(library, nullptr);
    m_manager->addLibraries({library}, true);
    auto item = KTLibraryItem::itemWithLibrary(library.get());
    item->setMasterPath(path("Elsewhere/master.jpg"));
    item->setVersionID(3);

    const auto operation = importOf({QStringLiteral("Drop")});
    operation->setImportItems({item});
    // The walk sees the files; they are deleted before their metadata is read.
    operation->setDirectoryListerForTesting([gone](const QString &folder, KTError *error,
                                                   std::vector<KTNonUTF8Entry> *nonUTF8,
                                                   KTListingBound *bound) {
        auto entries = ktfoundation::listDirectory(folder, true, error, nonUTF8, bound);
        for (const QString &file : gone) QFile::remove(file);
        return entries;
    });
    LogCapture log("kt.libraries");
    const QList<KTNotification> posted = run(operation);

    QStringList announced;
    for (const auto &n : posted) {
        if (n.name() == kKTImportOperationDidCreateFilesNotification)
            announced += pathsOf(n.value(kKTImportOperationCreatedFilesKey).value<KTImageList>());
    }
    EXPECT_EQ(announced, (QStringList{kept, item->masterPath()}));
    const KTFolderList folders = operation->createdFolders();
    ASSERT_EQ(folders.size(), 1);
    ASSERT_EQ(folders.first()->allFiles().size(), 1);
    EXPECT_EQ(folders.first()->allFiles().first()->filePath(), kept);
    EXPECT_EQ(operation->skippedItemCount(), 0u);
    const QStringList lines = log.warnings().filter(QStringLiteral("gone"));
    ASSERT_EQ(lines.size(), 1) << log.warnings().join('\n').toStdString();
    EXPECT_TRUE(lines.first().contains(QStringLiteral("3 files"))) << lines.first().toStdString();
}

// A name that is not UTF-8 (Latin-1 "caf\xE9.jpg") cannot be named by the catalog's text paths:
// the file is left out, and so is a folder with such a name, but both are counted and named for
// the user; a file of a type the walk passes over is not. The others are imported as ever.
TEST_F(KTImportOperationTest, NamesThatAreNotUTF8AreLeftOutCountedAndNamed) {
    const QString a = makeJPEG(QStringLiteral("Drop/a.jpg"));
    const QString b = makeJPEG(QStringLiteral("Drop/b.jpg"));
    QFile jpeg(a);
    ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
    const QByteArray jpegBytes = jpeg.readAll();
    const QByteArray drop = QFile::encodeName(path(QStringLiteral("Drop")));
    std::vector<QByteArray> rawFiles;
    const auto cleanUp = qScopeGuard([&] {
        // QTemporaryDir removes by QString names, which can't name these.
        for (const QByteArray &file : rawFiles) ::unlink(file.constData());
        ::rmdir((drop + "/\xe9t\xe9").constData());
    });
    for (const QByteArray &name : {QByteArray("caf\xe9.jpg"), QByteArray("notes\xe9.txt")}) {
        rawFiles.push_back(drop + '/' + name);
        const int fd = ::open(rawFiles.back().constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, jpegBytes.constData(), size_t(jpegBytes.size())),
                  ssize_t(jpegBytes.size()));
        ::close(fd);
    }
    ASSERT_EQ(::mkdir((drop + "/\xe9t\xe9").constData(), 0755), 0);

    const auto operation = importOf({QStringLiteral("Drop")});
    const QList<KTNotification> posted = run(operation);

    EXPECT_EQ(pathsOf(operation->createdFiles()), (QStringList{a, b}));
    EXPECT_EQ(operation->skippedItemCount(), 0u);
    const QStringList named{path(QStringLiteral("Drop")) + QStringLiteral("/caf\\xE9.jpg"),
                            path(QStringLiteral("Drop")) + QStringLiteral("/\\xE9t\\xE9")};
    EXPECT_EQ(operation->nonUTF8NameCount(), 2u);
    EXPECT_EQ(operation->nonUTF8Names(), named);
    EXPECT_EQ(posted.last().value(kKTImportOperationNonUTF8NameCountKey).value<quint64>(), 2u);
    EXPECT_EQ(posted.last().value(kKTImportOperationNonUTF8NamesKey).toStringList(), named);

    // An import with no such name says so.
    const auto clean = importOf({QStringLiteral("Drop/a.jpg")});
    EXPECT_EQ(run(clean).last().value(kKTImportOperationNonUTF8NameCountKey).value<quint64>(), 0u);

    // Such a folder dropped itself comes as a URL whose path has U+FFFD in place of the stray
    // bytes, naming nothing: it is counted, and named by the bytes the URL kept, as the walk names
    // it; a URL made from the path alone has none left to name it by.
    const QString decoded = QStringLiteral("Drop/") + QFile::decodeName("\xe9t\xe9");
    const auto dropped = importOf({QStringLiteral("Drop"), decoded});
    dropped->setImportURLs(
        {QUrl::fromLocalFile(path(QStringLiteral("Drop"))),
         QUrl::fromEncoded(QUrl::fromLocalFile(path(QStringLiteral("Drop"))).toEncoded() +
                           "/%E9t%E9/"),
         QUrl::fromLocalFile(path(decoded))});
    run(dropped);
    EXPECT_EQ(dropped->nonUTF8NameCount(), 4u);
    EXPECT_EQ(dropped->nonUTF8Names().mid(0, 2),
              (QStringList{path(QStringLiteral("Drop")) + QStringLiteral("/\\xE9t\\xE9"),
                           path(decoded)}));
}

TEST_F(KTImportOperationTest, FilesReadOnManyWorkersKeepTheirOrderAndFolders) {
    // More files than the workers take at once, in two folders, so that reads end in any order.
    QStringList written;
    for (int i = 0; i < 600; ++i)
        written.append(
            makeJPEG(QStringLiteral("Drop/%1/%2.jpg").arg(i % 2).arg(i, 3, 10, QLatin1Char('0'))));
    const auto operation = importOf({QStringLiteral("Drop")});
    operation->setClockForTesting(steppingClock(std::chrono::milliseconds(10)));
    const QList<KTNotification> posted = run(operation);

    KTImageList announced;
    for (const auto &n : posted) {
        if (n.name() == kKTImportOperationDidCreateFilesNotification)
            announced += n.value(kKTImportOperationCreatedFilesKey).value<KTImageList>();
    }
    EXPECT_GT(posted.size(), 10);
    EXPECT_EQ(announced, operation->createdFiles());
    std::sort(written.begin(), written.end());
    QStringList paths = pathsOf(announced);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, written);
    for (const auto &file : announced) {
        ASSERT_EQ(file->fileInfo()->width(), 64) << file->filePath().toStdString();
        ASSERT_EQ(file->fileSize(), QFileInfo(file->filePath()).size());
        ASSERT_TRUE(file->parentFolder() && file->parentFolder()->containsFile(file.get(), false));
    }
}

TEST_F(KTImportOperationTest, ARestartAfterAnImportRestoresThePhotoList) {
    // The catalog of the process, under the temporary HOME the test program runs with.
    m_manager->prepareToTerminate();
    m_manager = std::make_unique<KTLibraryManager>();
    m_manager->prepareToUse();
    m_manager->readDataFromDatabase();
    for (int i = 0; i < 4; ++i) makeJPEG(QStringLiteral("Trip/Day %1/%1.jpg").arg(i));
    makeJPEG(QStringLiteral("Trip/cover.jpg"), {200, 100});

    const auto operation = importOf({QStringLiteral("Trip")});
    store(run(operation));
    auto snapshot = [](KTLibraryManager &manager) {
        QStringList lines;
        for (const auto &file : manager.allFiles()) {
            const auto folder = file->parentFolder();
            lines.append(QStringLiteral("%1 in %2, %3 wide")
                             .arg(file->filePath(), folder ? folder->folderPath() : QString())
                             .arg(file->fileInfo()->width().value_or(-1)));
        }
        for (const auto &folder : manager.allFolders()) lines.append(folder->folderPath());
        lines.sort();
        return lines;
    };
    const QStringList before = snapshot(*m_manager);
    EXPECT_EQ(before.size(), 5 + 5);
    m_manager->prepareToTerminate();

    m_manager = std::make_unique<KTLibraryManager>();
    m_manager->prepareToUse();
    m_manager->readDataFromDatabase();
    EXPECT_EQ(snapshot(*m_manager), before);
    m_manager->cleanDatabase();
}

TEST_F(KTImportOperationTest, TheGUIThreadReadsRecordsWhileAnImportAdoptsThem) {
    // Run under ThreadSanitizer: the folders and files the import fills are read here meanwhile.
    for (int i = 0; i < 8; ++i) makeJPEG(QStringLiteral("Root/Drop/%1/%1.jpg").arg(i));
    auto root = m_manager->createFolderWithURL(QUrl::fromLocalFile(path("Root")));
    m_manager->addFolders({root});
    const auto operation = importOf({QStringLiteral("Root/Drop")});
    m_queue.addOperation(operation);
    qsizetype seen = 0;
    std::function<void(const std::shared_ptr<KTFolder> &)> visit =
        [&](const std::shared_ptr<KTFolder> &folder) {
            seen += folder->folderName().size();
            for (const auto &file : folder->allFiles()) seen += file->fileName().size();
            for (const auto &child : folder->allFolders()) visit(child);
        };
    while (!operation->isFinished()) visit(root);
    m_queue.waitUntilEmpty();
    EXPECT_EQ(operation->createdFiles().size(), 8);
    EXPECT_GE(seen, 0);
}

// The walk reads a library's version from its album data on the operation's thread: nesting far
// deeper than any real file once overflowed that thread's stack. The version is read up to its
// key only; the nesting after it is left to the library's parse, which refuses it.
TEST_F(KTImportOperationTest, ALibraryWithDeeplyNestedAlbumDataIsTakenWithItsVersion) {
    constexpr int kLevels = 200000;
    ASSERT_TRUE(testutils::writeFile(
        path(QStringLiteral("Drop/Deep.photolibrary/AlbumData.xml")),
        "<plist version=\"1.0\"><dict><key>Application Version</key><string>8.1.2</string>"
        "<key>List of Albums</key>" +
            QByteArray("<array>").repeated(kLevels) + QByteArray("</array>").repeated(kLevels) +
            "</dict></plist>"));

    const auto operation = importOf({QStringLiteral("Drop")});
    run(operation);

    ASSERT_EQ(operation->createdLibraries().size(), 1);
    const auto library = operation->createdLibraries().first();
    EXPECT_EQ(library->libraryPath(), path(QStringLiteral("Drop/Deep.photolibrary")));
    EXPECT_EQ(library->libraryVersion(), QStringLiteral("8.1.2"));
}

}  // namespace

// The look that decides whether opened paths bring photos in finds something exactly where the
// import itself takes a file or a library, with the same filters, and says nothing of the rest.
TEST_F(KTImportOperationTest, AProspectFindsWhatTheImportWouldTake) {
    const QByteArray root = QFile::encodeName(m_dir.path());
    std::vector<QByteArray> rawEntries;
    const auto cleanUp = qScopeGuard([&] {
        // QTemporaryDir removes by QString names, which can't name these.
        for (auto it = rawEntries.rbegin(); it != rawEntries.rend(); ++it)
            if (::unlink(it->constData()) != 0) ::rmdir(it->constData());
    });
    struct Case {
        QString name;
        std::function<void(const QString &folder)> make;
        // With only jpeg and png let in, and nothing under 100 bytes.
        bool found;
        quint64 nonUTF8Count = 0;
    };
    const Case cases[] = {
        {"empty", [](const QString &) {}, false},
        {"only a text file", [&](const QString &f) { makeFile(f + "/todo.txt"); }, false},
        {"a photo deep down",
         [&](const QString &f) {
             makeFile(f + "/A/notes.txt");
             makeJPEG(f + "/A/B/C/photo.jpg");
         },
         true},
        {"only a photo whose name is not UTF-8",
         [&](const QString &f) {
             makeJPEG(f + "/ok.jpg");
             rawEntries.push_back(QFile::encodeName(path(f)) + "/caf\xe9.jpg");
             ASSERT_EQ(::rename(QFile::encodeName(path(f + "/ok.jpg")).constData(),
                                rawEntries.back().constData()),
                       0);
         },
         false, 1},
        {"hidden photos only",
         [&](const QString &f) {
             makeJPEG(f + "/.hidden/a.jpg");
             makeJPEG(f + "/.b.jpg");
         },
         false},
        {"a photo in a package that is no library",
         [&](const QString &f) { makeJPEG(f + "/Tool.app/Contents/icon.jpg"); }, false},
        {"a photo linked to",
         [&](const QString &f) {
             QDir().mkpath(path(f));
             ASSERT_TRUE(QFile::link(makeJPEG("Elsewhere/a.jpg"), path(f + "/a.jpg")));
         },
         false},
        {"a photo of a type left out", [&](const QString &f) { makeFile(f + "/a.gif", 200); },
         false},
        {"a photo too small", [&](const QString &f) { makeFile(f + "/a.png", 50); }, false},
        {"a photo large enough", [&](const QString &f) { makeFile(f + "/a.png", 200); }, true},
        {"a photo library",
         [&](const QString &f) {
             const QString trip = path(f + "/Trip.photolibrary");
             ASSERT_TRUE(
                 albumdatafixture::writeLibrary(trip, albumdatafixture::syntheticLibrary(trip, 1)));
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString folder = QStringLiteral("Cases/") + c.name;
        ASSERT_TRUE(QDir().mkpath(path(folder)));
        c.make(folder);
        if (HasFatalFailure()) return;
        const auto operation = importOf({folder});
        operation->setAllowedTypes(QSet<QString>{KTUTType::identifierForExtension("jpg"),
                                                 KTUTType::identifierForExtension("png")});
        operation->setFileSizeMin(100);
        const KTImportOperation::Prospect prospect =
            operation->prospectAtURL(QUrl::fromLocalFile(path(folder)), 1000);
        run(operation);
        const bool imported = !operation->createdFiles().isEmpty() ||
                              !operation->createdLibraries().isEmpty() ||
                              !operation->updatedLibraries().isEmpty();
        EXPECT_EQ(imported, c.found);
        EXPECT_EQ(prospect.found, c.found ? KTImportOperation::Prospect::Found::Something
                                          : KTImportOperation::Prospect::Found::Nothing);
        if (!c.found) {
            EXPECT_EQ(prospect.nonUTF8NameCount, operation->nonUTF8NameCount());
            EXPECT_EQ(prospect.nonUTF8Names, operation->nonUTF8Names());
            EXPECT_EQ(prospect.nonUTF8NameCount, c.nonUTF8Count);
        }
        // A prospect counts nothing in the operation's results.
        const auto fresh = importOf({folder});
        fresh->prospectAtURL(QUrl::fromLocalFile(path(folder)), 1000);
        EXPECT_EQ(fresh->skippedItemCount(), 0u);
        EXPECT_EQ(fresh->nonUTF8NameCount(), 0u);
    }
}

// The look is bounded: it stops at the first thing it finds, breadth first, and gives up once
// it has looked at as many entries as it may, without an answer.
TEST_F(KTImportOperationTest, AProspectStopsAtItsFirstFindOrItsLimit) {
    for (int i = 0; i < 5; ++i) makeFile(QStringLiteral("Wide/Sub%1/Deeper/notes.txt").arg(i));
    makeJPEG(QStringLiteral("Wide/photo.jpg"));
    const auto operation = importOf({QStringLiteral("Wide")});
    QStringList listed;
    operation->setDirectoryListerForTesting([&listed](const QString &folder, KTError *error,
                                                      std::vector<KTNonUTF8Entry> *nonUTF8,
                                                      KTListingBound *bound) {
        listed.append(folder);
        return ktfoundation::listDirectory(folder, true, error, nonUTF8, bound);
    });
    const QUrl wide = QUrl::fromLocalFile(path(QStringLiteral("Wide")));
    EXPECT_EQ(operation->prospectAtURL(wide, 100).found,
              KTImportOperation::Prospect::Found::Something);
    // The top folder and the folders met before the photo, but none below them.
    EXPECT_EQ(listed.size(), 1 + 5);

    ASSERT_TRUE(QFile::remove(path(QStringLiteral("Wide/photo.jpg"))));
    // The top, five folders, five "Deeper" and five notes: sixteen entries.
    EXPECT_EQ(operation->prospectAtURL(wide, 16).found,
              KTImportOperation::Prospect::Found::Nothing);
    EXPECT_EQ(operation->prospectAtURL(wide, 15).found,
              KTImportOperation::Prospect::Found::NotKnown);
}

// The look holds a photo to the image-size limits as the import does, by reading its header, and
// stops at the first it would take.
TEST_F(KTImportOperationTest, AProspectTakesOnlyPhotosLargeEnough) {
    for (int i = 0; i < 3; ++i) makeJPEG(QStringLiteral("Tiny/t%1.jpg").arg(i), {40, 30});
    const QUrl tiny = QUrl::fromLocalFile(path(QStringLiteral("Tiny")));
    const auto operation = importOf({QStringLiteral("Tiny")});
    operation->setImageSizeMin(112);
    EXPECT_EQ(operation->prospectAtURL(tiny, 1000).found,
              KTImportOperation::Prospect::Found::Nothing);
    // The import reads them and leaves all three out.
    run(operation);
    EXPECT_EQ(operation->skippedItemCount(), 3u);

    makeJPEG(QStringLiteral("Tiny/wide.jpg"), {200, 150});
    const auto again = importOf({QStringLiteral("Tiny")});
    again->setImageSizeMin(112);
    EXPECT_EQ(again->prospectAtURL(tiny, 1000).found,
              KTImportOperation::Prospect::Found::Something);
    // Without a limit the header is not read: the first photo is taken as it stands.
    EXPECT_EQ(importOf({QStringLiteral("Tiny")})->prospectAtURL(tiny, 1000).found,
              KTImportOperation::Prospect::Found::Something);
}

// The look's bound counts the entries its listings read, so a folder far larger than the bound
// is never read whole; and a stop ends it within a few hundred entries.
TEST_F(KTImportOperationTest, AProspectReadsNoMoreEntriesThanItsBoundAndStopsWhenAsked) {
    for (int i = 0; i < 1200; ++i) makeFile(QStringLiteral("Many/n%1.txt").arg(i));
    const auto operation = importOf({QStringLiteral("Many")});
    qsizetype read = 0;
    bool cutShort = false;
    operation->setDirectoryListerForTesting([&](const QString &folder, KTError *error,
                                                std::vector<KTNonUTF8Entry> *nonUTF8,
                                                KTListingBound *bound) {
        auto entries = ktfoundation::listDirectory(folder, true, error, nonUTF8, bound);
        read = bound ? bound->readEntries : -1;
        cutShort = bound && bound->cutShort;
        return entries;
    });
    const QUrl many = QUrl::fromLocalFile(path(QStringLiteral("Many")));
    EXPECT_EQ(operation->prospectAtURL(many, 1201).found,
              KTImportOperation::Prospect::Found::Nothing);
    EXPECT_EQ(read, 1200);
    EXPECT_FALSE(cutShort);
    EXPECT_EQ(operation->prospectAtURL(many, 1200).found,
              KTImportOperation::Prospect::Found::NotKnown);
    EXPECT_EQ(read, 1199);
    EXPECT_TRUE(cutShort);
    EXPECT_EQ(operation->prospectAtURL(many, 100).found,
              KTImportOperation::Prospect::Found::NotKnown);
    EXPECT_EQ(read, 99);

    // Asked as the listing goes: it gives up at the first question after the stop.
    qsizetype asked = 0;
    EXPECT_EQ(operation->prospectAtURL(many, 100000, [&] { return ++asked > 2; }).found,
              KTImportOperation::Prospect::Found::NotKnown);
    EXPECT_TRUE(cutShort);
    EXPECT_LE(read, 512);
    EXPECT_EQ(operation->prospectAtURL(many, 100000, [] { return true; }).found,
              KTImportOperation::Prospect::Found::NotKnown);
}
