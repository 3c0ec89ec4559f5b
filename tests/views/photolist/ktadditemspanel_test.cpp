#include "views/photolist/ktadditemspanel.h"

#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include "support/testutils.h"

namespace {

using testutils::waitUntil;

QString currentPath(const KTAddItemsPanel &panel) {
    QTreeView *tree = panel.treeViewForTesting();
    const auto *proxy = static_cast<QSortFilterProxyModel *>(tree->model());
    const auto *model = static_cast<QFileSystemModel *>(proxy->sourceModel());
    return model->filePath(proxy->mapToSource(tree->currentIndex()));
}

// Waits until the model has listed `rows` entries of the folder at `parent`. The model lists on a
// thread of its own, the folders above first, and lists a folder again whenever an entry in it
// comes or goes: /tmp, above every test folder, changes many times a second while the other
// tests of a parallel run make and remove their folders. Twelve of these tests at once under
// the sanitizer took 10 to 13 s each (2 s with quiet folders above), so the limit is one that
// only a listing that never ends reaches.
bool waitForRows(const QTreeView *tree, const QPersistentModelIndex &parent, int rows) {
    return waitUntil([&] { return tree->model()->rowCount(parent) == rows; }, 120000);
}

// The panel shown as a sheet of its own; `ended` notes whether it has ended.
struct ShownPanel {
    explicit ShownPanel(const QString &folder) {
        panel.setDirectoryPath(folder);
        panel.beginSheetForHostWindow(nullptr, QVariant(),
                                      [this](int, const QVariant &) { ended = true; });
        panel.resize(640, 420);
    }
    ~ShownPanel() { panel.endWithCode(KTDialogController::kAlternateReturn); }
    KTAddItemsPanel panel;
    bool ended = false;
};

}  // namespace

// A given folder first; without one the folder of the last choice, then Pictures, then home.
TEST(KTAddItemsPanel, StartsInTheGivenFolderElsePicturesElseHome) {
    QTemporaryDir folder;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    ASSERT_FALSE(pictures.isEmpty());
    QDir(pictures).removeRecursively();
    EXPECT_EQ(KTAddItemsPanel::startFolder(QString()), QDir::homePath());
    EXPECT_EQ(KTAddItemsPanel::startFolder(folder.filePath("missing")), QDir::homePath());
    ASSERT_TRUE(QDir().mkpath(pictures));
    EXPECT_EQ(KTAddItemsPanel::startFolder(QString()), pictures);
    EXPECT_EQ(KTAddItemsPanel::startFolder(folder.path()), folder.path());
    {
        KTAddItemsPanel fresh;
        EXPECT_EQ(currentPath(fresh), pictures);
    }

    // Once something was added, the next panel starts beside it.
    ASSERT_TRUE(QDir(folder.path()).mkpath("Trip/Day 1"));
    {
        ShownPanel shown(folder.filePath("Trip"));
        shown.panel.selectPathsForTesting({folder.filePath("Trip/Day 1")});
        shown.panel.defaultButtonClick();
        ASSERT_TRUE(shown.ended);
    }
    EXPECT_EQ(KTAddItemsPanel::startFolder(QString()), folder.filePath("Trip"));
    QDir(pictures).removeRecursively();
}

// Enter in the field adds the path typed or pasted there, as its placeholder says; a path that is
// not there adds nothing and stays in the field to be corrected.
TEST(KTAddItemsPanel, EnterInThePathFieldAddsTheTypedPath) {
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath("Photos/2019/May"));
    QLineEdit *field = nullptr;
    {
        ShownPanel shown(folder.path());
        field = shown.panel.pathFieldForTesting();
        ASSERT_TRUE(field);
        EXPECT_EQ(field->text(), QDir::toNativeSeparators(folder.path()));
        // What the selection put there is replaced by what the user types.
        field->setFocus();
        QTest::keyClicks(field, folder.filePath("Photos/none"));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_FALSE(shown.ended);
        EXPECT_EQ(field->text(), folder.filePath("Photos/none"));

        field->selectAll();
        QTest::keyClicks(field, folder.filePath("Photos/2019/May"));
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(shown.ended);
        EXPECT_EQ(shown.panel.chosenURLs(),
                  QList<QUrl>{QUrl::fromLocalFile(folder.filePath("Photos/2019/May"))});
    }
    // A URL pasted, and the keypad's Enter.
    ShownPanel shown(folder.path());
    field = shown.panel.pathFieldForTesting();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QUrl::fromLocalFile(folder.filePath("Photos")).toString());
    QTest::keyClick(field, Qt::Key_Enter);
    ASSERT_TRUE(shown.ended);
    EXPECT_EQ(shown.panel.chosenURLs(),
              QList<QUrl>{QUrl::fromLocalFile(folder.filePath("Photos"))});
}

