#include "app/ktcatalogwarning.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QThread>

#include <gtest/gtest.h>

#include "app/ktappdelegate.h"
#include "app/ktapprun.h"
#include "app/ktmainwindowcontroller.h"
#include "controls/ktsettingskeys.h"
#include "foundation/ktsqlitedatabase.h"
#include "items/ktdatabase.h"
#include "items/ktitemcontainer.h"
#include "platform/ktuserdefaults.h"
#include "support/faultyvfs.h"
#include "support/testutils.h"

namespace {

using testutils::waitUntil;

// The warning on screen, if any: a sheet on the main window, or application-modal while
// another sheet is up there.
QMessageBox *shownWarning() {
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(window);
        if (box && box->isVisible()) return box;
    }
    return nullptr;
}

void dismiss(QMessageBox &box) {
    ASSERT_EQ(box.buttons().size(), 1);
    box.buttons().first()->click();
}

class KTCatalogWarningTest : public KTAppRunTest {
protected:
    void SetUp() override {
        KTAppRunTest::SetUp();
        if (HasFatalFailure()) return;
        m_defaults->setBool(kKTShowTipsOnLaunchKey, false);
        m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
    }

    QString catalogPath() const { return m_folder.filePath(QStringLiteral("Library.dhlib")); }

    QString photosFolder(const QString &name, int count) {
        const QString folder = m_folder.filePath(name);
        EXPECT_TRUE(QDir().mkpath(folder));
        for (int i = 0; i < count; ++i) {
            QImage image(32, 24, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 50, 200, 200));
            EXPECT_TRUE(image.save(folder + QStringLiteral("/p%1.jpg").arg(i)));
        }
        return folder;
    }
};

// A catalog that could not be used is named in the warning, the list starts empty, and the old
// file is still there under that name.
TEST_F(KTCatalogWarningTest, ACatalogMovedAsideIsNamedAtLaunch) {
    {
        QFile catalog(catalogPath());
        ASSERT_TRUE(catalog.open(QIODevice::WriteOnly));
        catalog.write(QByteArray(4096, 'x'));
    }
    KTAppRun run(m_folder.path(), *m_defaults, {.catalogPath = catalogPath()});
    ASSERT_TRUE(run.launch());
    const QStringList moved =
        QDir(m_folder.path()).entryList({QStringLiteral("Library.dhlib.broken-*")}, QDir::Files);
    ASSERT_EQ(moved.size(), 1);
    QMessageBox *box = shownWarning();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "The saved Photo List could not be read");
    EXPECT_TRUE(box->informativeText().contains(moved[0])) << box->informativeText().toStdString();
    EXPECT_TRUE(box->informativeText().contains("starts empty"));
    EXPECT_EQ(run.listCount(), 0);
    dismiss(*box);
    EXPECT_FALSE(shownWarning());
    EXPECT_TRUE(run.delegate().catalogWarning()->didWarnMovedAside());
    EXPECT_FALSE(run.delegate().catalogWarning()->didWarnNotKept());
}

// Changes that can't be written are told once per run, however many fail.
TEST_F(KTCatalogWarningTest, AFailedWriteIsToldOncePerRun) {
    KTDatabase::updateDatabaseAtURL(QUrl::fromLocalFile(catalogPath()));
    {
        auto raw = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(catalogPath()));
        ASSERT_TRUE(raw->openReadOnly(false));
        ASSERT_TRUE(raw->executeUpdate(QStringLiteral(
            "CREATE TRIGGER full BEFORE INSERT ON DHFile BEGIN SELECT RAISE(ABORT, 'full'); "
            "END")));
    }
    KTAppRun run(m_folder.path(), *m_defaults, {.catalogPath = catalogPath()});
    ASSERT_TRUE(run.launch());
    EXPECT_FALSE(shownWarning());

    run.delegate().openFiles({photosFolder(QStringLiteral("First"), 2)});
    QMessageBox *box = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        box = shownWarning();
        return box != nullptr;
    }));
    EXPECT_EQ(box->text(), "The Photo List can't be saved");
    EXPECT_TRUE(box->informativeText().contains("will not be kept until the next launch"));
    dismiss(*box);

    run.delegate().openFiles({photosFolder(QStringLiteral("Second"), 2)});
    ASSERT_TRUE(waitUntil([&] { return run.listCount() == 4; }));
    QThread::msleep(300);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shownWarning());
    EXPECT_FALSE(QApplication::activeModalWidget());
}

// A write refused for a full disk says that the disk is full, not SQLite's words for any failed
// step.
TEST_F(KTCatalogWarningTest, AFullDiskIsToldAsSuch) {
    faultyvfs::ScopedFullDisk disk(-1);
    KTAppRun run(m_folder.path(), *m_defaults, {.catalogPath = catalogPath()});
    ASSERT_TRUE(run.launch());
    EXPECT_FALSE(shownWarning());
    disk.setBytesAllowed(disk.bytesWritten());

    run.delegate().openFiles({photosFolder(QStringLiteral("Photos"), 2)});
    QMessageBox *box = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        box = shownWarning();
        return box != nullptr;
    }));
    EXPECT_TRUE(disk.hasRefusedAWrite());
    EXPECT_EQ(box->text(), "The Photo List can't be saved");
    EXPECT_TRUE(box->informativeText().endsWith("until the next launch. The disk is full."))
        << box->informativeText().toStdString();
    dismiss(*box);
}

// Without any catalog the launch says at once that nothing will be kept.
TEST_F(KTCatalogWarningTest, AStartWithoutACatalogIsTold) {
    QFile blocker(m_folder.filePath(QStringLiteral("Blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    KTAppRun run(m_folder.path(), *m_defaults,
                 {.catalogPath = m_folder.filePath(QStringLiteral("Blocked/Library.dhlib"))});
    ASSERT_TRUE(run.launch());
    QMessageBox *box = shownWarning();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "The Photo List can't be saved");
    dismiss(*box);
}

}  // namespace
