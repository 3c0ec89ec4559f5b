/*
 * Drives a folder list widget whose callbacks lead to an automatic-marking manager, which keeps
 * its paths in a defaults store inside a temporary directory. Drops, the add panel and the remove
 * question start at the widget, and the tests then compare the manager's list with the stored
 * list, the table's rows and the selection. Five folders A to E are the usual starting point; they
 * are added to the manager directly, so the list has to be reloaded before the table can be used.
 * Sheets and panels are found through the list's window, which is why the widget is shown first.
 */
#include "preferences/ktpreferencesfolderlist.h"

#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "controls/ktsheetrecord.h"
#include "engine/ktautomarkmanager.h"
#include "platform/ktuserdefaults.h"
#include "preferences/ktpreferencestableview.h"
#include "support/testutils.h"
#include "views/photolist/ktadditemspanel.h"

namespace {

using testutils::waitUntil;

// Copies the rows in the set's own iteration order. The drop event test compares the result with
// an ascending list, so it relies on the set running upwards.
QList<qint64> rowsOf(const KTIndexSet &rows) { return QList<qint64>(rows.begin(), rows.end()); }

// The returned object has no parent and belongs to the caller, which wraps it in a unique_ptr.
// Paths are not checked here, so a missing one can be passed on purpose.
QMimeData *urlsMimeData(const QStringList &paths) {
    auto *mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths) urls.append(QUrl::fromLocalFile(path));
    mime->setUrls(urls);
    return mime;
}

// Drags `mime` over `view` and drops it at `at`, as a drag from outside would; answers the drop
// event's acceptance and action.
std::pair<bool, Qt::DropAction> dragAndDrop(KTPreferencesTableView *view, const QPoint &at,
                                            Qt::DropActions actions, const QMimeData *mime) {
    // An item view is a scroll area and gets its drag events on the viewport, so all three go
    // there, in the order a real drag sends them. sendEvent() returns after the event was handled,
    // so the drop event already holds the view's answer when it is read.
    QDragEnterEvent enter(at, actions, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    QDragMoveEvent move(at, actions, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QDropEvent drop(at, actions, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
    return {drop.isAccepted(), drop.dropAction()};
}

// A reorderable list over the automatic-marking manager, as the Auto Mark tab builds it, in a
// window of its own.
class KTPreferencesFolderListTest : public ::testing::Test {
protected:
    // The order matters: the manager is built on the defaults, and the list's callbacks go through
    // the manager. The fixed size gives the rows positions that the drop tests turn into points. A
    // failed assertion here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_defaults = std::make_unique<KTUserDefaults>(m_dir.filePath("defaults.conf"));
        m_manager = std::make_unique<KTAutomarkManager>(*m_defaults);
        list = makeList(QStringLiteral("Removed from the priority folders."));
        list->resize(480, 320);
        list->show();
    }

    // The callbacks capture the fixture and look up m_manager at each call, not once. That lets a
    // test replace the manager while the list lives on, but no list made here may be used after
    // the fixture is gone.
    std::unique_ptr<KTPreferencesFolderList> makeList(const QString &removeText) {
        KTPreferencesFolderList::Operations operations;
        operations.paths = [this] { return m_manager->allKeptItems(); };
        operations.addPath = [this](const QString &path) {
            return m_manager->addKeptItemAtPath(path);
        };
        operations.removePathAtIndex = [this](qint64 index) {
            return m_manager->removeKeptItemAtIndex(index);
        };
        operations.movePaths = [this](const KTIndexSet &indexes, qint64 index) {
            return m_manager->moveKeptItemsAtIndexes(indexes, index);
        };
        return std::make_unique<KTPreferencesFolderList>(
            operations, KTPreferencesFolderList::Texts{QStringLiteral("Choose"), removeText});
    }

    // mkpath() also succeeds for a folder that already exists, so the same names can be made again
    // within one test.
    QString makeFolder(const QString &name) {
        QDir(m_dir.path()).mkpath(name);
        return m_dir.filePath(name);
    }
    QString makeFile(const QString &name) {
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does
        // not compile in a function that returns a string.
        EXPECT_TRUE(testutils::writeFile(m_dir.filePath(name), "x"));
        return m_dir.filePath(name);
    }
    // A Lightroom catalog: the .lrcat file with its previews beside it.
    QString makeCatalog(const QString &baseName) {
        // "Work" gives the folder "Work Previews.lrdata" and the file "Work.lrcat". Both names
        // must share the base: a lone .lrcat made with makeFile() is what the tests use as a
        // catalog to be refused.
        makeFolder(baseName + " Previews.lrdata");
        return makeFile(baseName + ".lrcat");
    }
    // Folders A to E, in the list in that order.
    QStringList addFiveFolders() {
        QStringList paths;
        for (const char *name : {"A", "B", "C", "D", "E"}) {
            paths.append(makeFolder(name));
            m_manager->addKeptItemAtPath(paths.last());
        }
        // The folders went into the manager behind the widget's back, so the table is told to read
        // them again before rows are dragged or selected.
        list->reloadData();
        return paths;
    }
    // Collecting into a set makes the result independent of the order in which the selection model
    // reports the rows.
    KTIndexSet selectedRows() const {
        KTIndexSet rows;
        for (const QModelIndex &index : list->tableView()->selectionModel()->selectedRows())
            rows.insert(index.row());
        return rows;
    }
    // Reads the defaults and not the manager, so a change that stayed in memory would show up as a
    // difference.
    QStringList storedList() const {
        return m_defaults->objectForKey(kKTAutomarkKeptFoldersKey).toStringList();
    }
    // Null when no sheet is attached, and also when the attached sheet is something other than a
    // message box, such as the add panel.
    QMessageBox *question() const {
        return qobject_cast<QMessageBox *>(ktcontrols::attachedSheet(list->window()));
    }
    // Clicks the button whose text equals the title. A failed assertion leaves only this helper,
    // not the calling test, which carries on with its own checks.
    void answer(const QString &title) {
        QMessageBox *box = question();
        ASSERT_TRUE(box);
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == title) {
                button->click();
                // Waits until the sheet is really gone. Otherwise a following question() could
                // still find the box that was just answered.
                ASSERT_TRUE(waitUntil([&] { return !question(); }));
                return;
            }
        }
        ADD_FAILURE() << "no button " << title.toStdString();
    }

    // Members are destroyed in reverse order: the list first, then the manager it calls, then the
    // defaults the manager uses, and the directory last.
    QTemporaryDir m_dir;
    std::unique_ptr<KTUserDefaults> m_defaults;
    std::unique_ptr<KTAutomarkManager> m_manager;
    std::unique_ptr<KTPreferencesFolderList> list;
};

