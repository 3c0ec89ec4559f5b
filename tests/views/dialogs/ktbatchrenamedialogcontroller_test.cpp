/*
 * Runs the batch rename sheet with a real KTBatchRenamer whose settings live in a temporary file.
 * A test sets up a renamer, hands it with a list of items to the controller, and compares the new
 * names in two places: the preview table, whose rows follow the sort, and convertedNames(), which
 * keeps the order the items were given in. Several tests begin the sheet on a shown window and
 * change the renamer afterwards, to see the preview follow. One passes the names on to a copy by
 * KTFileManager and checks what lands on disk.
 */
#include "views/dialogs/ktbatchrenamedialogcontroller.h"

#include <memory>

#include <QAbstractItemModel>
#include <QDir>
#include <QSet>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "fileops/ktbatchrenamer.h"
#include "fileops/ktcopyoperation.h"
#include "fileops/ktfilemanager.h"
#include "platform/ktuserdefaults.h"
#include "support/ktfileopsfakes.h"
#include "support/testutils.h"

namespace {

// A file item with a date and a file type of its own.
struct DatedItem : KTTestOperationItem {
    QDateTime date;
    QString type;
    QDateTime operationItemDate() const override { return date; }
    QString operationFileType() const override { return type; }
};

// The title is what follows the last slash, so "/p/c.jpg" gives "c.jpg". A path without a slash is
// its own title, as lastIndexOf then gives -1 and the cut starts at 0. With mayDay 0 the date
// stays invalid.
std::shared_ptr<DatedItem> item(const QString &path, int mayDay = 0, const QString &type = {}) {
    auto made = std::make_shared<DatedItem>();
    made->path = path;
    made->title = path.mid(path.lastIndexOf('/') + 1);
    if (mayDay > 0) made->date = QDateTime(QDate(2019, 5, mayDay), QTime(12, 0));
    made->type = type;
    return made;
}

// Settings of their own, with the renamer's defaults registered as at launch.
struct Settings {
    QTemporaryDir folder;
    // Declared after the folder because its file path is built from it; on destruction the order
    // is reversed, so the folder is removed last.
    KTUserDefaults userDefaults{folder.filePath(QStringLiteral("settings.conf"))};
    Settings() { userDefaults.registerDefaults(KTBatchRenamer::userDefaultsDictionary()); }
    // The renamer works on the defaults above, so what it stores can be read back from them. Tests
    // declare Settings ahead of the sheet that owns the renamer, which makes the defaults outlive
    // both.
    std::unique_ptr<KTBatchRenamer> renamer() {
        return std::make_unique<KTBatchRenamer>(userDefaults);
    }
};

// Reads the display text of one preview column from top to bottom. Column 0 holds the old names
// and column 1 the new ones.
QStringList column(const KTBatchRenameDialogController &sheet, int index) {
    const QAbstractItemModel *model = sheet.previewTableView()->model();
    QStringList values;
    for (int row = 0; row < model->rowCount(); ++row)
        values.append(model->index(row, index).data().toString());
    return values;
}

TEST(KTBatchRenameDialogControllerTest, PreviewFollowsTheSortAndNamesKeepTheCallersOrder) {
    Settings settings;
    QWidget window;
    window.show();
    // Given 3, 1 and 2 May: the default sort is by date and numbers from 1.
    KTBatchRenameDialogController sheet(
        settings.renamer(), {item("/p/c.jpg", 3), item("/p/a.jpg", 1), item("/p/b.jpg", 2)});
    sheet.beginSheetForHostWindow(&window);
    // The rows are in date order, so a, b and c get 1, 2 and 3.
    EXPECT_EQ(column(sheet, 0), QStringList({"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(column(sheet, 1), QStringList({"a1.jpg", "b2.jpg", "c3.jpg"}));
    // Here each name is back at the place of its item: c was given first and numbered last, so
    // "c3.jpg" comes first. The copy request pairs names with items by position and relies on
    // this.
    EXPECT_EQ(sheet.convertedNames(), QStringList({"c3.jpg", "a1.jpg", "b2.jpg"}));
    // An identifier that belongs to no column gives an empty string.
    EXPECT_EQ(sheet.objectValueForTableColumn("Other", 0), QString());
    sheet.alternateButtonClick();
}

TEST(KTBatchRenameDialogControllerTest, IndexSourceKindsNumberByPositionBaseNameOrFileType) {
    struct Case {
        KTBatchRenamer::IndexSourceKind kind;
        QStringList names;
    };
    // The new number replaces the digits that end the old base name, so DSC_0100 becomes DSC_1.
    // The extension stays, which is why the JPG and the CR2 may share a number and still differ in
    // name.
    const Case cases[] = {
        {KTBatchRenamer::IndexSourceKind::SortedItems,
         {"DSC_1.JPG", "DSC_2.CR2", "DSC_3.JPG", "DSC_4.PNG", "DSC_5.PNG"}},
        // The JPEG and the raw file of one shot share a number.
        {KTBatchRenamer::IndexSourceKind::BaseNames,
         {"DSC_1.JPG", "DSC_1.CR2", "DSC_2.JPG", "DSC_3.PNG", "DSC_4.PNG"}},
        // Each file type counts on its own.
        {KTBatchRenamer::IndexSourceKind::FileTypes,
         {"DSC_1.JPG", "DSC_1.CR2", "DSC_2.JPG", "DSC_1.PNG", "DSC_2.PNG"}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(int(test.kind));
        Settings settings;
        auto renamer = settings.renamer();
        // The items carry no dates, so the sort is fixed to the order given. That leaves the index
        // source as the one thing that changes between cases, and makes the preview rows and
        // convertedNames() agree.
        renamer->setSortKind(KTBatchRenamer::SortKind::GivenOrder);
        renamer->setIndexSourceKind(test.kind);
        KTBatchRenameDialogController sheet(
            std::move(renamer),
            {item("/p/DSC_0100.JPG", 0, "public.jpeg"),
             item("/p/DSC_0100.CR2", 0, "com.canon.cr2-raw-image"),
             item("/p/DSC_0200.JPG", 0, "public.jpeg"), item("/p/DSC_0300.PNG", 0, "public.png"),
             item("/p/DSC_0400.PNG", 0, "public.png")});
        // The sheet is never begun here: names and preview rows are ready once the controller is
        // built.
        EXPECT_EQ(sheet.convertedNames(), test.names);
        EXPECT_EQ(column(sheet, 1), test.names);
    }
}

TEST(KTBatchRenameDialogControllerTest, SortChangesReorderRowsOtherChangesOnlyRedrawNames) {
    Settings settings;
    QWidget window;
    window.show();
    KTBatchRenameDialogController sheet(
        settings.renamer(),
        {item("/p/img10.jpg", 1), item("/p/IMG2.jpg", 2), item("/p/img2.jpg", 3)});
    sheet.beginSheetForHostWindow(&window);
    QAbstractItemModel *model = sheet.previewTableView()->model();
    // The two signals tell the kinds of update apart: a reset means the rows were rebuilt in a new
    // order, dataChanged means that rows stayed in place and show new text.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy redraws(model, &QAbstractItemModel::dataChanged);

    // By name: numbers by value, and names equal but for case still in a fixed order.
    sheet.batchRenamer()->setSortKind(KTBatchRenamer::SortKind::FileName);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(column(sheet, 0), QStringList({"IMG2.jpg", "img2.jpg", "img10.jpg"}));

    sheet.batchRenamer()->setShouldAddPrefix(true);
    sheet.batchRenamer()->setFilePrefix(QStringLiteral("x-"));
    EXPECT_EQ(resets.count(), 1);
    // Two settings were changed, the switch and the text, and two redraws are counted in all; the
    // change of sort before them added a reset but no redraw.
    EXPECT_EQ(redraws.count(), 2);
    // Numbers follow the sorted rows and replace the old digits: img10 stands third, so it becomes
    // img3 and then takes the prefix.
    EXPECT_EQ(column(sheet, 1), QStringList({"x-IMG1.jpg", "x-img2.jpg", "x-img3.jpg"}));

    // Clicking a row selects nothing.
    const QRect firstRow = sheet.previewTableView()->visualRect(model->index(0, 0));
    // visualRect() is in viewport coordinates, so the click has to go to the viewport and not to
    // the table itself.
    QTest::mouseClick(sheet.previewTableView()->viewport(), Qt::LeftButton, {}, firstRow.center());
    EXPECT_FALSE(sheet.previewTableView()->selectionModel()->hasSelection());
    sheet.alternateButtonClick();

    // Once it has ended the sheet no longer follows its renamer.
    sheet.batchRenamer()->setSortKind(KTBatchRenamer::SortKind::Date);
    // By date the order would be img10, IMG2, img2 instead of the present one, so a sheet that
    // still listened would have reset a second time.
    EXPECT_EQ(resets.count(), 1);
}

TEST(KTBatchRenameDialogControllerTest, EndingWithEitherButtonStoresTheSettings) {
    for (const int code : {0, 1}) {
        SCOPED_TRACE(code);
        // Fresh settings for each code, so the second pass cannot succeed on values stored by the
        // first.
        Settings settings;
        QWidget window;
        window.show();
        KTBatchRenameDialogController sheet(settings.renamer(), {item("/p/a.jpg", 1)});
        sheet.beginSheetForHostWindow(&window);
        sheet.batchRenamer()->setShouldChangeBaseName(true);
        sheet.batchRenamer()->setFileBaseName(QStringLiteral("Holiday"));
        sheet.batchRenamer()->setNumberOfDigits(3);
        sheet.endWithCode(code);
        EXPECT_TRUE(settings.userDefaults.boolForKey(kKTRenameShouldChangeBaseNameKey));
        EXPECT_EQ(settings.userDefaults.stringForKey(kKTRenameFileBaseNameKey), "Holiday");
        EXPECT_EQ(settings.userDefaults.integerForKey(kKTRenameNumberOfDigitsKey), 3);
    }
}

// A name the settings turn into no plain file name fails its own item with an error; the other
// items are copied, and nothing is written outside the chosen folder.
TEST(KTBatchRenameDialogControllerTest, NamesThatAreNoPlainFileNameFailOnlyTheirItem) {
    for (const QString &bad : {QStringLiteral(".."), QStringLiteral("/"),
                               QStringLiteral("../escaped"), QStringLiteral("sub/escaped")}) {
        SCOPED_TRACE(bad.toStdString());
        QTemporaryDir root;
        const QString source = root.filePath("source"), target = root.filePath("target");
        ASSERT_TRUE(testutils::writeFile(source + "/keep.jpg", "keep"));
        // The file is called just "x", so replacing "x" makes the bad text its whole name, while
        // "keep.jpg" contains no "x" and keeps its own.
        ASSERT_TRUE(testutils::writeFile(source + "/x", "x"));
        // With this folder in place "sub/escaped" would have somewhere to land if the name were
        // taken as a path.
        ASSERT_TRUE(QDir().mkpath(target + "/sub"));

        Settings settings;
        auto renamer = settings.renamer();
        // A number would be added to the names otherwise, and the bad text would no longer stand
        // alone.
        renamer->setShouldChangeIndex(false);
        renamer->setShouldFindAndReplace(true);
        renamer->setFindString(QStringLiteral("x"));
        renamer->setReplaceString(bad);
        const KTOperationItemList items = {fileItem(source + "/keep.jpg"), fileItem(source + "/x")};
        KTBatchRenameDialogController sheet(std::move(renamer), items);
        const QStringList names = sheet.convertedNames();
        // The sheet hands the bad name on unchanged; refusing it is left to the copy operation.
        EXPECT_EQ(names, QStringList({"keep.jpg", bad}));

        KTCountingSleepInhibitor inhibitor;
        KTFileManager manager(&inhibitor);
        KTScriptedFileOperationDelegate delegate;
        // Answers the one alert expected, so that the operation passes over the bad item and
        // finishes.
        delegate.answers.push_back({QStringLiteral("Skip")});
        KTOperationItemList processed;
        bool completed = false;
        const auto operation = manager.asyncCopyItems(items, QUrl::fromLocalFile(target), names,
                                                      [&](const KTOperationItemList &done) {
                                                          processed = done;
                                                          completed = true;
                                                      });
        ASSERT_NE(operation, nullptr);
        operation->setDelegate(&delegate);
        manager.waitUntilAllOperationsAreFinished();
        // The completion comes on this thread's event loop, after the operation has finished.
        ASSERT_TRUE(QTest::qWaitFor([&] { return completed; }, 10000));

        ASSERT_EQ(delegate.alerts.size(), 1u);
        EXPECT_EQ(delegate.alerts[0].item, items[1]);
        EXPECT_TRUE(delegate.alerts[0].messageText.contains("not a plain file name"));
        // The completion reports the copied item alone; the skipped one is not in the list.
        ASSERT_EQ(processed.size(), 1u);
        EXPECT_EQ(processed[0], items[0]);
        EXPECT_EQ(testutils::readAll(target + "/keep.jpg"), "keep");
        // The root is listed as well, since "../escaped" would turn up here beside the two
        // folders. entryList() sorts by name, so the expected lists are in that order.
        EXPECT_EQ(QDir(root.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                  QStringList({"source", "target"}));
        EXPECT_EQ(QDir(target).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                  QStringList({"keep.jpg", "sub"}));
        EXPECT_TRUE(QDir(target + "/sub").isEmpty());
        EXPECT_EQ(QDir(source).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                  QStringList({"keep.jpg", "x"}));
    }
}

}  // namespace

TEST(KTBatchRenameDialogControllerTest, NewNamesGivenTwiceAreMarkedBeforeTheRequestStarts) {
    Settings settings;
    QWidget window;
    window.show();
    auto renamer = settings.renamer();
    // Without numbers and with no other change the new names equal the old ones, which are all
    // different, so the test starts with no row marked.
    renamer->setShouldChangeIndex(false);
    KTBatchRenameDialogController sheet(
        std::move(renamer), {item("/p/a.jpg", 1), item("/p/b.jpg", 2), item("/p/c.png", 3)});
    sheet.beginSheetForHostWindow(&window);
    const QAbstractItemModel *model = sheet.previewTableView()->model();
    // A row counts as marked when its new name has both a text colour and a tool tip; one without
    // the other gives false.
    const auto marked = [&] {
        QList<bool> rows;
        for (int row = 0; row < model->rowCount(); ++row)
            rows.append(model->index(row, 1).data(Qt::ForegroundRole).isValid() &&
                        !model->index(row, 1).data(Qt::ToolTipRole).toString().isEmpty());
        return rows;
    };
    EXPECT_EQ(marked(), QList<bool>({false, false, false}));

    sheet.batchRenamer()->setShouldChangeBaseName(true);
    sheet.batchRenamer()->setFileBaseName(QStringLiteral("holiday"));
    EXPECT_EQ(column(sheet, 1), QStringList({"holiday.jpg", "holiday.jpg", "holiday.png"}));
    // The extension is part of the comparison: "holiday.jpg" occurs twice, while "holiday.png"
    // occurs once and stays unmarked.
    EXPECT_EQ(sheet.repeatedNewNames(), QSet<QString>{"holiday.jpg"});
    EXPECT_EQ(marked(), QList<bool>({true, true, false}));
    EXPECT_FALSE(model->index(0, 0).data(Qt::ForegroundRole).isValid()) << "old names unmarked";

    // Numbering tells the two JPEGs apart again, and the marks go while the sheet is up, without
    // beginning it anew.
    sheet.batchRenamer()->setShouldChangeIndex(true);
    EXPECT_TRUE(sheet.repeatedNewNames().isEmpty());
    EXPECT_EQ(marked(), QList<bool>({false, false, false}));
    sheet.alternateButtonClick();
}
