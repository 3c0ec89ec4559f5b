// The Media Browser's library chooser: which entries are listed, chosen and opened, and what
// "Add", Enter and a double-click do with them.
#include "views/mediapalette/ktaddlibrarypanel.h"

#include <QDir>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include "support/testutils.h"

namespace {

using testutils::waitUntil;

QString filePathOf(const QModelIndex &index) {
    return index.data(QFileSystemModel::FilePathRole).toString();
}

// The panel shown as a sheet of its own on a folder of sample entries; `ended` notes whether
// it has ended.
class KTAddLibraryPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        for (const char *name : {"Family.photolibrary", "Studio.aplibrary", "Trips/2019",
                                 "Work Previews.lrdata", "Old Library", "Tool.app"})
            ASSERT_TRUE(QDir(folder.path()).mkpath(QString::fromLatin1(name)));
        // An iPhoto library of old has no extension: its AlbumData.xml makes it one.
        for (const char *name : {"Work.lrcat", "Stray.LRCAT", "Old Library/AlbumData.xml",
                                 "notes.photolibrary", "photo.jpg"})
            ASSERT_TRUE(testutils::writeFile(folder.filePath(QString::fromLatin1(name)), "x"));
        panel.setDirectoryPath(folder.path());
        panel.beginSheetForHostWindow(nullptr, QVariant(),
                                      [this](int, const QVariant &) { ended = true; });
        panel.resize(640, 420);
        tree = panel.treeViewForTesting();
        root = tree->currentIndex();
        ASSERT_EQ(filePathOf(root), folder.path());
        // Listed: every entry above but the photo (the model lists on a thread of its own).
        ASSERT_TRUE(waitUntil([&] { return tree->model()->rowCount(root) == 9; }, 120000))
            << tree->model()->rowCount(root);
    }
    void TearDown() override { panel.endWithCode(KTDialogController::kAlternateReturn); }

    QModelIndex row(const QString &name) const {
        for (int i = 0; i < tree->model()->rowCount(root); ++i) {
            const QModelIndex index = tree->model()->index(i, 0, root);
            if (index.data().toString() == name) return index;
        }
        return {};
    }
    QString path(const char *name) const { return folder.filePath(QString::fromLatin1(name)); }

    QTemporaryDir folder;
    KTAddLibraryPanel panel;
    bool ended = false;
    QTreeView *tree = nullptr;
    QPersistentModelIndex root;
};

}  // namespace

// Each entry: whether it can be chosen (and so enables "Add" when selected alone), whether it
// opens like a folder, and whether it is enabled at all.
TEST_F(KTAddLibraryPanelTest, EntriesAreChosenOpenedOrRefusedByKind) {
    struct Case {
        const char *name;
        bool enabled, opens, addsWhenSelected;
    };
    const Case cases[] = {
        {"Family.photolibrary", true, false, true},
        {"Studio.aplibrary", true, false, true},
        {"Old Library", true, false, true},
        {"Work.lrcat", true, false, true},
        // A catalog file without its previews is no catalog.
        {"Stray.LRCAT", false, false, false},
        // A package that is no library, and a file named as a library.
        {"Work Previews.lrdata", false, false, false},
        {"Tool.app", false, false, false},
        {"notes.photolibrary", false, false, false},
        // A plain folder is looked into, never added.
        {"Trips", true, true, false},
    };
    QPushButton *add = panel.addButtonForTesting();
    EXPECT_FALSE(row("photo.jpg").isValid());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QModelIndex index = row(QString::fromLatin1(c.name));
        ASSERT_TRUE(index.isValid());
        EXPECT_EQ(bool(tree->model()->flags(index) & Qt::ItemIsEnabled), c.enabled);
        EXPECT_EQ(tree->model()->hasChildren(index), c.opens);
        EXPECT_EQ(KTAddLibraryPanel::isChoosableURL(QUrl::fromLocalFile(path(c.name))),
                  c.addsWhenSelected);
        panel.selectPathsForTesting({path(c.name)});
        EXPECT_EQ(add->isEnabled(), c.addsWhenSelected);
    }
    // Nothing inside a library can be chosen, even by its path.
    EXPECT_FALSE(KTAddLibraryPanel::isChoosableURL(
        QUrl::fromLocalFile(path("Old Library") + "/AlbumData.xml")));
}