// Rows dragged to another place keep their order, end up before the row they were dropped
// above, are selected, and the stored list follows.
TEST_F(KTPreferencesFolderListTest, DraggedRowsMoveAndStaySelected) {
    struct Case {
        KTIndexSet dragged;
        // A position between rows, counted before the dragged rows are taken out: 0 is above the
        // first row and 5 is below the last of five.
        int dropRow;
        QString expectedOrder;
        KTIndexSet expectedSelection;
    };
    // With rows 0 and 1 dropped at 4, both lie above the target, so they land at 4 - 2 = 2: C D,
    // then A B, then E, with rows 2 and 3 selected. Rows 1 and 3 dropped at 5 close up to 3 and 4.
    // Dropping row 0 at 0 changes nothing but is still accepted and leaves the row selected.
    const Case cases[] = {
        {{0, 1}, 4, "CDABE", {2, 3}},
        {{3}, 0, "DABCE", {0}},
        {{0}, 0, "ABCDE", {0}},
        {{1, 3}, 5, "ACEBD", {3, 4}},
    };
    for (const Case &c : cases) {
        // Each case needs A to E again, not the order the previous case left. The key goes first,
        // so that the new manager starts without stored folders.
        m_defaults->removeObjectForKey(kKTAutomarkKeptFoldersKey);
        m_manager = std::make_unique<KTAutomarkManager>(*m_defaults);
        addFiveFolders();
        std::unique_ptr<QMimeData> mime(list->tableView()->mimeDataForRows(c.dragged));
        ASSERT_TRUE(list->tableView()->acceptDrop(mime.get(), c.dropRow));
        QString order;
        for (const QString &path : m_manager->allKeptItems()) order += QDir(path).dirName();
        EXPECT_EQ(order, c.expectedOrder) << c.dropRow;
        EXPECT_EQ(rowsOf(selectedRows()), rowsOf(c.expectedSelection)) << c.dropRow;
        EXPECT_EQ(storedList(), m_manager->allKeptItems());
        // The first column numbers the positions, not the folders, so row 0 reads "1." whichever
        // folder moved there.
        EXPECT_EQ(list->tableView()->model()->index(0, 0).data().toString(), "1.");
    }
}

// The same drag through the view's drop event: dropped on the upper half of row 4 it lands above
// it; a row drag is a move.
TEST_F(KTPreferencesFolderListTest, RowDropEventLandsAboveTheRowUnderThePointer) {
    addFiveFolders();
    KTPreferencesTableView *view = list->tableView();
    const QPoint point(20, view->rowViewportPosition(4) + 2);
    EXPECT_EQ(view->dropRowAtPosition(point), 4);
    // The last pixel of the viewport maps to 5, the row count, which is the drop position after
    // the last row.
    EXPECT_EQ(view->dropRowAtPosition(QPoint(20, view->viewport()->height() - 1)), 5);

    std::unique_ptr<QMimeData> mime(view->mimeDataForRows({0, 1}));
    // Copy is offered beside Move, so the check below shows that a row drag does not end as a
    // copy.
    const auto [accepted, action] =
        dragAndDrop(view, point, Qt::CopyAction | Qt::MoveAction, mime.get());
    EXPECT_TRUE(accepted);
    EXPECT_EQ(action, Qt::MoveAction);
    EXPECT_EQ(rowsOf(selectedRows()), QList<qint64>({2, 3}));
}

