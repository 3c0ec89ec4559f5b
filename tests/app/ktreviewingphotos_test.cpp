// Reviewing photos as a new user would, through the whole application: compare a folder, look at
// the pairs side by side, mark with a click, check the marked photos and export their list.
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/ktappdelegate.h"
#include "app/ktapprun.h"
#include "app/ktmainwindow.h"
#include "app/ktmainwindowcontroller.h"
#include "browser/ktbrowserview.h"
#include "controls/ktcommandrouter.h"
#include "controls/ktsettingskeys.h"
#include "controls/ktsheetrecord.h"
#include "engine/ktcompareresults.h"
#include "engine/ktcomparesettings.h"
#include "foundation/ktfilesize.h"
#include "foundation/ktpropertylist.h"
#include "items/ktimage.h"
#include "items/ktitemcontainer.h"
#include "platform/ktuserdefaults.h"
#include "support/testutils.h"
#include "views/dialogs/ktcomparesettingsdialog.h"
#include "views/ktnavigationcontroller.h"
#include "views/marked/ktstagemarkedcontroller.h"
#include "views/results/ktgroupstableviewcontroller.h"
#include "views/results/ktstageresultscontroller.h"
#include "views/review/ktfacetofaceitemview.h"
#include "views/review/ktfacetofaceviewcontroller.h"

namespace {

using testutils::waitUntil;

// Revealing the exported file must not reach the desktop of whoever runs the tests: without a
// session bus the application falls back to opening the folder, which the test then watches.
const bool kNoSessionBus = [] {
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/dupehound-test-bus");
    return true;
}();

QMessageBox *question(KTAppDelegate &delegate) {
    return qobject_cast<QMessageBox *>(
        ktcontrols::attachedSheet(delegate.mainWindowController()->window()));
}

void answer(QMessageBox &box, const QString &title) {
    for (QAbstractButton *button : box.buttons()) {
        if (button->text() == title) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << title.toStdString();
}

// The menu item of `command` in the main window's menus, validated as its menu opens.
QAction *menuItem(KTAppDelegate &delegate, const QByteArray &command) {
    KTMainWindow *window = delegate.mainWindowController()->mainWindow();
    for (QAction *top : window->menuBar()->actions()) {
        QMenu *menu = top->menu();
        if (!menu) continue;
        for (QAction *action : menu->actions()) {
            if (KTCommandRouter::command(action) == command) {
                delegate.commandRouter()->validateAction(action);
                return action;
            }
        }
    }
    ADD_FAILURE() << "no menu item for " << command.toStdString();
    return nullptr;
}

// A photo unlike the others (a gradient of its own), saved as a JPEG with two exact copies.
void writePhotoWithCopies(const QDir &folder, int index) {
    QImage image(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 255 / 160 + index * 90) % 256, y * 2, index * 100));
    const QString original = folder.filePath(QStringLiteral("p%1.jpg").arg(index));
    ASSERT_TRUE(image.save(original, "JPEG", 90));
    for (int copy = 1; copy <= 2; ++copy)
        ASSERT_TRUE(QFile::copy(
            original, folder.filePath(QStringLiteral("p%1 copy %2.jpg").arg(index).arg(copy))));
}

// Clicks the middle of the picture an item view shows, once it has its picture.
void clickPicture(KTFaceToFaceItemView &view) {
    ASSERT_TRUE(waitUntil([&] { return view.imageRect().width() > 10; }));
    QTest::mouseClick(&view, Qt::LeftButton, {}, view.imageRect().center().toPoint());
    QCoreApplication::processEvents();
}

