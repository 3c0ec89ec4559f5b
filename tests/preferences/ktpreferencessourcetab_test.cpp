/*
 * Checks a preferences tab that edits which file types are collected and the smallest image and
 * file sizes. The type flags live in objects shared by the whole process, while the list of
 * unchecked types and the sizes go to a defaults store that each test creates for itself. Buttons
 * and table check boxes change the flags and store the unchecked identifiers; the size controls
 * follow the store and write back only when they are set themselves.
 */
#include "preferences/ktpreferencessourcetab.h"

#include <cmath>
#include <limits>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "controls/ktsettingskeys.h"
#include "engine/ktresourcemanager.h"
#include "foundation/ktuttype.h"
#include "imaging/ktimageloading.h"
#include "platform/ktuserdefaults.h"

namespace {

// The type flags are the process's own: every test starts and ends with all types checked.
class KTPreferencesSourceTabTest : public ::testing::Test {
protected:
    void SetUp() override { setAllAvailable(); }
    void TearDown() override { setAllAvailable(); }
    static void setAllAvailable() {
        for (KTUTType *type : KTResourceManager::supportedFileTypes()) type->setAvailable(true);
    }
    // Returns just the identifiers, in stored order. It does not tell whether the key exists, so a
    // test that cares has to ask for that separately.
    static QStringList stored(const KTUserDefaults &defaults) {
        QStringList identifiers;
        for (const QVariant &value : defaults.arrayForKey(kKTUndesirableFileTypesKey))
            identifiers.append(value.toString());
        return identifiers;
    }
    // Walks the supported types in the order of the table's rows, so the result can be compared
    // with the stored list directly. The parameter is a plain function pointer: a lambda fits only
    // if it captures nothing.
    static QStringList tableIdentifiers(bool (*test)(const KTUTType &)) {
        QStringList identifiers;
        for (const KTUTType *type : KTResourceManager::supportedFileTypes()) {
            if (test(*type)) identifiers.append(type->typeIdentifier());
        }
        return identifiers;
    }
};

TEST_F(KTPreferencesSourceTabTest, TableListsTheSupportedTypesWithTheirFlags) {
    QTemporaryDir folder;
    KTUserDefaults defaults(folder.filePath("settings.ini"));
    KTPreferencesSourceTab tab(defaults);
    tab.view();
    const QAbstractItemModel *model = tab.fileTypeTable()->model();
    const QList<KTUTType *> types = KTResourceManager::supportedFileTypes();
    ASSERT_EQ(model->rowCount(), types.size());
    // Keeps the loop below from passing on an empty or nearly empty table, and makes sure that
    // rows 0 and 1 exist.
    ASSERT_GT(types.size(), 10);
    for (int row = 0; row < model->rowCount(); ++row) {
        EXPECT_EQ(model->index(row, KTPreferencesSourceTab::NameColumn).data().toString(),
                  types.at(row)->description());
    }
    // The flag is changed behind the tab's back after the view was built. The model has to read it
    // from the type at each request; a copy taken earlier would still say checked.
    types.first()->setAvailable(false);
    EXPECT_EQ(model->index(0, KTPreferencesSourceTab::UseColumn).data(Qt::CheckStateRole),
              QVariant(Qt::Unchecked));
    EXPECT_EQ(model->index(1, KTPreferencesSourceTab::UseColumn).data(Qt::CheckStateRole),
              QVariant(Qt::Checked));
}

// Unchecking every RAW type stores exactly their identifiers in table order and takes them out
// of what the next import collects; checking all stores an empty list.
TEST_F(KTPreferencesSourceTabTest, ButtonsStoreTheUncheckedTypesInTableOrder) {
    QTemporaryDir folder;
    KTUserDefaults defaults(folder.filePath("settings.ini"));
    KTPreferencesSourceTab tab(defaults);
    QWidget *view = tab.view();
    const QStringList raw = tableIdentifiers(ktimaging::isRAWImageType);
    // With no RAW types the comparisons below would hold without the button doing anything.
    ASSERT_FALSE(raw.isEmpty());

    // The buttons are found by object name, and findChild() returns null if a name changes. This
    // one unchecks the RAW types; check3 below leaves no type unchecked.
    view->findChild<QPushButton *>("uncheck1")->click();
    EXPECT_EQ(stored(defaults), raw);
    const QSet<QString> available = KTResourceManager::availableTypeIdentifiers();
    for (const QString &identifier : raw) EXPECT_FALSE(available.contains(identifier));
    // A type outside the RAW group stays available, so the button did not simply switch everything
    // off.
    EXPECT_TRUE(available.contains("public.jpeg"));

    view->findChild<QPushButton *>("check3")->click();
    // The key must hold an empty list rather than be missing, which comparing the identifiers
    // alone would not show.
    ASSERT_TRUE(defaults.hasStoredValueForKey(kKTUndesirableFileTypesKey));
    EXPECT_EQ(stored(defaults), QStringList());

    struct Case {
        void (KTPreferencesSourceTab::*action)();
        QStringList unchecked;
    };
    // The cases build on each other and must stay in this order. Each check action undoes the
    // uncheck before it, and the last one starts from everything unchecked, so checking the RAW
    // types leaves exactly the other types in the stored list.
    const Case cases[] = {
        {&KTPreferencesSourceTab::uncheckImageTypes, tableIdentifiers(ktimaging::isImageType)},
        {&KTPreferencesSourceTab::checkImageTypes, {}},
        {&KTPreferencesSourceTab::uncheckVideoTypes, tableIdentifiers(ktimaging::isMovieType)},
        {&KTPreferencesSourceTab::checkVideoTypes, {}},
        {&KTPreferencesSourceTab::uncheckAllTypes,
         tableIdentifiers([](const KTUTType &) { return true; })},
        {&KTPreferencesSourceTab::checkRAWImageTypes,
         tableIdentifiers([](const KTUTType &type) { return !ktimaging::isRAWImageType(type); })},
    };
    tab.checkAllTypes();
    for (const Case &c : cases) {
        (tab.*c.action)();
        EXPECT_EQ(stored(defaults), c.unchecked);
    }
}

TEST_F(KTPreferencesSourceTabTest, CheckBoxInTheTableStoresAtOnce) {
    QTemporaryDir folder;
    KTUserDefaults defaults(folder.filePath("settings.ini"));
    KTPreferencesSourceTab tab(defaults);
    tab.view();
    QAbstractItemModel *model = tab.fileTypeTable()->model();
    const QList<KTUTType *> types = KTResourceManager::supportedFileTypes();
    const QModelIndex third = model->index(2, KTPreferencesSourceTab::UseColumn);
    EXPECT_TRUE(model->flags(third) & Qt::ItemIsUserCheckable);
    // Row 2 is unchecked before row 0, yet the stored list names row 0 first: the order follows
    // the table, not the clicks.
    ASSERT_TRUE(model->setData(third, Qt::Unchecked, Qt::CheckStateRole));
    ASSERT_TRUE(model->setData(model->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(stored(defaults),
              QStringList({types.at(0)->typeIdentifier(), types.at(2)->typeIdentifier()}));
    EXPECT_FALSE(types.at(2)->isAvailable());
    // The name column is not a check box.
    EXPECT_FALSE(model->setData(model->index(1, KTPreferencesSourceTab::NameColumn), Qt::Unchecked,
                                Qt::CheckStateRole));
    EXPECT_TRUE(types.at(1)->isAvailable());
}

// The slider shows the stored minimum image size and its label the side it asks for; values a
// hand edit left past the slider's ends, or not numbers, hold it at an end.
TEST_F(KTPreferencesSourceTabTest, MinimumSizesShowHandEditedValuesSafely) {
    QTemporaryDir folder;
    KTUserDefaults defaults(folder.filePath("settings.ini"));
    KTPreferencesSourceTab tab(defaults);
    tab.view();
    // The slider position is the stored fraction times 100, so 0.5 gives 50. Text and NaN count as
    // 0, -4.0 is held at 0 and 1e300 at 100.
    const struct {
        QVariant stored;
        int position;
        QString label;
    } cases[] = {
        {0.0, 0, "Any Size"},
        {0.5, 50, "2512+ pixels"},
        {-4.0, 0, "Any Size"},
        {1e300, 100, "1000000000000+ pixels"},
        {std::numeric_limits<double>::quiet_NaN(), 0, "Any Size"},
        {"big", 0, "Any Size"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        defaults.setObject(kKTMinImageSizeKey, c.stored);
        EXPECT_EQ(tab.minImageSizeSlider()->value(), c.position);
        EXPECT_EQ(tab.minImageSizeLabel()->text(), c.label);
    }
    // The way back: 25 is stored as 25 / 100 = 0.25. The label does not grow evenly, as a quarter
    // asks for 640 pixels and a half for 2512.
    tab.minImageSizeSlider()->setValue(25);
    EXPECT_DOUBLE_EQ(defaults.doubleForKey(kKTMinImageSizeKey), 0.25);
    EXPECT_EQ(tab.minImageSizeLabel()->text(), "640+ pixels");

    // The field holds hand-edited values at its ends; showing them does not rewrite them.
    const struct {
        double stored;
        double shown;
    } sizes[] = {{5e8, KTPreferencesSourceTab::kMaximumFileSize},
                 {1e300, 0},
                 {-1e300, 0},
                 {std::numeric_limits<double>::quiet_NaN(), 0},
                 {2.5, 2.5}};
    for (const auto &c : sizes) {
        SCOPED_TRACE(c.stored);
        defaults.setDouble(kKTMinFileSizeKey, c.stored);
        EXPECT_EQ(tab.minFileSizeField()->value(), c.shown);
        // The text has one decimal and a point as separator, so 0 reads "0.0".
        EXPECT_EQ(tab.minFileSizeField()->text(), QString::number(c.shown, 'f', 1));
    }
    // The field shows 0 for this value while the store keeps 1e300. If showing a value also wrote
    // it, merely displaying the setting would overwrite what the user had entered.
    defaults.setDouble(kKTMinFileSizeKey, 1e300);
    EXPECT_EQ(defaults.doubleForKey(kKTMinFileSizeKey), 1e300);
    // Setting the field itself does write, and replaces the out-of-range value.
    tab.minFileSizeField()->setValue(12.5);
    EXPECT_DOUBLE_EQ(defaults.doubleForKey(kKTMinFileSizeKey), 12.5);
}

}  // namespace