// Row lists that this view did not write, or whose rows are not in the table, move nothing.
TEST_F(KTPreferencesFolderListTest, ForeignOrBrokenRowListsAreRefused) {
    const QStringList paths = addFiveFolders();
    // The second list uses the same manager and the same callbacks, so the refusal depends on
    // which view wrote the rows, not on the folders behind them.
    auto other = makeList(QString());
    std::unique_ptr<QMimeData> fromOtherView(other->tableView()->mimeDataForRows({0}));
    auto forged = std::make_unique<QMimeData>();
    // A plain QMimeData with the type and bytes of a genuine row drag. It is refused although the
    // real object would be accepted, so matching bytes are not enough.
    forged->setData(KTPreferencesFolderList::kFolderIndexesMimeType,
                    std::unique_ptr<QMimeData>(list->tableView()->mimeDataForRows({0}))
                        ->data(KTPreferencesFolderList::kFolderIndexesMimeType));
    // mimeDataForRows() takes rows that do not exist; they are sorted out at the drop. With five
    // folders, 5 is the first row past the end.
    std::unique_ptr<QMimeData> outOfRange(list->tableView()->mimeDataForRows({5, 9, -1}));
    // Starts as this view's own object and only then gets unreadable bytes, so the refusal comes
    // from the content and not from the origin.
    std::unique_ptr<QMimeData> garbage(list->tableView()->mimeDataForRows({}));
    garbage->setData(KTPreferencesFolderList::kFolderIndexesMimeType, "\x01\x02");
    auto foreignType = std::make_unique<QMimeData>();
    foreignType->setData("KTRulesIndexesPboard", "0");

    const std::pair<const char *, QMimeData *> refused[] = {
        {"another view", fromOtherView.get()},   {"same type, another program", forged.get()},
        {"rows out of range", outOfRange.get()}, {"unreadable rows", garbage.get()},
        {"another type", foreignType.get()},
    };
    for (const auto &[name, mime] : refused) {
        EXPECT_FALSE(list->tableView()->acceptDrop(mime, 0)) << name;
        // Compared after each attempt, so a partial move is reported under the name of the drag
        // that caused it.
        EXPECT_EQ(m_manager->allKeptItems(), paths) << name;
    }

    // Rows out of range beside good ones are left out.
    std::unique_ptr<QMimeData> mixed(list->tableView()->mimeDataForRows({4, 7}));
    // Row 7 is ignored and row 4 still moves, so E becomes the first of an unchanged five.
    ASSERT_TRUE(list->tableView()->acceptDrop(mixed.get(), 0));
    EXPECT_EQ(m_manager->allKeptItems().first(), paths.at(4));
    EXPECT_EQ(m_manager->allKeptItems().size(), 5);
}

// Dropped folders and libraries are appended wherever they were dropped; a plain file, a missing
// path and a path already in the list add nothing.
TEST_F(KTPreferencesFolderListTest, DroppedFoldersAndLibrariesAreAppended) {
    const QStringList paths = addFiveFolders();
    const QString folder = makeFolder("New");
    const QString library = makeFolder("Trip.photolibrary");
    const QString catalog = makeCatalog("Work");
    const QString plainFile = makeFile("photo.jpg");
    const QString strayCatalog = makeFile("Stray.lrcat");

    // A drop is refused when none of its paths can be added. The stray catalog counts as unusable
    // because it has no previews folder beside it.
    std::unique_ptr<QMimeData> refused(
        urlsMimeData({plainFile, strayCatalog, m_dir.filePath("missing")}));
    EXPECT_FALSE(list->tableView()->acceptDrop(refused.get(), 0));
    EXPECT_EQ(m_manager->allKeptItems(), paths);

    // Three of the five paths are new and usable. The plain file and C, which is already listed,
    // are skipped without stopping those after them, so the table grows from 5 to 8 rows; the drop
    // row 1 has no influence.
    std::unique_ptr<QMimeData> mime(
        urlsMimeData({folder, plainFile, library, paths.at(2), catalog}));
    ASSERT_TRUE(list->tableView()->acceptDrop(mime.get(), 1));
    EXPECT_EQ(m_manager->allKeptItems(), paths + QStringList({folder, library, catalog}));
    EXPECT_EQ(list->tableView()->model()->rowCount(), 8);
}

