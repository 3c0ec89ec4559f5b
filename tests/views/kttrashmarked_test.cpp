#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "controls/ktsettingskeys.h"
#include "controls/ktsheetrecord.h"
#include "engine/ktcomparedfiles.h"
#include "foundation/ktfilesize.h"
#include "support/hometrash.h"
#include "support/testutils.h"
#include "views/ktstagecontrollerbase.h"
#include "views/results/groupsfixture.h"

// Named, not anonymous: the tests are compiled in batches with others.
namespace trashmarkedtest {

// The main window's side: a window, the Photo List, the results of a comparison over it, and
// what the Trash took.
class TrashMainController : public KTMainController {
public:
    TrashMainController() : m_defaults(m_dir.filePath(QStringLiteral("defaults.ini"))) {
        m_defaults.registerDefaults({{kKTShowMessageAfterMovingToTrashKey, true}});
        m_window.resize(640, 480);
        m_window.show();
        followMarksOf(m_container);
    }

    QWidget *window() const override { return const_cast<QWidget *>(&m_window); }
    KTItemContainer *itemsContainer() const override {
        return const_cast<KTItemContainer *>(&m_container);
    }
    std::shared_ptr<KTCompareResults> compareResults() const override { return results; }
    KTUserDefaults &userDefaults() const override {
        return const_cast<KTUserDefaults &>(m_defaults);
    }
    KTTrashOutcome noteItemsWereTrashed(const KTImageList &items,
                                        const KTImageList &deleted) override {
        trashedItems = items;
        return KTMainController::noteItemsWereTrashed(items, deleted);
    }

    std::shared_ptr<KTCompareResults> results;
    KTImageList trashedItems;

private:
    QTemporaryDir m_dir;
    QWidget m_window;
    KTUserDefaults m_defaults;
    KTItemContainer m_container;
};

// A photo of 100 bytes at `path` whose record was read from the file, as a scan reads it, and
// whose digest puts it in group `group` of a duplicates comparison.
std::shared_ptr<KTImage> photo(qint64 id, const QString &path, int group) {
    EXPECT_TRUE(testutils::writeFile(path, QByteArray(100, 'x')));
    auto item = KTImage::imageWithID(id);
    item->setMediaSource(KTMediaSource::FileSystem);
    item->setMediaType(KTMediaType::Image);
    item->setFilePath(path);
    item->reloadFileAttributes();
    item->setHashData(QByteArray(16, char('a' + group)));
    return item;
}

// The files of `items` as the disk gives them now, as a comparison notes them.
std::shared_ptr<const KTComparedFiles> notedFromDisk(const KTImageList &items) {
    KTComparedFiles::Files files;
    for (const auto &item : items) {
        const auto file = KTComparedFiles::fileAtPath(item->filePath());
        EXPECT_TRUE(file.has_value());
        if (file) files.insert(item.get(), *file);
    }
    return std::make_shared<const KTComparedFiles>(std::move(files));
}

QMessageBox *sheetOn(const TrashMainController &main) {
    return qobject_cast<QMessageBox *>(ktcontrols::attachedSheet(main.window()));
}

// Waits for an alert on the main window other than `previous`.
QMessageBox *waitForAlert(const TrashMainController &main, QMessageBox *previous = nullptr) {
    QMessageBox *box = nullptr;
    const bool up = QTest::qWaitFor(
        [&] {
            box = sheetOn(main);
            return box && box != previous && box->isVisible();
        },
        10000);
    return up ? box : nullptr;
}

void answer(QMessageBox *box, const QString &title) {
    ASSERT_NE(box, nullptr);
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == title) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << title.toStdString();
}

// Trash Marked, its question answered Trash: the alert that comes up next, if any.
QMessageBox *trashMarkedAnsweringTrash(KTStageControllerBase &stage,
                                       const TrashMainController &main) {
    stage.performCommand("moveToTrashMarkedItems:", nullptr);
    QMessageBox *question = waitForAlert(main);
    answer(question, "Trash");
    return waitForAlert(main, question);
}

// "a.jpg" and "a copy.jpg", one group of a duplicates comparison that noted them on disk, "a.jpg"
// marked as Auto Mark leaves it.
struct MarkedCopy {
    explicit MarkedCopy(TrashMainController &main) {
        marked = photo(1, dir.filePath("a.jpg"), 0);
        kept = photo(2, dir.filePath("a copy.jpg"), 0);
        main.results = duplicateResultsWithItems({marked, kept});
        main.results->setComparedFiles(notedFromDisk({marked, kept}));
        main.itemsContainer()->addItems({marked, kept});
        main.itemsContainer()->markItems({marked});
    }