// The start folder is selected, so "Add" may take it at once, and the field always shows what
// "Add" adds: a click on another row replaces a path typed before, and a path typed without
// Enter is what "Add" adds.
TEST(KTAddItemsPanel, FieldShowsWhatAddAdds) {
    QTemporaryDir folder;
    for (const char *name : {"Beach", "City", "Trip.lrcat"})
        ASSERT_TRUE(QDir(folder.path()).mkpath(QString::fromLatin1(name)));
    const QString beach = folder.filePath("Beach");
    const QString city = folder.filePath("City");
    ShownPanel shown(folder.path());
    QTreeView *tree = shown.panel.treeViewForTesting();
    QLineEdit *field = shown.panel.pathFieldForTesting();
    QPushButton *add = nullptr;
    for (QPushButton *button : shown.panel.findChildren<QPushButton *>()) {
        if (button->text() == "Add") add = button;
    }
    ASSERT_TRUE(add);
    const QPersistentModelIndex root(tree->currentIndex());
    ASSERT_TRUE(waitForRows(tree, root, 3));
    QCoreApplication::processEvents();
    EXPECT_EQ(tree->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(currentPath(shown.panel), folder.path());
    EXPECT_TRUE(add->isEnabled());
    EXPECT_EQ(field->text(), QDir::toNativeSeparators(folder.path()));

    // A path typed, then a click on another row: the row is what the field shows and adds.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, beach);
    EXPECT_TRUE(add->isEnabled());
    tree->expand(root);
    QModelIndex cityRow;
    for (int row = 0; row < tree->model()->rowCount(root); ++row) {
        const QModelIndex index = tree->model()->index(row, 0, root);
        if (index.data().toString() == "City") cityRow = index;
    }
    ASSERT_TRUE(cityRow.isValid());
    tree->scrollTo(cityRow);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(cityRow).center());
    EXPECT_EQ(currentPath(shown.panel), city);
    EXPECT_EQ(field->text(), QDir::toNativeSeparators(city));

    // Two rows: both, each in quotes.
    shown.panel.selectPathsForTesting({beach, city});
    EXPECT_EQ(field->text(),
              QStringLiteral("\"%1\" \"%2\"")
                  .arg(QDir::toNativeSeparators(beach), QDir::toNativeSeparators(city)));

    // A path that cannot be added leaves "Add" disabled; one typed without Enter is added.
    field->selectAll();
    QTest::keyClicks(field, folder.filePath("none"));
    EXPECT_FALSE(add->isEnabled());
    field->selectAll();
    QTest::keyClicks(field, beach);
    ASSERT_TRUE(add->isEnabled());
    add->click();
    ASSERT_TRUE(shown.ended);
    EXPECT_EQ(shown.panel.chosenURLs(), QList<QUrl>{QUrl::fromLocalFile(beach)});
}