// Files are taken as a copy or a link, never as a move: the file manager would delete what it
// moved.
TEST_F(KTPreferencesFolderListTest, FileDropsAreNeverMoves) {
    const QString folder = makeFolder("New");
    std::unique_ptr<QMimeData> mime(urlsMimeData({folder}));
    KTPreferencesTableView *view = list->tableView();
    EXPECT_EQ(view->dropActionForMimeData(mime.get(), Qt::CopyAction | Qt::MoveAction),
              Qt::CopyAction);
    EXPECT_EQ(view->dropActionForMimeData(mime.get(), Qt::LinkAction | Qt::MoveAction),
              Qt::LinkAction);
    // With only a move on offer the drop is refused rather than quietly turned into a copy; the
    // drag sent below confirms that nothing is added.
    EXPECT_EQ(view->dropActionForMimeData(mime.get(), Qt::MoveAction), Qt::IgnoreAction);

    EXPECT_FALSE(dragAndDrop(view, QPoint(10, 10), Qt::MoveAction, mime.get()).first);
    EXPECT_TRUE(m_manager->allKeptItems().isEmpty());

    // The list is still empty, so the point lies over no row and the folder is added all the same.
    const auto [accepted, action] =
        dragAndDrop(view, QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, mime.get());
    EXPECT_TRUE(accepted);
    EXPECT_EQ(action, Qt::CopyAction);
    EXPECT_EQ(m_manager->allKeptItems(), QStringList({folder}));
}

// The add panel's filter: packages and catalogs only when they are photo libraries.
TEST_F(KTPreferencesFolderListTest, PanelFilterEnablesPackagesAndCatalogsOnlyAsLibraries) {
    // photo.jpg is enabled although dropping such a file adds nothing, since the filter turns away
    // only packages and catalogs that are not libraries. The capital .LRCAT must be recognised as
    // a catalog too; taken for an ordinary file, it would be enabled like the photo.
    const std::pair<QString, bool> cases[] = {
        {makeFolder("Photos"), true},
        {makeFile("photo.jpg"), true},
        {makeFolder("Trip.photolibrary"), true},
        {makeFolder("Old.aplibrary"), true},
        {makeFolder("Tool.app"), false},
        {makeCatalog("Work"), true},
        {makeFile("Stray.LRCAT"), false},
    };
    for (const auto &[path, enabled] : cases)
        EXPECT_EQ(KTPreferencesFolderList::shouldEnableURL(QUrl::fromLocalFile(path)), enabled)
            << path.toStdString();
}

// Several folders and libraries chosen in the add panel are appended in one go.
TEST_F(KTPreferencesFolderListTest, AddPanelAppendsEveryChosenItem) {
    const QString folder = makeFolder("Photos");
    const QString catalog = makeCatalog("Work");
    list->addFolder();
    auto *panel = qobject_cast<KTAddItemsPanel *>(ktcontrols::attachedSheet(list->window()));
    ASSERT_TRUE(panel);
    panel->selectPathsForTesting({folder, catalog});
    panel->defaultButtonClick();
    // The chosen paths may arrive after the click has returned, so the test waits for both before
    // it compares their order.
    ASSERT_TRUE(waitUntil([&] { return m_manager->allKeptItems().size() == 2; }));
    EXPECT_EQ(m_manager->allKeptItems(), QStringList({folder, catalog}));
    EXPECT_EQ(list->tableView()->model()->rowCount(), 2);
}

// Removing asks first and names the list; Cancel keeps the row, Remove takes the selected one.
TEST_F(KTPreferencesFolderListTest, RemovingAsksFirst) {
    const QStringList paths = addFiveFolders();
    // Without a selected row the button is disabled, and calling removeFolder() directly asks
    // nothing either.
    EXPECT_FALSE(list->removeButton()->isEnabled());
    list->removeFolder();
    EXPECT_FALSE(question());

    list->tableView()->selectRow(1);
    EXPECT_TRUE(list->removeButton()->isEnabled());
    list->removeButton()->click();
    ASSERT_TRUE(question());
    EXPECT_EQ(question()->text(), "Are you sure you want to remove the folder?");
    EXPECT_EQ(question()->informativeText(), "Removed from the priority folders.");
    answer("Cancel");
    EXPECT_EQ(m_manager->allKeptItems(), paths);

    // No row is selected again here: Cancel has to leave row 1 selected, or this call would open
    // no question and answer() would fail.
    list->removeFolder();
    answer("Remove");
    QStringList expected = paths;
    expected.removeAt(1);
    EXPECT_EQ(m_manager->allKeptItems(), expected);
    EXPECT_EQ(storedList(), expected);
    EXPECT_EQ(list->tableView()->model()->rowCount(), 4);
    // The selection does not pass to a neighbouring row after the removal, so a second click
    // cannot remove another folder.
    EXPECT_FALSE(list->removeButton()->isEnabled());
}

}  // namespace