class KTReviewingPhotosTest : public KTAppRunTest {
protected:
    void SetUp() override {
        KTAppRunTest::SetUp();
        if (HasFatalFailure()) return;
        QDir(m_folder.path()).mkpath(QStringLiteral("bin"));
        m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
        m_defaults->setBool(kKTShowMediaBrowserOnLaunchKey, false);
        m_defaults->setBool(kKTShowTipsOnLaunchKey, false);
        // The folder opener the application falls back to: it notes what it was asked to open.
        const QString opener = m_folder.filePath("bin/xdg-open");
        QFile script(opener);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n")
                         .arg(m_folder.filePath("opened.txt"))
                         .toLocal8Bit());
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        m_path = qgetenv("PATH");
        qputenv("PATH", m_folder.filePath("bin").toLocal8Bit() + ':' + m_path);
    }
    void TearDown() override {
        m_run.reset();
        qputenv("PATH", m_path);
    }

    std::unique_ptr<KTAppRun> m_run;
    QByteArray m_path;
};

}  // namespace

// After a comparison of two photos with two copies each, the user switches to two photos, steps
// through the pairs with the arrow keys, marks a copy in two groups by clicking its picture, opens
// Marked Photos, unmarks one and exports "Marked.plist": the file lists the one still marked.
TEST_F(KTReviewingPhotosTest, NewUserReviewsPairsMarksUnmarksAndExports) {
    const QDir photos(m_folder.filePath("Photos"));
    writePhotoWithCopies(photos, 0);
    writePhotoWithCopies(photos, 1);

    m_run = std::make_unique<KTAppRun>(m_folder.path(), *m_defaults);
    KTAppDelegate &delegate = m_run->delegate();
    ASSERT_TRUE(m_run->launch());
    KTMainWindowController *controller = delegate.mainWindowController();
    controller->navigationController()->setTransitionDurationForTesting(1);
    KTItemContainer &container = *controller->itemsContainer();
    delegate.openFiles({photos.path()});
    ASSERT_TRUE(waitUntil([&] { return container.numberOfItems() == 6; }));

    // Compare for duplicates; the Results stage asks about marking, and the user declines.
    ASSERT_TRUE(controller->sendCommand("startComparing:", nullptr));
    auto *settings =
        qobject_cast<KTCompareSettingsDialog *>(ktcontrols::attachedSheet(controller->window()));
    ASSERT_TRUE(settings);
    settings->compareSettings()->setCompareToFindKind(KTCompareSettings::CompareKind::Duplicates);
    settings->defaultButtonClick();
    QMessageBox *ask = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            ask = question(delegate);
            return ask && ask->text() == "Would you like to mark photos automatically?";
        },
        60000));
    answer(*ask, "Don't Mark");
    KTStageResultsController *results = controller->resultsViewController();
    ASSERT_TRUE(results);
    ASSERT_EQ(controller->topStage(), results);
    const std::shared_ptr<KTCompareResults> groups = controller->compareResults();
    ASSERT_EQ(groups->numberOfGroups(), 2);
    ASSERT_EQ(groups->numberOfItemsInGroup(0), 3);
    ASSERT_EQ(groups->numberOfItemsInGroup(1), 3);
    EXPECT_EQ(container.numberOfMarkedItems(), 0);

    // The two-photo segment.
    results->modeSwitchControl()->button(KTStageResultsController::kTwoImageMode)->click();
    QCoreApplication::processEvents();
    auto *table =
        qobject_cast<KTGroupsTableViewController *>(results->presentationViewController());
    ASSERT_TRUE(table);
    ASSERT_TRUE(table->isTwoImageMode());
    KTFaceToFaceViewController *pair = table->faceToFaceController();
    ASSERT_TRUE(pair);
    EXPECT_EQ(table->statusText(), "6 photos in 2 groups");
    const auto expectPair = [&](qsizetype group, qsizetype left, qsizetype right) {
        SCOPED_TRACE(testing::Message() << "group " << group << ": " << left << ", " << right);
        EXPECT_EQ(table->firstSelectedGroupIndex(), group);
        EXPECT_EQ(pair->leftItemView()->image(), groups->itemAtIndex(left, group));
        EXPECT_EQ(pair->rightItemView()->image(), groups->itemAtIndex(right, group));
        EXPECT_EQ(pair->leftItemView()->imageLabel()->text(), "Click to Mark");
        EXPECT_EQ(pair->rightItemView()->imageLabel()->text(), "Click to Mark");
    };
    expectPair(0, 0, 1);

    // The arrows go to the focused widget, as the user's keys would.
    QWidget *window = controller->window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // The stage hands the focus to its presentation once the switch to it has finished, which
    // on a busy machine may come after the window is active.
    ASSERT_TRUE(waitUntil([&] {
        QWidget *focused = QApplication::focusWidget();
        return focused && table->view()->isAncestorOf(focused);
    }));
    const auto press = [&](Qt::Key key) {
        QWidget *focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        QTest::keyClick(focused, key);
        QCoreApplication::processEvents();
    };
    press(Qt::Key_Right);
    expectPair(0, 0, 2);
    press(Qt::Key_Down);
    expectPair(1, 0, 1);
    press(Qt::Key_Right);
    expectPair(1, 0, 2);

    // A click on the right picture marks that copy, and its band says so.
    const std::shared_ptr<KTImage> firstMarked = groups->itemAtIndex(2, 1);
    clickPicture(*pair->rightItemView());
    EXPECT_TRUE(firstMarked->isMarked());
    EXPECT_EQ(pair->rightItemView()->imageLabel()->text(), "Click to Unmark");
    EXPECT_EQ(pair->leftItemView()->imageLabel()->text(), "Click to Mark");
    press(Qt::Key_Up);
    expectPair(0, 0, 1);
    const std::shared_ptr<KTImage> secondMarked = groups->itemAtIndex(1, 0);
    clickPicture(*pair->rightItemView());
    EXPECT_TRUE(secondMarked->isMarked());
    EXPECT_EQ(pair->rightItemView()->imageLabel()->text(), "Click to Unmark");
    ASSERT_EQ(container.numberOfMarkedItems(), 2);
    EXPECT_EQ(results->removeAllInBoxButton()->text(), "Trash Marked");
    EXPECT_TRUE(results->removeAllInBoxButton()->isEnabled());

    // Marked Photos lists both.
    QAction *showMarked = menuItem(delegate, "showMarkedPhotos:");
    ASSERT_TRUE(showMarked);
    ASSERT_TRUE(showMarked->isEnabled());
    showMarked->trigger();
    controller->navigationController()->finishTransition();
    KTStageMarkedController *marked = controller->markedViewController();
    ASSERT_TRUE(marked);
    ASSERT_EQ(controller->topStage(), marked);
    KTBrowserView &browser = *marked->imageBrowser();
    ASSERT_EQ(browser.numberOfItems(), 2);
    const quint64 size = firstMarked->fileSize().value_or(0) + secondMarked->fileSize().value_or(0);
    EXPECT_EQ(marked->numberOfPhotosLabel()->text(),
              QStringLiteral("2 photos - %1").arg(ktfoundation::fileSizeString(size)));

    // The first one is unmarked with the stage's button.
    browser.setSelectionIndexes(KTIndexRangeSet({0}), false);
    EXPECT_EQ(marked->numberOfPhotosLabel()->text(),
              QStringLiteral("1 of 2 selected - %1").arg(ktfoundation::fileSizeString(size)));
    ASSERT_TRUE(marked->buttonUnmark()->isEnabled());
    marked->buttonUnmark()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(firstMarked->isMarked());
    EXPECT_TRUE(secondMarked->isMarked());
    EXPECT_EQ(browser.numberOfItems(), 1);
    EXPECT_EQ(container.numberOfMarkedItems(), 1);

    // The export offers "Marked.plist", writes it and shows its folder.
    marked->setExportSheetDelayForTesting(10);
    QAction *exportItem = menuItem(delegate, "exportAllItemsToXML:");
    ASSERT_TRUE(exportItem);
    ASSERT_TRUE(exportItem->isEnabled());
    exportItem->trigger();
    QFileDialog *panel = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        panel = window->findChild<QFileDialog *>();
        return panel && panel->isVisible();
    }));
    EXPECT_EQ(panel->selectedFiles().value(0).section('/', -1), "Marked.plist");
    const QString path = m_folder.filePath("Marked.plist");
    panel->selectFile(path);
    static_cast<QDialog *>(panel)->accept();
    const QString opened = m_folder.filePath("opened.txt");
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(opened).size() > 0; }));
    QFile openedFile(opened);
    ASSERT_TRUE(openedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLocal8Bit(openedFile.readAll()), m_folder.path());

    const QVariantList files = ktfoundation::readPropertyList(path).toMap().value("Files").toList();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].toMap().value("path").toString(), secondMarked->filePath());
}