// The field shows a selection of several as "path1" "path2", and takes the same text typed or
// pasted: Enter adds them all. One path needs no quotes, spaces and all; when one of the entries
// is missing, or the quotes don't close, nothing is added and the text stays to be corrected.
TEST(KTAddItemsPanel, TheFieldTakesSeveralPathsInQuotesAsItWritesThem) {
    QTemporaryDir folder;
    for (const char *name : {"Beach 2019", "City", "Sea \"Side\""})
        ASSERT_TRUE(QDir(folder.path()).mkpath(QString::fromLatin1(name)));
    const QString beach = folder.filePath("Beach 2019");
    const QString city = folder.filePath("City");
    const QString sea = folder.filePath("Sea \"Side\"");
    const auto quoted = [](const QStringList &paths) {
        return '"' + paths.join(QStringLiteral("\" \"")) + '"';
    };
    struct Case {
        const char *name;
        QString text;
        QStringList added;  // none: nothing may be added
    };
    const Case cases[] = {
        {"two in quotes", quoted({beach, city}), {beach, city}},
        {"one in quotes", quoted({city}), {city}},
        {"one with a space, no quotes", beach, {beach}},
        {"a quote inside a name", quoted({sea, beach}), {sea, beach}},
        {"blanks around and between",
         "  " + quoted({city}) + "   " + quoted({beach}) + " ",
         {city, beach}},
        {"one of two missing", quoted({beach, folder.filePath("none")}), {}},
        {"a quote that does not close", '"' + beach, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShownPanel shown(folder.path());
        QLineEdit *field = shown.panel.pathFieldForTesting();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, c.text);
        EXPECT_EQ(shown.panel.addButtonForTesting()->isEnabled(), !c.added.isEmpty());
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_EQ(shown.ended, !c.added.isEmpty());
        if (c.added.isEmpty()) {
            EXPECT_EQ(field->text(), c.text);
            continue;
        }
        QList<QUrl> urls;
        for (const QString &path : c.added) urls.append(QUrl::fromLocalFile(path));
        std::sort(urls.begin(), urls.end());
        QList<QUrl> chosen = shown.panel.chosenURLs();
        std::sort(chosen.begin(), chosen.end());
        EXPECT_EQ(chosen, urls);
    }
}

// The start folder stays at the top, its entries in view below it, while entries appear above
// it (the model reads the folders around it after it, and other programs add folders); once
// the user scrolls, the list stays where the user put it.
TEST(KTAddItemsPanel, StartFolderStaysAtTheTopAsTheListFills) {
    QTemporaryDir folder;
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(
            QDir(folder.path()).mkpath(QStringLiteral("m/photos %1").arg(i, 2, 10, QChar('0'))));
    ShownPanel shown(folder.filePath("m"));
    QTreeView *tree = shown.panel.treeViewForTesting();
    const QPersistentModelIndex start(tree->currentIndex());
    ASSERT_EQ(currentPath(shown.panel), folder.filePath("m"));
    ASSERT_TRUE(waitForRows(tree, start, 30));
    const QPersistentModelIndex above(start.parent());
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("a %1").arg(i, 2, 10, QChar('0'))));
    ASSERT_TRUE(waitForRows(tree, above, 41));
    EXPECT_TRUE(waitUntil([&] { return tree->visualRect(start).top() == 0; }))
        << tree->visualRect(start).top();

    tree->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    const int scrolled = tree->verticalScrollBar()->value();
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("z")));
    ASSERT_TRUE(waitForRows(tree, above, 42));
    QCoreApplication::processEvents();
    EXPECT_EQ(tree->verticalScrollBar()->value(), scrolled);
}

// Typing the start of a name far down the list selects that entry and scrolls it into view; it
// stays in view when the list re-sorts.
TEST(KTAddItemsPanel, TypeAheadKeepsTheSelectionInView) {
    QTemporaryDir folder;
    for (int i = 0; i < 80; ++i)
        ASSERT_TRUE(
            QDir(folder.path()).mkdir(QStringLiteral("album %1").arg(i, 2, 10, QChar('0'))));
    ASSERT_TRUE(QDir(folder.path()).mkdir("zebra"));
    ShownPanel shown(folder.path());
    QTreeView *tree = shown.panel.treeViewForTesting();
    const QPersistentModelIndex root(tree->currentIndex());
    ASSERT_TRUE(waitForRows(tree, root, 81));
    QCoreApplication::processEvents();
    tree->setFocus();
    QTest::keyClicks(tree, "zeb");
    QCoreApplication::processEvents();
    ASSERT_EQ(currentPath(shown.panel), folder.filePath("zebra"));
    const QRect shownRect = tree->visualRect(tree->currentIndex());
    EXPECT_TRUE(tree->viewport()->rect().intersects(shownRect)) << shownRect.y();

    // The list re-sorted (as when the model has read the entries' details) keeps it in view.
    // The file system model may still be reading the entries' details on a slow machine, and
    // re-sorts again when it has them: wait for the events to settle rather than one pass.
    tree->sortByColumn(0, Qt::DescendingOrder);
    QCoreApplication::processEvents();
    ASSERT_EQ(currentPath(shown.panel), folder.filePath("zebra"));
    EXPECT_TRUE(waitUntil([&] {
        return tree->viewport()->rect().intersects(tree->visualRect(tree->currentIndex()));
    })) << tree->visualRect(tree->currentIndex()).y();
}

