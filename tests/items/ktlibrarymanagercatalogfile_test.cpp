#include "items/ktlibrarymanager.h"

#include <sys/stat.h>

#include <algorithm>
#include <future>
#include <memory>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include "foundation/ktsqldatabaselibrary.h"
#include "foundation/ktsqlitedatabase.h"
#include "items/ktdatabase.h"
#include "items/ktimage.h"
#include "librarymanagertest.h"
#include "support/catalogpages.h"
#include "support/testutils.h"

namespace {

using librarymanagertests::AsOrdinaryUser;
using librarymanagertests::KTLibraryManagerTest;
using librarymanagertests::NotificationRecorder;

// A catalog that another program holds locked all through the start is kept byte for byte: the
// list is not kept in this run, the opening says why, and the next start gives the list back.
TEST_F(KTLibraryManagerTest, ACatalogLockedByAnotherProgramIsKeptByteForByte) {
    saveCatalogOfOneFile();
    const QString path = catalogURL().toLocalFile();
    const QByteArray before = testutils::readAll(path);
    const auto other = KTSQLiteDatabase::databaseWithURL(catalogURL());
    ASSERT_TRUE(other->openReadOnly(false));
    ASSERT_TRUE(other->executeUpdate(QStringLiteral("BEGIN EXCLUSIVE")));
    {
        auto manager = startManager();
        const KTCatalogOpening opening = manager->catalogOpening();
        EXPECT_FALSE(opening.writable);
        EXPECT_TRUE(opening.movedAsidePath.isEmpty());
        EXPECT_EQ(opening.error.localizedDescription().toStdString(),
                  "The SQLite database could not be opened because another program is using it.");
        EXPECT_EQ(manager->numberOfFiles(), 0);
    }
    ASSERT_TRUE(other->rollbackTransaction());
    other->close();
    EXPECT_TRUE(testutils::readAll(path) == before);
    EXPECT_TRUE(QDir(QFileInfo(path).absolutePath())
                    .entryList({QStringLiteral("Library.dhlib.broken-*")})
                    .isEmpty());
    EXPECT_EQ(startManager()->numberOfFiles(), 1);
}

// A FIFO named as the catalog's journal held a worker in SQLite's open for good at every start,
// with "Restoring Photo List…" up and the quit refused. The catalog now can't be used, which is
// said with the file's name; it is neither moved aside nor replaced, and once the FIFO is gone
// the list it holds comes back.
TEST_F(KTLibraryManagerTest, AFIFOBesideTheCatalogLeavesItUnusedAndWhole) {
    saveCatalogOfOneFile();
    const QString path = catalogURL().toLocalFile();
    const QByteArray before = testutils::readAll(path);
    const QString journal = path + QStringLiteral("-journal");
    ASSERT_EQ(::mkfifo(QFile::encodeName(journal).constData(), 0600), 0);

    const auto opening = std::make_shared<std::pair<KTCatalogOpening, qsizetype>>();
    EXPECT_TRUE(testutils::finishesPromptly(
        [this, opening] {
            auto manager = startManager();
            opening->first = manager->catalogOpening();
            opening->second = manager->numberOfFiles();
            manager->prepareToTerminate();
        },
        {journal}));
    EXPECT_FALSE(opening->first.writable);
    EXPECT_TRUE(opening->first.movedAsidePath.isEmpty());
    EXPECT_EQ(opening->first.error.localizedDescription().toStdString(),
              "The SQLite database could not be opened because “Library.dhlib-journal” beside it "
              "is not a regular file.");
    EXPECT_EQ(opening->second, 0);
    EXPECT_TRUE(testutils::readAll(path) == before);
    EXPECT_TRUE(QDir(QFileInfo(path).absolutePath())
                    .entryList({QStringLiteral("Library.dhlib.broken-*")})
                    .isEmpty());

    ASSERT_TRUE(QFile::remove(journal));
    EXPECT_EQ(startManager()->numberOfFiles(), 1);
}

// A FIFO that appears beside the open catalog fails the saves that meet it at once, names itself,
// and leaves the catalog where it is; what those saves held is written once the FIFO is gone.
TEST_F(KTLibraryManagerTest, AFIFOMadeBesideTheOpenCatalogHoldsNoSaveAndLosesNothing) {
    const QString rootPath = makeDirectory(QStringLiteral("Photos"));
    const QString path = catalogURL().toLocalFile();
    const QString journal = path + QStringLiteral("-journal");
    {
        auto manager = startManager();
        NotificationRecorder failures(*manager);
        const std::shared_ptr<KTDatabase> catalog = manager->databaseForTesting();
        const auto waitForWrites = [catalog] {
            std::promise<void> written;
            catalog->queueForTesting([&written] { written.set_value(); });
            written.get_future().wait();
        };
        auto root = manager->createFolderWithURL(QUrl::fromLocalFile(rootPath));
        manager->addFolders({root});
        waitForWrites();
        ASSERT_EQ(::mkfifo(QFile::encodeName(journal).constData(), 0600), 0);
        auto file = manager->createFileWithURL(QUrl::fromLocalFile(rootPath + "/a.jpg"));
        root->addFile(file);
        manager->addFiles({file});
        EXPECT_TRUE(testutils::finishesPromptly(waitForWrites, {journal}));
        const auto failed = failures.named(kKTLibraryManagerDidFailToWriteCatalog);
        ASSERT_EQ(failed.size(), 1);
        const KTError error = failed[0].value(kKTLibraryManagerErrorKey).value<KTError>();
        EXPECT_TRUE(KTSQLDatabaseLibrary::isUnopenedFileError(error))
            << error.localizedDescription().toStdString();
        EXPECT_EQ(error.userInfo().value(kKTFilePathErrorKey).toString(), journal);

        ASSERT_TRUE(QFile::remove(journal));
        manager->prepareToTerminate();
    }
    EXPECT_TRUE(QDir(QFileInfo(path).absolutePath())
                    .entryList({QStringLiteral("Library.dhlib.broken-*")})
                    .isEmpty());
    EXPECT_EQ(startManager()->numberOfFiles(), 1);
}

// A whole catalog that the user may only read is neither moved aside nor replaced: the list it
// holds comes back, and changes that can't be written are announced.
TEST_F(KTLibraryManagerTest, AReadOnlyCatalogIsKeptAndItsListRestored) {
    const QString rootPath = makeDirectory(QStringLiteral("Photos"));
    {
        auto manager = startManager();
        auto root = manager->createFolderWithURL(QUrl::fromLocalFile(rootPath));
        manager->addFolders({root});
        KTImageList files;
        for (int i = 0; i < 2; ++i) {
            auto file = manager->createFileWithURL(
                QUrl::fromLocalFile(rootPath + QStringLiteral("/%1.jpg").arg(i)));
            root->addFile(file);
            files.append(file);
        }
        manager->addFiles(files);
        manager->prepareToTerminate();
    }
    const QString path = catalogURL().toLocalFile();
    QFile catalog(path);
    ASSERT_TRUE(catalog.open(QIODevice::ReadOnly));
    const QByteArray before = catalog.readAll();
    catalog.close();
    ASSERT_TRUE(catalog.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                       QFileDevice::ReadOther));
    const QFileDevice::Permissions open =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(m_dir.path(), open));
    ASSERT_TRUE(QFile::setPermissions(QFileInfo(path).absolutePath(), open));
    {
        AsOrdinaryUser user;
        auto manager = startManager();
        NotificationRecorder failures(*manager);
        const KTCatalogOpening opening = manager->catalogOpening();
        EXPECT_FALSE(opening.writable);
        EXPECT_TRUE(opening.movedAsidePath.isEmpty());
        EXPECT_EQ(opening.error.code(), kKTFileWriteNoPermissionError);
        EXPECT_EQ(manager->numberOfFiles(), 2);
        auto added = manager->createFileWithURL(QUrl::fromLocalFile(rootPath + "/new.jpg"));
        ASSERT_TRUE(added);
        manager->folderWithPath(rootPath)->addFile(added);
        manager->addFiles({added});
        manager->prepareToTerminate();
        const auto failed = failures.named(kKTLibraryManagerDidFailToWriteCatalog);
        ASSERT_EQ(failed.size(), 1);
        EXPECT_FALSE(failed[0].value(kKTLibraryManagerErrorKey).value<KTError>().isNull());
    }
    ASSERT_TRUE(catalog.open(QIODevice::ReadOnly));
    EXPECT_EQ(catalog.readAll(), before);
    EXPECT_TRUE(QDir(QFileInfo(path).absolutePath())
                    .entryList({QStringLiteral("Library.dhlib.broken-*")})
                    .isEmpty());
}