    QTemporaryDir dir;
    std::shared_ptr<KTImage> marked, kept;
};

// Five groups of a duplicates comparison, marked as Auto Mark leaves them, then changed on disk
// by another program before Trash Marked.
struct Comparison {
    explicit Comparison(TrashMainController &main) {
        auto at = [this](const char *name) { return dir.filePath(QString::fromUtf8(name)); };
        keptGone = {photo(1, at("gone.jpg"), 0), photo(2, at("gone copy.jpg"), 0)};
        keptResized = {photo(3, at("resized.jpg"), 1), photo(4, at("resized copy.jpg"), 1)};
        keptRedated = {photo(5, at("redated.jpg"), 2), photo(6, at("redated copy.jpg"), 2)};
        markedWhole = {photo(7, at("whole.jpg"), 3), photo(8, at("whole copy.jpg"), 3)};
        kept = {photo(9, at("kept.jpg"), 4), photo(10, at("kept copy.jpg"), 4)};
        KTImageList all;
        for (const KTImageList *group :
             {&keptGone, &keptResized, &keptRedated, &markedWhole, &kept})
            all += *group;
        main.results = duplicateResultsWithItems(all);
        EXPECT_EQ(main.results->numberOfGroups(), 5);
        main.itemsContainer()->addItems(all);
        main.itemsContainer()->markItems(
            {keptGone[0], keptResized[0], keptRedated[0], markedWhole[0], markedWhole[1], kept[0]});
    }

    QTemporaryDir dir;
    // The first of each group is marked; the second kept (marked too in markedWhole).
    KTImageList keptGone, keptResized, keptRedated, markedWhole, kept;
};

TEST(KTTrashMarkedTest, APhotoWhoseKeptCopyIsGoneOrChangedStaysAndTheUserIsTold) {
    TrashMainController main;
    KTStageControllerBase stage(&main);
    Comparison comparison(main);
    const QDateTime redated = comparison.keptRedated[1]->fileModificationDate().addSecs(-60);
    ASSERT_TRUE(QFile::rename(comparison.keptGone[1]->filePath(),
                              comparison.dir.filePath("elsewhere.jpg")));
    ASSERT_TRUE(testutils::writeFile(comparison.keptResized[1]->filePath(), "rewritten"));
    ASSERT_TRUE(testutils::setModificationTime(comparison.keptRedated[1]->filePath(), redated));

    stage.performCommand("moveToTrashMarkedItems:", nullptr);
    QMessageBox *question = waitForAlert(main);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), "Are you sure you want to delete the 6 marked photos?");
    answer(question, "Trash");

    QMessageBox *held = waitForAlert(main, question);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->text(), "3 marked photos were not moved to the Trash.");
    EXPECT_EQ(held->informativeText(),
              "Their kept copies are gone or changed since the comparison, so they may be the "
              "only copies left: “gone.jpg” (kept: “gone copy.jpg”), “resized.jpg” (kept: "
              "“resized copy.jpg”), “redated.jpg” (kept: “redated copy.jpg”). They stay marked "
              "and are not moved to the Trash until a new comparison finds a copy of each: "
              "compare again to check them.");
    // Only what went is counted.
    const KTImageList went{comparison.markedWhole[0], comparison.markedWhole[1],
                           comparison.kept[0]};
    EXPECT_EQ(main.trashedItems, went);
    for (const KTImageList *group :
         {&comparison.keptGone, &comparison.keptResized, &comparison.keptRedated}) {
        EXPECT_TRUE(QFile::exists(group->at(0)->filePath()));
        EXPECT_FALSE(testutils::originalPathsInHomeTrash().contains(group->at(0)->filePath()));
        EXPECT_TRUE(group->at(0)->isMarked());
    }
    for (const auto &item : went) {
        EXPECT_FALSE(QFile::exists(item->filePath()));
        EXPECT_TRUE(testutils::originalPathsInHomeTrash().contains(item->filePath()));
    }
    EXPECT_TRUE(QFile::exists(comparison.kept[1]->filePath()));
    answer(held, "OK");

    QMessageBox *summary = waitForAlert(main, held);
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->text(), QStringLiteral("3 photos were removed, saving %1 on your disk.")
                                   .arg(ktfoundation::fileSizeString(300)));
    answer(summary, "OK");
}

