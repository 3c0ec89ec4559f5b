#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/appdriving.h"
#include "app/ktappdelegate.h"
#include "app/ktapprun.h"
#include "app/ktcatalogwarning.h"
#include "app/ktmainwindow.h"
#include "app/ktmainwindowcontroller.h"
#include "controls/ktcommandrouter.h"
#include "controls/ktsettingskeys.h"
#include "items/ktlibrarymanager.h"
#include "platform/ktdispatch.h"
#include "platform/ktuserdefaults.h"
#include "support/catalogpages.h"
#include "support/testutils.h"

// What the launch has to tell about a damaged catalog, when the run ends before the user has
// read it: SIGTERM or SIGHUP (a logout), or the session manager's end, while another question or
// the notice itself is up, or while the end's own save moves the catalog aside. The next launch
// tells it, once; a notice the user closed is not told again.

// Named: the tests of this folder are compiled together, and their helpers share names.
namespace noticesleftuntold {

using appdriving::awaitBox;
using appdriving::buttonTitled;
using appdriving::End;
using appdriving::endRun;
using appdriving::handlePostedEvents;
using appdriving::quitAction;
using appdriving::shownBoxes;
using testutils::waitUntil;

class KTNoticesLeftUntoldTest : public KTAppRunTest {
protected:
    void SetUp() override {
        KTAppRunTest::SetUp();
        if (HasFatalFailure()) return;
        setQuietLaunch();
    }

    QString catalogPath() const { return m_folder.filePath(QStringLiteral("Library.dhlib")); }

    QStringList movedAside() const {
        return QDir(m_folder.path())
            .entryList({QStringLiteral("Library.dhlib.broken-*")}, QDir::Files);
    }

    // A fresh catalog of 400 photos, none moved aside yet.
    void writeCatalog() {
        QFile::remove(catalogPath());
        for (const QString &name : movedAside()) QFile::remove(m_folder.filePath(name));
        writeCatalogOfPhotos(400);
    }

    // Each launch reads the settings file as the run before left it.
    void readSettingsAgain() {
        m_defaults = std::make_unique<KTUserDefaults>(m_defaults->filePath());
    }

