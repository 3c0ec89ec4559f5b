#include <functional>
#include <memory>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMessageBox>
#include <QtEndian>

#include <gtest/gtest.h>

#include "app/appdriving.h"
#include "app/heldplacetest.h"
#include "app/ktmainwindowcontroller.h"
#include "controls/ktsettingskeys.h"
#include "foundation/ktsqlitedatabase.h"
#include "items/ktfileinfo.h"
#include "items/ktimage.h"
#include "items/ktitemcontainer.h"
#include "platform/ktuserdefaults.h"
#include "support/testutils.h"

// A saved mark goes only to the file it was made on. A photo replaced under its name while the
// program was closed, or a new folder (a second memory card) at a saved folder's path, found at
// launch or handed to the running program, is listed unmarked, with the file's size and date; its
// lock and label stay, and the user is told once how many marks went and why, also when the run
// ends before the notice was read. A disk plugged in again under another device number, with the
// same files, changes nothing.

// Named: the tests of this folder are compiled together, and their helpers share names.
namespace changedfilesunmarked {

using appdriving::awaitBox;
using appdriving::handlePostedEvents;
using appdriving::shownBoxes;
using testutils::waitUntil;

constexpr int kLabel = 2;
const QString kNotice = QStringLiteral("Some saved photos are no longer marked.");

class KTChangedFilesUnmarkedTest : public KTHeldPlaceTest {
protected:
    QString dcim() const { return m_folder.filePath(QStringLiteral("D/DCIM")); }

    // Saves a catalog of D/DCIM with photo-0.jpg…photo-3.jpg, each record holding its file's
    // size, dates and picture: photo-0 locked, photo-1 and photo-3 marked, photo-2 labelled.
    void saveCard() {
        QFile::remove(catalogPath());
        QDir(m_folder.filePath(QStringLiteral("D"))).removeRecursively();
        saveFolder(dcim(), 4, [](KTImage &file, int index) {
            file.reloadFileAttributes();
            file.reloadFileInfo();
            file.setLocked(index == 0);
            file.setMarked(index == 1 || index == 3);
            if (index == 2) file.setFileLabel(kLabel);
        });
    }

    // Writes another photo, larger than those of saveCard(), under the name of its photo `index`
    // in `folder`.
    static void writeOtherPhoto(const QString &folder, int index) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(index * 70 + 20, 120, 90));
        ASSERT_TRUE(image.save(folder + QStringLiteral("/photo-%1.jpg").arg(index), "JPEG"));
    }

    // Writes other photos under the names of those of saveCard() in `folder`.
    static void writeSecondCard(const QString &folder) {
        ASSERT_TRUE(QDir().mkpath(folder));
        for (int i = 0; i < 4; ++i) writeOtherPhoto(folder, i);
    }

    static std::shared_ptr<KTImage> photo(KTAppRun &run, int index) {
        for (const auto &file : run.manager().allFiles())
            if (file->fileName() == QStringLiteral("photo-%1.jpg").arg(index)) return file;
        return nullptr;
    }

    // The locks and labels of saveCard() are there; the marked photos are those of `marked`,
    // in the Photo List too; each record holds its file's size and date.
    static void expectListed(KTAppRun &run, const QList<int> &marked) {
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const auto file = photo(run, i);
            ASSERT_TRUE(file);
            EXPECT_EQ(file->isLocked(), i == 0);
            EXPECT_EQ(file->isMarked(), marked.contains(i));
            if (i == 2) {
                EXPECT_EQ(file->fileLabel(), kLabel);
            }
            const QFileInfo now(file->filePath());
            EXPECT_EQ(file->fileSize(), quint64(now.size()));
            EXPECT_EQ(file->fileModificationDate(), now.lastModified());
            EXPECT_EQ(file->fileInfo()->width(), QImageReader(file->filePath()).size().width());
        }
        EXPECT_EQ(run.controller().itemsContainer()->numberOfMarkedItems(), marked.size());
    }

    // The notice is up, counting `count` photos; closed.
    static void expectToldAndClose(qsizetype count) {
        QMessageBox *box = awaitBox();
        ASSERT_TRUE(box) << "nothing told";
        EXPECT_EQ(shownBoxes().size(), 1);
        EXPECT_EQ(box->text(), kNotice);
        EXPECT_TRUE(box->informativeText().startsWith(
            count == 1
                ? QStringLiteral("A photo you had marked was changed or replaced")
                : QStringLiteral("%1 photos you had marked were changed or replaced").arg(count)))
            << box->informativeText().toStdString();
        ASSERT_EQ(box->buttons().size(), 1);
        box->buttons().front()->click();
        EXPECT_TRUE(waitUntil([] { return shownBoxes().isEmpty(); }));
    }

    static void expectNothingTold() {
        ASSERT_TRUE(handlePostedEvents());
        const QList<QMessageBox *> shown = shownBoxes();
        EXPECT_TRUE(shown.isEmpty()) << "told: " << shown.front()->text().toStdString();
    }

    // The catalog's root folder's bookmark names another device, as when the disk is plugged in
    // again and the system numbers it anew.
    void giveTheBookmarkAnotherDevice() {
        auto catalog = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(catalogPath()));
        ASSERT_TRUE(catalog->openReadOnly(false));
        auto rows = catalog->executeQuery(
            QStringLiteral("SELECT folderBookmark FROM DHFolder WHERE parentFolderID IS NULL"));
        ASSERT_TRUE(rows && rows->next() == KTSQLResultSetStatus::Row);
        QByteArray bookmark = rows->dataForColumnIndex(0);
        rows->close();
        ASSERT_GE(bookmark.size(), 16);
        // The device number, little-endian at offset 8 (docs/bookmark-format.md).
        qToLittleEndian<quint64>(qFromLittleEndian<quint64>(bookmark.constData() + 8) + 7,
                                 bookmark.data() + 8);
        ASSERT_TRUE(catalog->executeUpdate(
            QStringLiteral("UPDATE DHFolder SET folderBookmark = ? WHERE parentFolderID IS NULL"),
            {bookmark}));
        catalog->close();
    }

    void readSettingsAgain() {
        m_defaults = std::make_unique<KTUserDefaults>(m_defaults->filePath());
    }
};

