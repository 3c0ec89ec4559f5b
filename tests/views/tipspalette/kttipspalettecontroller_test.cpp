#include "views/tipspalette/kttipspalettecontroller.h"

#include <memory>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include "controls/ktcommandresponder.h"
#include "controls/ktcommandrouter.h"
#include "controls/ktsettingskeys.h"
#include "platform/ktuserdefaults.h"
#include "support/testutils.h"
#include "views/ktnavigationcontroller.h"
#include "views/tipspalette/kttipspalettepagecontroller.h"

namespace {

using testutils::waitUntil;

class KTTipsPaletteControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_defaults = std::make_unique<KTUserDefaults>(m_folder.filePath("settings.ini"));
        m_defaults->registerDefaults({{kKTShowTipsOnLaunchKey, true}});
        m_palette = std::make_unique<KTTipsPaletteController>(*m_defaults);
        m_palette->window();
        // A short slide keeps the steps quick; every step still slides.
        m_palette->navigationController()->setTransitionDurationForTesting(30);
    }

    // What the palette shows: its label, the two buttons and the header of the top page.
    struct Shown {
        QString label;
        bool previous;
        bool next;
        QString header;
        int stack;
    };
    Shown shown() const {
        KTNavigationController *navigation = m_palette->navigationController();
        auto *top = qobject_cast<KTTipsPalettePageController *>(navigation->topViewController());
        return {m_palette->pageLabel()->text(), m_palette->prevPageButton()->isEnabled(),
                m_palette->nextPageButton()->isEnabled(),
                top ? top->pageHeaderLabel()->text() : QString(),
                navigation->numberOfChildViewControllers()};
    }

    QTemporaryDir m_folder;
    std::unique_ptr<KTUserDefaults> m_defaults;
    std::unique_ptr<KTTipsPaletteController> m_palette;
};

// Forward to the last page and back to the first, one step each, with a guard at both ends: the
// label and buttons follow, and the stack holds the pages from the first to the one shown.
TEST_F(KTTipsPaletteControllerTest, PagingForwardAndBackStopsAtBothEnds) {
    Shown first = shown();
    EXPECT_EQ(first.label, "1 of 6 pages");
    EXPECT_FALSE(first.previous);
    EXPECT_TRUE(first.next);
    EXPECT_EQ(first.header, "Welcome to Dupehound");
    EXPECT_EQ(first.stack, 1);

    // Before the first page there is nothing: the index stays at 0 rather than wrapping.
    m_palette->prevPage();
    EXPECT_EQ(m_palette->currentPage(), 0u);
    EXPECT_EQ(shown().label, "1 of 6 pages");
    EXPECT_EQ(shown().stack, 1);

    for (quint64 page = 1; page < 6; ++page) {
        SCOPED_TRACE(page);
        m_palette->nextPage();
        const Shown now = shown();
        EXPECT_EQ(now.label, QStringLiteral("%1 of 6 pages").arg(page + 1));
        EXPECT_TRUE(now.previous);
        EXPECT_EQ(now.next, page < 5);
        EXPECT_EQ(now.header, KTTipsPaletteController::headerForPage(page));
        EXPECT_EQ(now.stack, int(page) + 1);
    }
    EXPECT_EQ(shown().header, "5. Moving marked photos to Trash");

    m_palette->nextPage();
    EXPECT_EQ(m_palette->currentPage(), 5u);
    EXPECT_EQ(shown().stack, 6);

    // Back, each step while the one before still slides.
    for (int page = 4; page >= 0; --page) {
        SCOPED_TRACE(page);
        m_palette->prevPage();
        EXPECT_EQ(shown().label, QStringLiteral("%1 of 6 pages").arg(page + 1));
        EXPECT_EQ(shown().header, KTTipsPaletteController::headerForPage(quint64(page)));
        EXPECT_EQ(shown().stack, page + 1);
    }
    m_palette->prevPage();
    first = shown();
    EXPECT_EQ(first.label, "1 of 6 pages");
    EXPECT_FALSE(first.previous);
    EXPECT_TRUE(first.next);

    // The buttons do what the commands do, and the last slide ends with one page on screen.
    m_palette->nextPageButton()->click();
    EXPECT_EQ(shown().label, "2 of 6 pages");
    m_palette->prevPageButton()->click();
    EXPECT_EQ(shown().label, "1 of 6 pages");
    ASSERT_TRUE(waitUntil([&] { return !m_palette->navigationController()->isTransitioning(); }));
    int onScreen = 0;
    const auto children = m_palette->navigationController()->view()->findChildren<QWidget *>(
        Qt::FindDirectChildrenOnly);
    for (const QWidget *child : children) onScreen += child->isHidden() ? 0 : 1;
    EXPECT_EQ(onScreen, 1);
}