    // The next launch names the moved-aside catalog with `message`, and once the user has closed
    // the notice, the launch after it tells nothing.
    void expectToldOnceByTheNextLaunch(const QString &message) {
        const QStringList moved = movedAside();
        ASSERT_EQ(moved.size(), 1);
        readSettingsAgain();
        {
            KTAppRun run(m_folder.path(), *m_defaults, {.catalogPath = catalogPath()});
            ASSERT_TRUE(run.launch());
            QMessageBox *box = awaitBox();
            ASSERT_TRUE(box) << "the next launch told nothing";
            EXPECT_EQ(shownBoxes().size(), 1);
            EXPECT_EQ(box->text(), message);
            EXPECT_TRUE(box->informativeText().contains(moved[0]))
                << box->informativeText().toStdString();
            ASSERT_EQ(box->buttons().size(), 1);
            box->buttons().front()->click();
            EXPECT_TRUE(waitUntil([] { return shownBoxes().isEmpty(); }));
            EXPECT_TRUE(run.delegate().catalogWarning()->didWarnMovedAside());
        }
        readSettingsAgain();
        KTAppRun run(m_folder.path(), *m_defaults, {.catalogPath = catalogPath()});
        ASSERT_TRUE(run.launch());
        ASSERT_TRUE(handlePostedEvents());
        const QList<QMessageBox *> shown = shownBoxes();
        EXPECT_TRUE(shown.isEmpty()) << "told again: " << shown.front()->text().toStdString();
        EXPECT_FALSE(m_defaults->hasStoredValueForKey(kKTUntoldMovedAsideCatalogsKey));
    }
};

// A catalog that the launch found damaged and moved aside (launched as `dupehound Gone`, a path
// that is not there, whose "can't be found" comes first, or without a path), or that the end's
// own save found damaged: the run ends with the notice waiting behind another question, with the
// notice up, or before the GUI thread has heard of it, and the next launch tells it.
TEST_F(KTNoticesLeftUntoldTest, ANoticeTheEndDropsIsToldByTheNextLaunchOnce) {
    enum class Up { CantBeFound, TheNotice, Nothing, TheQuitsSheet };
    struct Case {
        const char *name;
        Up up;
        End end;
    };
    const Case cases[] = {
        {"SIGTERM while \u201cGone\u201d can't be found is up", Up::CantBeFound, End::Terminate},
        {"SIGHUP while \u201cGone\u201d can't be found is up", Up::CantBeFound, End::HangUp},
        {"SIGTERM while the notice is up", Up::TheNotice, End::Terminate},
        {"the session manager's end while the notice is up", Up::TheNotice, End::SessionManager},
        {"SIGTERM, whose save moves the catalog aside", Up::Nothing, End::Terminate},
        {"SIGTERM while Ctrl+Q's sheet names the catalog its save moved aside", Up::TheQuitsSheet,
         End::Terminate},
    };
    const QString gone = m_folder.filePath(QStringLiteral("Gone"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 1);
        writeCatalog();
        ASSERT_FALSE(HasFatalFailure());
        // Damage the launch's read meets, or damage only a write meets (a page of an index).
        const bool atRead = c.up == Up::CantBeFound || c.up == Up::TheNotice;
        if (atRead) {
            ASSERT_GT(catalogpages::zeroMiddleLeaf(catalogPath(), QStringLiteral("DHFile")), 0);
        } else {
            ASSERT_TRUE(catalogpages::zeroPage(
                catalogPath(),
                catalogpages::rootPage(catalogPath(), QStringLiteral("DHFileInfoFileID"))));
        }
        {
            KTAppRun run(m_folder.path(), *m_defaults,
                         {.catalogPath = catalogPath(), .quit = KTAppRun::Quit::Real});
            ASSERT_TRUE(run.launch(c.up == Up::CantBeFound ? QStringList{gone} : QStringList{}));
            const QList<QMessageBox *> shown = shownBoxes();
            switch (c.up) {
                case Up::CantBeFound:
                    ASSERT_EQ(shown.size(), 1);
                    EXPECT_EQ(shown.front()->text(),
                              QStringLiteral("\u201c%1\u201d can't be found.")
                                  .arg(QDir::toNativeSeparators(gone)));
                    break;
                case Up::TheNotice:
                    ASSERT_EQ(shown.size(), 1);
                    EXPECT_EQ(shown.front()->text(), "The saved Photo List could not be read.");
                    break;
                case Up::Nothing:
                case Up::TheQuitsSheet:
                    EXPECT_TRUE(shown.isEmpty());
                    break;
            }
            if (c.up == Up::TheQuitsSheet) {
                endRun(
                    run.delegate(), c.end,
                    [] {
                        const QList<QMessageBox *> up = shownBoxes();
                        return !up.isEmpty() &&
                               up.front()->text() == "The Photo List was saved in a new catalog.";
                    },
                    [&] { quitAction(run.delegate())->trigger(); });
            } else {
                endRun(run.delegate(), c.end, [] { return true; });
            }
            ASSERT_FALSE(HasFatalFailure());
            EXPECT_FALSE(run.delegate().catalogWarning()->didWarnMovedAside());
        }
        expectToldOnceByTheNextLaunch(atRead ? "The saved Photo List could not be read."
                                             : "The Photo List was saved in a new catalog.");
        ASSERT_FALSE(HasFatalFailure());
    }
}

// The damage notice closed, SIGTERM while the notice of the photos whose folder can't be found
// is up: the next launch tells those photos again (they are still held), not the damage.
TEST_F(KTNoticesLeftUntoldTest, ANoticeTheUserClosedIsNotToldAgain) {
    writeCatalog();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_GT(catalogpages::zeroMiddleLeaf(catalogPath(), QStringLiteral("DHFile")), 0);
    const QString listed = m_folder.filePath(QStringLiteral("Listed"));
    ASSERT_TRUE(QDir().rename(listed, listed + QStringLiteral(" moved")));
    const QString held = QStringLiteral("Some saved photos are not in the Photo List.");
    {
        KTAppRun run(m_folder.path(), *m_defaults,
                     {.catalogPath = catalogPath(), .quit = KTAppRun::Quit::Real});
        ASSERT_TRUE(run.launch());
        QMessageBox *box = awaitBox();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), "The saved Photo List could not be read.");
        box->buttons().front()->click();
        ASSERT_TRUE(waitUntil([&] {
            const QList<QMessageBox *> shown = shownBoxes();
            return !shown.isEmpty() && shown.front()->text() == held;
        }));
        endRun(run.delegate(), End::Terminate, [] { return true; });
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(run.delegate().catalogWarning()->didWarnMovedAside());
    }
    ASSERT_EQ(movedAside().size(), 1);
    readSettingsAgain();
    EXPECT_FALSE(m_defaults->hasStoredValueForKey(kKTUntoldMovedAsideCatalogsKey));
    KTAppRun run(m_folder.path(), *m_defaults, {.catalogPath = catalogPath()});
    ASSERT_TRUE(run.launch());
    QMessageBox *box = awaitBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(shownBoxes().size(), 1);
    EXPECT_EQ(box->text(), held);
    QAbstractButton *keep = buttonTitled(*box, QStringLiteral("Keep"));
    ASSERT_TRUE(keep);
    keep->click();
    EXPECT_TRUE(waitUntil([] { return shownBoxes().isEmpty(); }));
}

// The run is killed while its launch reads the catalog, after the read has moved the damaged
// catalog aside and before the launch has reached its end (nothing of the run's end happens):
// the notice is in the settings already, and the next launch tells it.
TEST_F(KTNoticesLeftUntoldTest, ACatalogTheLaunchsReadMovesAsideIsKeptBeforeTheLaunchEnds) {
    writeCatalog();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_GT(catalogpages::zeroMiddleLeaf(catalogPath(), QStringLiteral("DHFile")), 0);
    {
        KTLibraryManager manager(QUrl::fromLocalFile(catalogPath()));
        QWidget window;
        KTCatalogWarning warning(manager, *m_defaults, &window);
        manager.prepareToUse();
        manager.readDataFromDatabase();
        ASSERT_FALSE(manager.catalogOpening().movedAsidePath.isEmpty());
        // What a kill leaves: the settings file as written so far.
        readSettingsAgain();
        EXPECT_TRUE(m_defaults->hasStoredValueForKey(kKTUntoldMovedAsideCatalogsKey));
    }
    expectToldOnceByTheNextLaunch("The saved Photo List could not be read.");
}

}  // namespace noticesleftuntold