// At the window's smallest size the one- and two-photo presentations keep room for each photo:
// its picture shows, with its state band's text whole along the picture's bottom edge, the info
// pane shown or not.
TEST_F(KTReviewingPhotosTest, TheSmallestWindowShowsEachPhotosStateBandWhole) {
    const QDir photos(m_folder.filePath("Photos"));
    writePhotoWithCopies(photos, 0);
    m_run = std::make_unique<KTAppRun>(m_folder.path(), *m_defaults);
    KTAppDelegate &delegate = m_run->delegate();
    ASSERT_TRUE(m_run->launch());
    KTMainWindowController *controller = delegate.mainWindowController();
    controller->navigationController()->setTransitionDurationForTesting(1);
    delegate.openFiles({photos.path()});
    ASSERT_TRUE(waitUntil([&] { return controller->itemsContainer()->numberOfItems() == 3; }));
    ASSERT_TRUE(controller->sendCommand("startComparing:", nullptr));
    auto *settings =
        qobject_cast<KTCompareSettingsDialog *>(ktcontrols::attachedSheet(controller->window()));
    ASSERT_TRUE(settings);
    settings->compareSettings()->setCompareToFindKind(KTCompareSettings::CompareKind::Duplicates);
    settings->defaultButtonClick();
    QMessageBox *ask = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ask = question(delegate)) != nullptr; }, 60000));
    answer(*ask, "Don't Mark");
    KTStageResultsController *results = controller->resultsViewController();
    ASSERT_TRUE(results);
    controller->navigationController()->finishTransition();
    QWidget *window = controller->window();

    for (const int mode :
         {KTStageResultsController::kOneImageMode, KTStageResultsController::kTwoImageMode}) {
        for (const bool info : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", info " << info);
            results->modeSwitchControl()->button(mode)->click();
            QCoreApplication::processEvents();
            results->setInfoPanelVisible(info);
            QCoreApplication::processEvents();
            window->resize(320, 240);
            QCoreApplication::processEvents();
            // The smallest sizes of the nested views reach the window over a few passes of the
            // event loop.
            const auto photos = [&] {
                QList<KTFaceToFaceItemView *> visible;
                for (KTFaceToFaceItemView *photo : window->findChildren<KTFaceToFaceItemView *>())
                    if (photo->isVisible()) visible.append(photo);
                return visible;
            };
            EXPECT_TRUE(waitUntil([&] {
                for (const KTFaceToFaceItemView *photo : photos())
                    if (photo->height() < photo->minimumSizeHint().height()) return false;
                return true;
            })) << "a photo is squeezed";
            // The pictures asked for at the size that settled.
            EXPECT_TRUE(waitUntil([&] {
                for (const KTFaceToFaceItemView *photo : photos())
                    if (photo->isInLiveResize() || !photo->requestUUID().isNull() ||
                        photo->requestedPixelSize() != photo->maxPixelSize())
                        return false;
                return true;
            }));
            EXPECT_LE(window->minimumHeight(), 768 - 120);
            int shown = 0;
            for (KTFaceToFaceItemView *photo : photos()) {
                ++shown;
                ASSERT_TRUE(waitUntil([&] { return !photo->imageLabel()->isHidden(); }));
                const QLabel &band = *photo->imageLabel();
                const QRect at = band.geometry();
                const QRectF picture = photo->imageRect();
                EXPECT_GE(at.width(), band.fontMetrics().horizontalAdvance(band.text()));
                EXPECT_TRUE(photo->rect().contains(at));
                EXPECT_GE(at.top(), picture.top() - 1) << "the band stands above the picture";
                EXPECT_NEAR(at.bottom() + 1, picture.bottom(), 1);
            }
            EXPECT_EQ(shown, mode == KTStageResultsController::kOneImageMode ? 1 : 2);
        }
    }
}