TEST_F(KTChangedFilesUnmarkedTest, AtLaunchAMarkStaysOnlyOnTheFileItWasMadeOn) {
    const struct {
        const char *name;
        std::function<void()> whileClosed;
        QList<int> markedAfter;
    } cases[] = {
        {"a photo replaced under its name", [&] { writeOtherPhoto(dcim(), 1); }, {3}},
        {"a new folder at the saved folder's path",
         [&] {
             ASSERT_TRUE(QDir().rename(dcim(), dcim() + QStringLiteral(".old")));
             writeSecondCard(dcim());
         },
         {}},
        {"the disk plugged in again under another device number",
         [&] { giveTheBookmarkAnotherDevice(); },
         {1, 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        saveCard();
        if (HasFatalFailure()) return;
        c.whileClosed();
        if (HasFatalFailure()) return;
        const qsizetype unmarked = 2 - c.markedAfter.size();
        {
            KTAppRun run(m_folder.path(), *m_defaults);
            ASSERT_TRUE(run.launch());
            expectListed(run, c.markedAfter);
            if (unmarked > 0)
                expectToldAndClose(unmarked);
            else
                expectNothingTold();
            if (HasFatalFailure()) return;
        }
        EXPECT_EQ(catalogValue(QStringLiteral("SELECT COUNT(*) FROM DHFile WHERE fileFlags & 2")),
                  c.markedAfter.size());
        EXPECT_EQ(catalogValue(QStringLiteral("SELECT COUNT(*) FROM DHFile WHERE fileFlags & 1")),
                  1);
        // Told once: the next launch finds them as it lists them.
        readSettingsAgain();
        EXPECT_FALSE(m_defaults->hasStoredValueForKey(kKTUntoldUnmarkedPhotosKey));
        KTAppRun run(m_folder.path(), *m_defaults);
        ASSERT_TRUE(run.launch());
        expectListed(run, c.markedAfter);
        expectNothingTold();
    }
}

// Issue 88: a new folder at a held D/DCIM handed to the running program took the saved photos'
// marks, and Trash Marked trashed a photo of it that the user never marked.
TEST_F(KTChangedFilesUnmarkedTest, ANewFolderAtAHeldFolderPathHandedToTheProgramHasNothingMarked) {
    saveCard();
    if (HasFatalFailure()) return;
    KTAppRun run(m_folder.path(), *m_defaults);
    launchWithPlaceAway(run, dcim());
    if (HasFatalFailure()) return;
    // Another card at the same mount point.
    ASSERT_TRUE(QDir().rename(dcim(), dcim() + QStringLiteral(".old")));
    writeSecondCard(dcim());
    if (HasFatalFailure()) return;
    run.delegate().openFiles({dcim()});
    ASSERT_TRUE(waitUntil([&] { return run.listCount() == 4; })) << run.listCount();
    expectToldAndClose(2);
    expectListed(run, {});
    quitSaving(run);
    EXPECT_EQ(catalogValue(QStringLiteral("SELECT COUNT(*) FROM DHFile WHERE fileFlags & 2")), 0);
}

// The notice counts as told only once the user closed it: a run that ends with it up, or before
// it, leaves it to the next launch, which counts each photo once, also one that it unmarks again
// because the first run's write of it never reached the catalog.
TEST_F(KTChangedFilesUnmarkedTest, UnmarkedPhotosLeftUntoldAreToldByTheNextLaunchOnce) {
    const struct {
        const char *name;
        bool writeLost;
    } cases[] = {{"the catalog holds them unmarked", false}, {"the write was lost", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        saveCard();
        if (HasFatalFailure()) return;
        const QString saved = m_folder.filePath(QStringLiteral("saved.dhlib"));
        QFile::remove(saved);
        ASSERT_TRUE(QFile::copy(catalogPath(), saved));
        writeOtherPhoto(dcim(), 1);
        if (HasFatalFailure()) return;
        {
            KTAppRun run(m_folder.path(), *m_defaults);
            ASSERT_TRUE(run.launch());
            ASSERT_TRUE(awaitBox());
            // The run ends with the notice up.
        }
        if (c.writeLost) {
            ASSERT_TRUE(QFile::remove(catalogPath()));
            ASSERT_TRUE(QFile::copy(saved, catalogPath()));
        }
        readSettingsAgain();
        {
            KTAppRun run(m_folder.path(), *m_defaults);
            ASSERT_TRUE(run.launch());
            expectListed(run, {3});
            expectToldAndClose(1);
            if (HasFatalFailure()) return;
        }
        readSettingsAgain();
        EXPECT_FALSE(m_defaults->hasStoredValueForKey(kKTUntoldUnmarkedPhotosKey));
        KTAppRun run(m_folder.path(), *m_defaults);
        ASSERT_TRUE(run.launch());
        expectNothingTold();
    }
}

}  // namespace changedfilesunmarked