// Entries that appear above the type-ahead match while it is shown (the model fills a folder in
// batches; other programs add files) leave it in view.
TEST(KTAddItemsPanel, TypeAheadMatchStaysInViewAsEntriesAppearAboveIt) {
    QTemporaryDir folder;
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("m %1").arg(i, 2, 10, QChar('0'))));
    ASSERT_TRUE(QDir(folder.path()).mkdir("zebra"));
    ShownPanel shown(folder.path());
    QTreeView *tree = shown.panel.treeViewForTesting();
    const QPersistentModelIndex root(tree->currentIndex());
    ASSERT_TRUE(waitForRows(tree, root, 31));
    tree->setFocus();
    QTest::keyClicks(tree, "zeb");
    ASSERT_EQ(currentPath(shown.panel), folder.filePath("zebra"));
    ASSERT_TRUE(waitUntil([&] {
        return tree->viewport()->rect().intersects(tree->visualRect(tree->currentIndex()));
    }));

    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("a %1").arg(i, 2, 10, QChar('0'))));
    ASSERT_TRUE(waitForRows(tree, root, 91));
    QCoreApplication::processEvents();
    EXPECT_EQ(currentPath(shown.panel), folder.filePath("zebra"));
    EXPECT_TRUE(tree->viewport()->rect().intersects(tree->visualRect(tree->currentIndex())))
        << tree->visualRect(tree->currentIndex()).y();
}

// The folders inside a folder that holds an AlbumData.xml (a photo library) are disabled; the
// line under the list says why as soon as the library is opened, its folders are clicked or
// typed, and goes once the user moves to a plain folder. A plain folder never shows it.
TEST(KTAddItemsPanel, SaysWhyTheFoldersInsideALibraryCannotBeAdded) {
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath("Family/Summer"));
    ASSERT_TRUE(QDir(folder.path()).mkpath("Beach"));
    QFile albumData(folder.filePath("Family/AlbumData.xml"));
    ASSERT_TRUE(albumData.open(QIODevice::WriteOnly));
    albumData.close();
    const QString summer = folder.filePath("Family/Summer");
    ShownPanel shown(folder.path());
    QTreeView *tree = shown.panel.treeViewForTesting();
    QLabel *note = shown.panel.noteLabelForTesting();
    QLineEdit *field = shown.panel.pathFieldForTesting();
    const QPersistentModelIndex root(tree->currentIndex());
    ASSERT_TRUE(waitForRows(tree, root, 2));
    EXPECT_TRUE(note->text().isEmpty());

    const auto row = [&](const QModelIndex &parent, const QString &name) {
        for (int i = 0; i < tree->model()->rowCount(parent); ++i) {
            const QModelIndex index = tree->model()->index(i, 0, parent);
            if (index.data().toString() == name) return QPersistentModelIndex(index);
        }
        return QPersistentModelIndex();
    };
    const QPersistentModelIndex family = row(root, "Family");
    const QPersistentModelIndex beach = row(root, "Beach");
    ASSERT_TRUE(family.isValid() && beach.isValid());
    const QString said =
        "“Family” is a photo library, so the folders inside it can't be added one by one. "
        "Choose “Family” itself to add the library, or open it in the Media Browser.";

    // Opened: its folders show disabled, and the line says why.
    tree->expand(family);
    EXPECT_EQ(note->text(), said);
    // Under the list, not over it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(note->geometry().intersects(tree->geometry()));
    ASSERT_TRUE(waitForRows(tree, family, 1));
    const QPersistentModelIndex inside = row(family, "Summer");
    ASSERT_TRUE(inside.isValid());
    EXPECT_FALSE(inside.flags() & Qt::ItemIsEnabled);

    // A plain folder chosen: nothing to say.
    tree->setCurrentIndex(beach);
    EXPECT_TRUE(note->text().isEmpty());

    // A click on a disabled folder inside it.
    tree->scrollTo(inside);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(inside).center());
    EXPECT_EQ(note->text(), said);

    // Typed: "Add" stays disabled, and the line says why.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, folder.filePath("Beach"));
    EXPECT_TRUE(note->text().isEmpty());
    field->selectAll();
    QTest::keyClicks(field, summer);
    EXPECT_FALSE(shown.panel.addButtonForTesting()->isEnabled());
    EXPECT_EQ(note->text(), said);
}
