#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include "controls/ktsettingskeys.h"
#include "controls/ktsheetrecord.h"
#include "engine/ktcomparedfiles.h"
#include "fileops/kttrash.h"
#include "foundation/ktfilesize.h"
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
    }

    QWidget *window() const override { return const_cast<QWidget *>(&m_window); }
    KTItemContainer *itemsContainer() const override {
        return const_cast<KTItemContainer *>(&m_container);
    }
    std::shared_ptr<KTCompareResults> compareResults() const override { return results; }
    KTUserDefaults &userDefaults() const override {
        return const_cast<KTUserDefaults &>(m_defaults);
    }
    KTTrashOutcome noteItemsWereTrashed(const KTImageList &items) override {
        trashedItems = items;
        return KTMainController::noteItemsWereTrashed(items);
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

// The original paths of what lies in the home Trash.
QStringList pathsInTrash() {
    QStringList paths;
    QDirIterator infos(ktfileops::homeTrashPath() + "/info", {"*.trashinfo"}, QDir::Files);
    while (infos.hasNext()) {
        for (const QByteArray &line : testutils::readAll(infos.next()).split('\n')) {
            if (line.startsWith("Path="))
                paths.append(QUrl::fromPercentEncoding(line.mid(int(qstrlen("Path=")))));
        }
    }
    return paths;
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
              "only copies left: “gone.jpg”, “resized.jpg”, “redated.jpg”. They stay marked; "
              "compare again to check them.");
    // Only what went is counted.
    const KTImageList went{comparison.markedWhole[0], comparison.markedWhole[1],
                           comparison.kept[0]};
    EXPECT_EQ(main.trashedItems, went);
    for (const KTImageList *group :
         {&comparison.keptGone, &comparison.keptResized, &comparison.keptRedated}) {
        EXPECT_TRUE(QFile::exists(group->at(0)->filePath()));
        EXPECT_FALSE(pathsInTrash().contains(group->at(0)->filePath()));
        EXPECT_TRUE(group->at(0)->isMarked());
    }
    for (const auto &item : went) {
        EXPECT_FALSE(QFile::exists(item->filePath()));
        EXPECT_TRUE(pathsInTrash().contains(item->filePath()));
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
    QTemporaryDir dir;
    // The case: two copies, the kept one moved away by another program.
    auto marked = photo(1, dir.filePath("a.jpg"), 0);
    auto kept = photo(2, dir.filePath("a copy.jpg"), 0);
    main.results = duplicateResultsWithItems({marked, kept});
    main.itemsContainer()->addItems({marked, kept});
    main.itemsContainer()->markItems({marked});
    ASSERT_TRUE(QFile::rename(kept->filePath(), dir.filePath("moved.jpg")));

    QMessageBox *held = trashMarkedAnsweringTrash(stage, main);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->text(), "1 marked photo was not moved to the Trash.");
    EXPECT_EQ(held->informativeText(),
              "Its kept copy is gone or changed since the comparison, so it may be the only copy "
              "left: “a.jpg”. It stays marked; compare again to check it.");
    EXPECT_TRUE(QFile::exists(marked->filePath()));
    EXPECT_FALSE(pathsInTrash().contains(marked->filePath()));
    EXPECT_TRUE(main.trashedItems.isEmpty());
    answer(held, "OK");
    QCoreApplication::processEvents();
    EXPECT_EQ(sheetOn(main), nullptr);
}

// The kept copy rewritten by another program after the comparison, and the Photo List refreshed
// since, so that its record describes the new file: it is no copy of the marked photo any more.
TEST(KTTrashMarkedTest, AKeptCopyRewrittenSinceTheComparisonHoldsThePhotoAfterARefresh) {
    TrashMainController main;
    main.userDefaults().setBool(kKTShowMessageAfterMovingToTrashKey, false);
    KTStageControllerBase stage(&main);
    QTemporaryDir dir;
    auto marked = photo(1, dir.filePath("a.jpg"), 0);
    auto kept = photo(2, dir.filePath("a copy.jpg"), 0);
    main.results = duplicateResultsWithItems({marked, kept});
    // As the comparison noted them when it began.
    main.results->setComparedFiles(
        std::make_shared<const KTComparedFiles>(KTRequestGroup::ItemList{marked, kept}));
    main.itemsContainer()->addItems({marked, kept});
    main.itemsContainer()->markItems({marked});
    ASSERT_TRUE(testutils::writeFile(kept->filePath(), QByteArray(150, 'y')));
    ASSERT_TRUE(kept->reloadFileAttributes());

    QMessageBox *held = trashMarkedAnsweringTrash(stage, main);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->text(), "1 marked photo was not moved to the Trash.");
    EXPECT_TRUE(QFile::exists(marked->filePath()));
    EXPECT_TRUE(main.trashedItems.isEmpty());
    answer(held, "OK");
}

}  // namespace trashmarkedtest
