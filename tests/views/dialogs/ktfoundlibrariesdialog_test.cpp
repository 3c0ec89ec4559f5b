/*
 * Tests the dialog that lists found media libraries and lets the user choose which ones to add.
 * Fake libraries go in as a created and an updated list; the dialog merges them into one list of
 * rows, each with a check box. The tests click those boxes, then compare the chosen libraries, the
 * state of the Add button and the code given to the completion. The option to import items is
 * checked from the setter to the box and back.
 */
#include "views/dialogs/ktfoundlibrariesdialog.h"

#include <memory>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include "support/ktfakelibrary.h"
#include "views/dialogs/ktfoundlibrariestablecellview.h"

namespace {

std::shared_ptr<KTLibraryInterface> library(const QString &title) {
    auto made = std::make_shared<KTFakeLibrary>();
    made->titleText = title;
    made->path = QStringLiteral("/home/me/Pictures/") + title + QStringLiteral(".photolibrary");
    return made;
}

// Gives null when the row has no widget of this class in column 0.
KTFoundLibrariesTableCellView *cellAt(const KTFoundLibrariesDialog &dialog, int row) {
    return qobject_cast<KTFoundLibrariesTableCellView *>(dialog.tableView()->cellWidget(row, 0));
}

QStringList titles(const KTLibraryList &libraries) {
    QStringList list;
    for (const auto &each : libraries) list.append(each->title());
    return list;
}

// The title and the import-items box agree with the number of libraries.
TEST(KTFoundLibrariesDialogTest, TitleCountsTheLibrariesEachOnce) {
    // The same pointers go into both lists below, so `b` is one library that turns up twice.
    const auto a = library("Family"), b = library("Work"), c = library("Travel");
    struct Case {
        KTLibraryList created, updated;
        QString title;
        QString importItems;
        QStringList rows;
    };
    // The second case passes four entries for three libraries: `b` is in both lists and counts
    // once, so the title says 3. One library takes the singular wording in both texts.
    const Case cases[] = {
        {{a},
         {},
         "One media library was found. Do you want to add it to the Media Browser?",
         "Also add the photos of this library",
         {"Family"}},
        // A library both created and updated keeps its first place.
        {{a, b},
         {b, c},
         "3 media libraries were found. Do you want to add them to the Media Browser?",
         "Also add the photos of these libraries",
         {"Family", "Work", "Travel"}},
    };
    QWidget window;
    window.show();
    for (const Case &test : cases) {
        SCOPED_TRACE(test.title.toStdString());
        KTFoundLibrariesDialog dialog(test.created, test.updated);
        dialog.beginSheetForHostWindow(&window);
        EXPECT_EQ(dialog.titleLabel()->text(), test.title);
        EXPECT_EQ(dialog.importItemsCheckBox()->text(), test.importItems);
        EXPECT_EQ(titles(dialog.allLibraries()), test.rows);
        // Stops the test here on a mismatch, because the loop below indexes rows and libraries by
        // the same number.
        ASSERT_EQ(dialog.tableView()->rowCount(), test.rows.size());
        for (int row = 0; row < test.rows.size(); ++row) {
            const KTFoundLibrariesTableCellView *cell = cellAt(dialog, row);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->textField()->text(), test.rows[row]);
            EXPECT_EQ(cell->pathControl()->text(), dialog.allLibraries()[row]->libraryPath());
            EXPECT_TRUE(cell->checkbox()->isChecked());
        }
        EXPECT_TRUE(dialog.addButton()->isEnabled());
        // Ends this sheet so that the shared window is free for the next case.
        dialog.alternateButtonClick();
    }
}

TEST(KTFoundLibrariesDialogTest, AddWorksOnlyWhileALibraryIsCheckedAndKeepsTheListOrder) {
    QWidget window;
    window.show();
    KTFoundLibrariesDialog dialog({library("Family"), library("Work"), library("Travel")}, {});
    int code = 99;
    KTLibraryList chosen;
    // The choice is read inside the completion, as a caller would do it, so it must still be
    // intact at that point.
    dialog.beginSheetForHostWindow(&window, {}, [&](int returnCode, const QVariant &) {
        code = returnCode;
        chosen = dialog.librariesToImport();
    });

    // The boxes start checked, so one click on each clears them all.
    for (int row = 0; row < 3; ++row) cellAt(dialog, row)->checkbox()->click();
    EXPECT_TRUE(dialog.librariesToImport().isEmpty());
    EXPECT_FALSE(dialog.addButton()->isEnabled());

    // Checked again from the last row up: the list order holds.
    cellAt(dialog, 2)->checkbox()->click();
    EXPECT_TRUE(dialog.addButton()->isEnabled());
    cellAt(dialog, 0)->checkbox()->click();
    // Row 2 was checked before row 0, yet "Family" comes first: the result follows the rows and
    // not the clicks.
    EXPECT_EQ(titles(dialog.librariesToImport()), QStringList({"Family", "Travel"}));

    // A box the list does not hold changes nothing.
    QCheckBox stray;
    stray.setChecked(false);
    // Called directly with an unlisted, unchecked box; the two chosen libraries must stay.
    dialog.checkBoxClicked(&stray);
    EXPECT_EQ(dialog.librariesToImport().size(), 2);

    // Goes through the real button, which ends the sheet with the default code 1.
    dialog.addButton()->click();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(titles(chosen), QStringList({"Family", "Travel"}));
}

TEST(KTFoundLibrariesDialogTest, TheImportItemsBoxFollowsTheChoiceBothWays) {
    QWidget window;
    window.show();
    KTFoundLibrariesDialog dialog({library("Family")}, {});
    // Set before the sheet begins, so the box has to show it once the sheet is up.
    dialog.setShouldImportItems(true);
    int code = 99;
    bool importItems = false;
    dialog.beginSheetForHostWindow(&window, {}, [&](int returnCode, const QVariant &) {
        code = returnCode;
        importItems = dialog.shouldImportItems();
    });
    EXPECT_TRUE(dialog.importItemsCheckBox()->isChecked());
    // A click on the box must write back to the dialog's value, the opposite way to the setter
    // above.
    dialog.importItemsCheckBox()->click();
    EXPECT_FALSE(dialog.shouldImportItems());
    // The changed option can be read in the completion even when the dialog ends with 0.
    dialog.alternateButtonClick();
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(importItems);
}

}  // namespace