TEST(KTTrashMarkedTest, TheHeldPhotoIsToldAlsoWithoutTheSummary) {
    TrashMainController main;
    main.userDefaults().setBool(kKTShowMessageAfterMovingToTrashKey, false);
    KTStageControllerBase stage(&main);
    // The case: two copies, the kept one moved away by another program.
    const MarkedCopy copies(main);
    const auto &marked = copies.marked;
    ASSERT_TRUE(QFile::rename(copies.kept->filePath(), copies.dir.filePath("moved.jpg")));

    QMessageBox *held = trashMarkedAnsweringTrash(stage, main);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->text(), "1 marked photo was not moved to the Trash.");
    EXPECT_EQ(held->informativeText(),
              "Its kept copy “a copy.jpg” is gone or changed since the comparison, so “a.jpg” may "
              "be the only copy left. It stays marked and is not moved to the Trash until a new "
              "comparison finds a copy of it: compare again to check it.");
    EXPECT_TRUE(QFile::exists(marked->filePath()));
    EXPECT_FALSE(testutils::originalPathsInHomeTrash().contains(marked->filePath()));
    EXPECT_TRUE(main.trashedItems.isEmpty());
    answer(held, "OK");
    QCoreApplication::processEvents();
    EXPECT_EQ(sheetOn(main), nullptr);
}

// See #89: a photo marked in a group went as asked once a later comparison no longer grouped it
// ("Only photos with the same name"), though its kept copy had gone meanwhile; following the
// held alert's advice, compare again, led there too.
TEST(KTTrashMarkedTest, AMarkKeepsTheGroupItWasMadeInWhenALaterComparisonDropsIt) {
    TrashMainController main;
    main.userDefaults().setBool(kKTShowMessageAfterMovingToTrashKey, false);
    KTStageControllerBase stage(&main);
    const MarkedCopy copies(main);
    const auto &marked = copies.marked;
    // A mark restored at launch stood in no group: it goes as asked, as it always did.
    auto restored = photo(3, copies.dir.filePath("r.jpg"), 1);
    restored->setMarked(true);
    main.itemsContainer()->addItems({restored});
    // A comparison that groups nothing; the mark stays. Then the kept copy is moved away.
    main.results = duplicateResultsWithItems({});
    ASSERT_TRUE(QFile::rename(copies.kept->filePath(), copies.dir.filePath("moved.jpg")));

    const auto expectHeld = [&](QMessageBox *held) {
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->text(), "1 marked photo was not moved to the Trash.");
        EXPECT_TRUE(held->informativeText().startsWith("Its kept copy “a copy.jpg” is gone"));
        EXPECT_TRUE(QFile::exists(marked->filePath()));
        EXPECT_TRUE(marked->isMarked());
        answer(held, "OK");
    };
    ASSERT_NO_FATAL_FAILURE(expectHeld(trashMarkedAnsweringTrash(stage, main)));
    EXPECT_EQ(main.trashedItems, KTImageList{restored});
    main.itemsContainer()->removeItems({restored});

    // The alert's advice: without the kept copy, comparing again groups nothing.
    main.results = duplicateResultsWithItems({marked});
    ASSERT_NO_FATAL_FAILURE(expectHeld(trashMarkedAnsweringTrash(stage, main)));
    EXPECT_FALSE(testutils::originalPathsInHomeTrash().contains(marked->filePath()));

    // Unmarked, the photo forgets its group; marked again where nothing groups it, it goes.
    main.itemsContainer()->unmarkItems({marked});
    main.itemsContainer()->markItems({marked});
    main.trashedItems.clear();
    stage.performCommand("moveToTrashMarkedItems:", nullptr);
    answer(waitForAlert(main), "Trash");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main.trashedItems.isEmpty(); }, 10000));
    EXPECT_EQ(main.trashedItems, KTImageList{marked});
    EXPECT_TRUE(testutils::originalPathsInHomeTrash().contains(marked->filePath()));
}

// The kept copy rewritten by another program after the comparison, and the Photo List refreshed
// since, so that its record describes the new file: it is no copy of the marked photo any more.
TEST(KTTrashMarkedTest, AKeptCopyRewrittenSinceTheComparisonHoldsThePhotoAfterARefresh) {
    TrashMainController main;
    main.userDefaults().setBool(kKTShowMessageAfterMovingToTrashKey, false);
    KTStageControllerBase stage(&main);
    const MarkedCopy copies(main);
    const auto &marked = copies.marked;
    ASSERT_TRUE(testutils::writeFile(copies.kept->filePath(), QByteArray(150, 'y')));
    ASSERT_TRUE(copies.kept->reloadFileAttributes());

    QMessageBox *held = trashMarkedAnsweringTrash(stage, main);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->text(), "1 marked photo was not moved to the Trash.");
    EXPECT_TRUE(QFile::exists(marked->filePath()));
    EXPECT_TRUE(main.trashedItems.isEmpty());
    answer(held, "OK");
}

}  // namespace trashmarkedtest