// The palette goes away while a page slides out: the page that leaves goes with it.
TEST_F(KTTipsPaletteControllerTest, DestroyedDuringASlideBack) {
    m_palette->showPalette();
    m_palette->nextPage();
    m_palette->nextPage();
    m_palette->prevPage();
    ASSERT_TRUE(m_palette->navigationController()->isTransitioning());
    m_palette.reset();
    SUCCEED();
}

// Closing with the window's button or with Escape, and hiding from the menu, all switch the
// launch setting off.
TEST_F(KTTipsPaletteControllerTest, ClosingOrHidingTurnsShowOnLaunchOff) {
    const struct {
        const char *name;
        void (*leave)(KTTipsPaletteController &);
    } cases[] = {
        {"close", [](KTTipsPaletteController &palette) { palette.window()->close(); }},
        {"escape",
         [](KTTipsPaletteController &palette) {
             // From the control that has the focus, as the user types it.
             QWidget *focus = palette.window()->focusWidget();
             QTest::keyClick(focus ? focus : palette.window(), Qt::Key_Escape);
         }},
        {"hide", [](KTTipsPaletteController &palette) { palette.hidePalette(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_defaults->setBool(kKTShowTipsOnLaunchKey, true);
        m_palette->showPalette();
        ASSERT_TRUE(m_palette->isVisible());
        // Showing alone leaves the setting as it was.
        EXPECT_TRUE(m_defaults->boolForKey(kKTShowTipsOnLaunchKey));
        c.leave(*m_palette);
        EXPECT_FALSE(m_palette->isVisible());
        EXPECT_FALSE(m_defaults->boolForKey(kKTShowTipsOnLaunchKey));
    }
}

// Shown again after it was moved and hidden, the palette is centred and on the page last viewed.
TEST_F(KTTipsPaletteControllerTest, ShowingAgainCentresAndKeepsThePage) {
    m_palette->showPalette();
    QWidget *window = m_palette->window();
    const QPoint centre = window->screen()->availableGeometry().center();
    EXPECT_LE((window->frameGeometry().center() - centre).manhattanLength(), 2);

    m_palette->nextPage();
    m_palette->nextPage();
    window->move(0, 0);
    m_palette->hidePalette();
    m_palette->showPalette();
    EXPECT_TRUE(m_palette->isVisible());
    EXPECT_LE((window->frameGeometry().center() - centre).manhattanLength(), 2);
    EXPECT_EQ(shown().label, "3 of 6 pages");
    EXPECT_EQ(shown().header, KTTipsPaletteController::headerForPage(2));
}

// Floating above a window that goes away, the palette goes with it and comes back on its first
// page when shown again.
TEST_F(KTTipsPaletteControllerTest, ComesBackAfterItsParentWindowWent) {
    auto parent = std::make_unique<QWidget>();
    m_palette->setParentWindow(parent.get());
    EXPECT_EQ(m_palette->window()->parentWidget(), parent.get());
    m_palette->showPalette();
    m_palette->nextPage();
    m_palette->nextPage();
    m_palette->prevPage();
    parent.reset();
    EXPECT_FALSE(m_palette->isVisible());
    EXPECT_EQ(m_palette->pageLabel(), nullptr);

    m_palette->showPalette();
    EXPECT_TRUE(m_palette->isVisible());
    EXPECT_EQ(m_palette->window()->parentWidget(), nullptr);
    EXPECT_EQ(shown().label, "1 of 6 pages");
    EXPECT_EQ(shown().stack, 1);
    m_palette->nextPage();
    EXPECT_EQ(shown().label, "2 of 6 pages");
    EXPECT_EQ(shown().header, KTTipsPaletteController::headerForPage(1));
}

// The palette opened with the focus on "More Info", where Return does nothing: it opens with
// the focus on Next, and Return turns the page wherever the focus is but on Previous, which
// answers it itself; on the last page it does nothing. See #89.
TEST_F(KTTipsPaletteControllerTest, ReturnTurnsThePage) {
    m_palette->showPalette();
    QWidget *focus = m_palette->window()->focusWidget();
    EXPECT_EQ(focus, m_palette->nextPageButton());
    QTest::keyClick(focus ? focus : m_palette->window(), Qt::Key_Return);
    EXPECT_EQ(shown().label, "2 of 6 pages");

    m_palette->otherActionsPopup()->setFocus();
    QTest::keyClick(m_palette->otherActionsPopup(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(shown().label, "3 of 6 pages");
    QTest::keyClick(m_palette->prevPageButton(), Qt::Key_Return);
    EXPECT_EQ(shown().label, "2 of 6 pages");

    while (m_palette->currentPage() + 1 < KTTipsPaletteController::pageCount())
        m_palette->nextPage();
    QTest::keyClick(m_palette->window(), Qt::Key_Return);
    EXPECT_EQ(shown().label, "6 of 6 pages");
    // Opened again on an earlier page, the focus is back on Next.
    m_palette->prevPage();
    m_palette->prevPageButton()->setFocus();
    m_palette->hidePalette();
    m_palette->showPalette();
    EXPECT_EQ(m_palette->window()->focusWidget(), m_palette->nextPageButton());
}

// Every page has its own picture, a header and a text; the English on Linux names the file
// manager and Ctrl+O where the texts name the Finder and the Command key.
TEST_F(KTTipsPaletteControllerTest, PagesHaveTheirPicturesAndLinuxTexts) {
    QSet<qint64> pictures;
    for (quint64 page = 0; page < KTTipsPaletteController::pageCount(); ++page) {
        SCOPED_TRACE(page);
        const QImage image = KTTipsPaletteController::imageForPage(page);
        ASSERT_FALSE(image.isNull());
        pictures.insert(image.cacheKey());
        EXPECT_FALSE(KTTipsPaletteController::headerForPage(page).isEmpty());
        const QString text = KTTipsPaletteController::textForPage(page);
        EXPECT_FALSE(text.contains("Finder") || text.contains("Command+O"));
        EXPECT_FALSE(KTTipsPaletteController::headerForPage(page).contains("Mac"));
        // Each quote opens with an opening mark and closes with a closing one (page 5 closed
        // two with an opening mark, #89).
        bool open = false;
        for (const QChar mark : text) {
            if (mark != QChar(0x201c) && mark != QChar(0x201d)) continue;
            EXPECT_EQ(mark == QChar(0x201c), !open) << text.toStdString();
            open = !open;
        }
        EXPECT_FALSE(open);
    }
    EXPECT_EQ(pictures.size(), 6);
    EXPECT_EQ(KTTipsPaletteController::headerForPage(1), "1. Adding photos from your computer");
    EXPECT_TRUE(KTTipsPaletteController::textForPage(1).startsWith(
        "Drag and drop a folder / multiple folders from the file manager"));
    EXPECT_TRUE(KTTipsPaletteController::textForPage(1).contains("press Ctrl+O"));
    EXPECT_TRUE(KTTipsPaletteController::textForPage(0).endsWith("Help -> Contact Support."));
    EXPECT_TRUE(KTTipsPaletteController::textForPage(3).startsWith(
        "Press the Compare button and select the necessary mode:\n\n\u201cDuplicate Files\u201d"));
    // Beyond the last page there is nothing.
    EXPECT_TRUE(KTTipsPaletteController::imageForPage(6).isNull());
    EXPECT_TRUE(KTTipsPaletteController::headerForPage(6).isEmpty());
    EXPECT_TRUE(KTTipsPaletteController::textForPage(quint64(-1)).isEmpty());
}

// Answers the three help commands and notes each one it performs.
class HelpResponder : public KTCommandResponder {
public:
    bool respondsToCommand(const QByteArray &command) const override {
        return command == "showManual:" || command == "showWebsite:" ||
               command == "contactSupport:";
    }
    void performCommand(const QByteArray &command, QObject *) override { performed << command; }
    QList<QByteArray> performed;
};

// "More Info" sends the help commands along the router; without a router its entries are off.
TEST_F(KTTipsPaletteControllerTest, MoreInfoSendsTheHelpCommands) {
    QToolButton *popup = m_palette->otherActionsPopup();
    EXPECT_EQ(popup->text(), "More Info");
    ASSERT_TRUE(popup->menu());
    const QList<QAction *> entries = popup->menu()->actions();
    ASSERT_EQ(entries.size(), 3);
    for (QAction *entry : entries) EXPECT_FALSE(entry->isEnabled());

    HelpResponder responder;
    KTCommandRouter router([&] { return QList<KTCommandResponder *>{&responder}; });
    m_palette->setCommandRouter(&router);
    for (QAction *entry : entries) {
        EXPECT_TRUE(entry->isEnabled());
        entry->trigger();
    }
    EXPECT_EQ(responder.performed,
              (QList<QByteArray>{"showManual:", "showWebsite:", "contactSupport:"}));
    // A pull-down: the button keeps its title whatever was chosen.
    EXPECT_EQ(popup->text(), "More Info");
}

// The first palette made is the process's one until it goes; a second one does not replace it.
TEST_F(KTTipsPaletteControllerTest, SharedInstanceIsTheFirstMadeUntilItGoes) {
    EXPECT_EQ(KTTipsPaletteController::sharedInstanceIfExist(), m_palette.get());
    {
        KTTipsPaletteController second(*m_defaults);
        EXPECT_EQ(KTTipsPaletteController::sharedInstanceIfExist(), m_palette.get());
        EXPECT_EQ(KTTipsPaletteController::sharedInstance(), m_palette.get());
    }
    m_palette.reset();
    EXPECT_EQ(KTTipsPaletteController::sharedInstanceIfExist(), nullptr);
}

}  // namespace