// A catalog that SQLite finds damaged while the list is restored: the photos read before the
// damage stay in the list, the file is moved aside and the opening says so, and a save in that
// session writes a new catalog that the next start reads whole.
TEST_F(KTLibraryManagerTest, ACatalogDamagedUnderTheRestoreIsMovedAsideAndTheListSaved) {
    struct Case {
        const char *name;
        bool zeroOneLeaf;  // else random bytes over pages 8 to 47 (or the last)
    };
    constexpr int kFiles = 1000;
    constexpr qint64 kPageSize = 4096;
    const QString rootPath = makeDirectory(QStringLiteral("Photos"));
    const QString path = catalogURL().toLocalFile();
    for (const Case c : {Case{"one page zeroed", true}, Case{"random bytes", false}}) {
        SCOPED_TRACE(c.name);
        QDir(QFileInfo(path).absolutePath()).removeRecursively();
        {
            auto manager = startManager();
            auto root = manager->createFolderWithURL(QUrl::fromLocalFile(rootPath));
            manager->addFolders({root});
            KTImageList files;
            for (int i = 0; i < kFiles; ++i) {
                auto file = manager->createFileWithURL(
                    QUrl::fromLocalFile(rootPath + QStringLiteral("/%1.jpg").arg(i)));
                file->setFileType(QStringLiteral("public.jpeg"));
                root->addFile(file);
                files.append(file);
            }
            manager->addFiles(files);
            manager->prepareToTerminate();
        }
        // The rows on the zeroed page, the only ones lost.
        qint64 lost = 0;
        if (c.zeroOneLeaf) {
            lost = catalogpages::zeroMiddleLeaf(path, QStringLiteral("DHFile"));
            ASSERT_GT(lost, 0);
        } else {
            QFile catalog(path);
            ASSERT_TRUE(catalog.open(QIODevice::ReadWrite));
            const qint64 firstPage = 8;
            const qint64 lastPage = std::min<qint64>(47, catalog.size() / kPageSize);
            ASSERT_GE(lastPage, firstPage);
            QRandomGenerator random(56);
            for (qint64 page = firstPage; page <= lastPage; ++page) {
                QByteArray bytes(kPageSize, '\0');
                for (char &byte : bytes) byte = char(random.bounded(256));
                ASSERT_TRUE(catalog.seek((page - 1) * kPageSize));
                ASSERT_EQ(catalog.write(bytes), kPageSize);
            }
        }

        qsizetype kept = 0;
        {
            auto manager = startManager();
            const KTCatalogOpening opening = manager->catalogOpening();
            EXPECT_TRUE(opening.damagedWhenRead);
            EXPECT_TRUE(opening.movedAsidePath.startsWith(path + ".broken-"))
                << opening.movedAsidePath.toStdString();
            EXPECT_TRUE(QFileInfo::exists(opening.movedAsidePath));
            EXPECT_TRUE(opening.writable);
            kept = manager->numberOfFiles();
            if (c.zeroOneLeaf) {
                EXPECT_EQ(kept, kFiles - lost);
            }
            // The user goes on: a photo is added, all are locked and the list is saved.
            auto root = manager->folderWithPath(rootPath);
            ASSERT_TRUE(root);
            auto added = manager->createFileWithURL(QUrl::fromLocalFile(rootPath + "/new.jpg"));
            root->addFile(added);
            manager->addFiles({added});
            const KTImageList files = manager->allFiles();
            for (const auto &file : files) file->setLocked(true);
            manager->updateFiles(files);
            manager->prepareToTerminate();
            EXPECT_EQ(manager->numberOfFailedWrites(), 0);
        }
        auto manager = startManager();
        const KTCatalogOpening opening = manager->catalogOpening();
        EXPECT_FALSE(opening.damagedWhenRead);
        EXPECT_TRUE(opening.movedAsidePath.isEmpty());
        EXPECT_EQ(manager->numberOfFiles(), kept + 1);
        for (const auto &file : manager->allFiles()) EXPECT_TRUE(file->isLocked());
        EXPECT_EQ(rowCount(QStringLiteral("DHFile")), kept + 1);
        EXPECT_EQ(rowCount(QStringLiteral("DHFileInfo")), kept + 1);
    }
}

}  // namespace
