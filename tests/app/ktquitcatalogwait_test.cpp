#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>

#include <gtest/gtest.h>

#include "app/appdriving.h"
#include "app/ktapprun.h"
#include "controls/ktsettingskeys.h"
#include "foundation/ktsqlitedatabase.h"
#include "items/ktimage.h"
#include "items/ktlibrarymanager.h"
#include "support/sqliteholder.h"
#include "support/testutils.h"

// Ctrl+Q, Save, while another program reads the catalog: how long the user waits to be told.

namespace quitcatalogwait {

using appdriving::awaitBox;
using appdriving::buttonTitled;
using appdriving::shownBox;
using testutils::waitUntil;

void click(QMessageBox &box, const QString &title) {
    QAbstractButton *button = buttonTitled(box, title);
    ASSERT_NE(button, nullptr) << "no button " << title.toStdString();
    button->click();
}

class KTQuitCatalogWaitTest : public KTAppRunTest {
protected:
    void SetUp() override {
        KTAppRunTest::SetUp();
        if (HasFatalFailure()) return;
        m_defaults->setBool(kKTShowTipsOnLaunchKey, false);
        m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
    }
    QString catalogPath() const { return m_folder.filePath(QStringLiteral("Library.dhlib")); }
};

// 1,000 photos restored, another program reading the catalog, Ctrl+Q, Save: with a rollback
// journal the quit waits for the catalog once, five seconds, and tells the user within six of
// the Save (whatever lock SQLite waits for: a list whose changes outgrow SQLite's page cache
// asks for one at each row); with a write-ahead log the reader holds up nothing and the list is
// saved. Either way the quit goes on.
TEST_F(KTQuitCatalogWaitTest, AQuitsSaveWithAReaderOnTheCatalogIsToldWithinOneWait) {
    constexpr int kPhotos = 1000;
    m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 0);
    writeCatalogOfPhotos(kPhotos);
    ASSERT_FALSE(HasFatalFailure());
    int label = 0;
    for (const JournalModeUnderAReader &test : kJournalModesUnderAReader) {
        SCOPED_TRACE(test.name);
        runOnDatabase(catalogPath(), test.settings);
        KTAppRun run(m_folder.path(), *m_defaults, {.catalogPath = catalogPath()});
        ASSERT_TRUE(run.launch());
        ASSERT_EQ(run.listCount(), kPhotos);
        // Labels given to every photo, so that the save writes every row.
        ++label;
        for (const auto &file : run.manager().allFiles()) file->setFileLabel(label);
        // Another program reading the catalog in a transaction, as Python's sqlite3 does after
        // BEGIN and a SELECT.
        std::shared_ptr<KTSQLiteDatabase> reader = holdDatabase(catalogPath(), false);
        ASSERT_TRUE(reader);

        run.delegate().requestQuit();
        QMessageBox *question = awaitBox();
        ASSERT_TRUE(question);
        ASSERT_EQ(question->text(), "Would you like to save Photo List?");
        QElapsedTimer sinceSave;
        sinceSave.start();
        click(*question, QStringLiteral("Save"));
        if (test.saved) {
            EXPECT_TRUE(waitUntil([&] { return run.quitRequested(); }));
            EXPECT_LT(sinceSave.elapsed(), 6000);
            EXPECT_FALSE(shownBox());
        } else {
            QMessageBox *box = awaitBox();
            ASSERT_TRUE(box);
            EXPECT_LT(sinceSave.elapsed(), 6000);
            EXPECT_EQ(box->text(), "The Photo List can't be saved.");
            EXPECT_TRUE(box->informativeText().endsWith("Another program is using it."))
                << box->informativeText().toStdString();
            click(*box, QStringLiteral("OK"));
            EXPECT_TRUE(waitUntil([&] { return run.quitRequested(); }));
        }
        reader.reset();
    }
    // The write-ahead log's save is there for the next launch.
    KTAppRun run(m_folder.path(), *m_defaults, {.catalogPath = catalogPath()});
    ASSERT_TRUE(run.launch());
    ASSERT_EQ(run.listCount(), kPhotos);
    for (const auto &file : run.manager().allFiles()) ASSERT_EQ(file->fileLabel(), label);
}

}  // namespace quitcatalogwait