// It starts in Pictures with nothing chosen, its own message and "Add" disabled.
TEST(KTAddLibraryPanel, StartsInPicturesWithNothingChosen) {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    ASSERT_FALSE(pictures.isEmpty());
    ASSERT_TRUE(QDir().mkpath(pictures));
    KTAddLibraryPanel panel;
    EXPECT_EQ(filePathOf(panel.treeViewForTesting()->currentIndex()), pictures);
    EXPECT_TRUE(panel.treeViewForTesting()->selectionModel()->selectedRows().isEmpty());
    EXPECT_FALSE(panel.addButtonForTesting()->isEnabled());
    EXPECT_EQ(panel.addButtonForTesting()->text(), "Add");
    bool messageShown = false;
    for (const QLabel *label : panel.findChildren<QLabel *>()) {
        messageShown |=
            label->text() == "Select your media library file and press the \u201CAdd\u201D button.";
    }
    EXPECT_TRUE(messageShown);
}

// Several libraries at once; a plain folder selected beside them is not added.
TEST_F(KTAddLibraryPanelTest, AddTakesTheSelectedLibrariesOnly) {
    panel.selectPathsForTesting({path("Family.photolibrary"), path("Trips"), path("Work.lrcat")});
    ASSERT_TRUE(panel.addButtonForTesting()->isEnabled());
    panel.addButtonForTesting()->click();
    ASSERT_TRUE(ended);
    EXPECT_EQ(panel.chosenURLs(), (QList<QUrl>{QUrl::fromLocalFile(path("Family.photolibrary")),
                                               QUrl::fromLocalFile(path("Work.lrcat"))}));
}

// A double-click opens a plain folder and adds a library.
TEST_F(KTAddLibraryPanelTest, DoubleClickOpensAFolderAndAddsALibrary) {
    tree->expand(root);
    const QModelIndex trips = row("Trips");
    ASSERT_TRUE(trips.isValid());
    tree->scrollTo(trips);
    const QPoint tripsAt = tree->visualRect(trips).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tripsAt);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tripsAt);
    EXPECT_TRUE(tree->isExpanded(trips));
    EXPECT_FALSE(ended);

    const QModelIndex family = row("Family.photolibrary");
    tree->scrollTo(family);
    const QPoint familyAt = tree->visualRect(family).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, familyAt);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, familyAt);
    ASSERT_TRUE(ended);
    EXPECT_EQ(panel.chosenURLs(), QList<QUrl>{QUrl::fromLocalFile(path("Family.photolibrary"))});
}

// Enter in the path field opens a typed folder, refuses what is no library and adds a library.
TEST_F(KTAddLibraryPanelTest, EnterOpensATypedFolderAndAddsATypedLibrary) {
    QLineEdit *field = panel.pathFieldForTesting();
    field->setFocus();
    for (const char *refused : {"Tool.app", "Stray.LRCAT", "none"}) {
        field->selectAll();
        QTest::keyClicks(field, path(refused));
        EXPECT_FALSE(panel.addButtonForTesting()->isEnabled()) << refused;
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_FALSE(ended) << refused;
        EXPECT_EQ(field->text(), path(refused));
    }

    field->selectAll();
    QTest::keyClicks(field, path("Trips"));
    EXPECT_FALSE(panel.addButtonForTesting()->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(ended);
    EXPECT_EQ(filePathOf(tree->currentIndex()), path("Trips"));
    EXPECT_TRUE(tree->isExpanded(tree->currentIndex()));

    field->selectAll();
    QTest::keyClicks(field, path("Studio.aplibrary"));
    EXPECT_TRUE(panel.addButtonForTesting()->isEnabled());
    QTest::keyClick(field, Qt::Key_Enter);
    ASSERT_TRUE(ended);
    EXPECT_EQ(panel.chosenURLs(), QList<QUrl>{QUrl::fromLocalFile(path("Studio.aplibrary"))});
}
