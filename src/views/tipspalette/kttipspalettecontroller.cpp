#include "views/tipspalette/kttipspalettecontroller.h"

#include <functional>
#include <iterator>

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/ktcolors.h"
#include "controls/ktcommandrouter.h"
#include "controls/ktsettingskeys.h"
#include "controls/ktsheetrecord.h"
#include "controls/ktstyle.h"
#include "controls/ktwindowkeys.h"
#include "platform/ktuserdefaults.h"
#include "views/ktnavigationcontroller.h"
#include "views/ktpalettewindow.h"
#include "views/tipspalette/kttipspageimages.h"
#include "views/tipspalette/kttipspalettepagecontroller.h"

namespace {

KTTipsPaletteController *g_sharedInstance = nullptr;

constexpr int kPaletteWidth = 460;
constexpr int kPaletteHeight = 560;

const char *const kImageNames[] = {"TipsPage1", "TipsPage2", "TipsPage3",
                                   "TipsPage4", "TipsPage5", "TipsPage6"};

const char *const kHeaders[] = {
    QT_TRANSLATE_NOOP("KTTipsPaletteController", "Welcome to Dupehound"),
    QT_TRANSLATE_NOOP("KTTipsPaletteController", "1. Adding photos from your Mac"),
    QT_TRANSLATE_NOOP("KTTipsPaletteController",
                      "2. Adding photos from iPhoto, Aperture or Adobe Lightroom"),
    QT_TRANSLATE_NOOP("KTTipsPaletteController", "3. Comparison of photos"),
    QT_TRANSLATE_NOOP("KTTipsPaletteController", "4. Marking photos"),
    QT_TRANSLATE_NOOP("KTTipsPaletteController", "5. Moving marked photos to Trash"),
};

const char *const kTexts[] = {
    QT_TRANSLATE_NOOP(
        "KTTipsPaletteController",
        "These tips guide you through the basic app workflow. For more information check the "
        "manual in the menu Help -> Dupehound Manual.\n\nIf you have questions on Dupehound and "
        "seek solutions, contact us by e-mail through the menu Help -> Contact Support by "
        "E-Mail."),
    QT_TRANSLATE_NOOP(
        "KTTipsPaletteController",
        "Drag and drop a folder / multiple folders from Finder into the Media Browser or press "
        "Command+O to show the standard Open panel.\n\nAll photos inside a folder / folders will "
        "be found and added to the photo list."),
    QT_TRANSLATE_NOOP(
        "KTTipsPaletteController",
        "At the first launch you need to add your library file to the Media Browser window using "
        "the \u201c+\u201d button.\n\nThen drag and drop the photos you want to compare from the "
        "Media Browser window to the Browser."),
    QT_TRANSLATE_NOOP(
        "KTTipsPaletteController",
        "Press the Compare button and select the necessary mode:\n\n\u201cDuplicate Files\u201d "
        "searches for absolutely identical files.\n\n\u201cSimilar photos\u201d allows you to "
        "find similar photos. \u201cTime Gap\u201d determines an interval between photos and you "
        "can set its value: from zero seconds to infinity. \u201cMatching Level\u201d defines a "
        "similarity level between photos and can be changed in the Results on the fly.\n\n"
        "\u201cSeries of shots\u201d combines photos into groups based on a time gap between "
        "photos."),
    QT_TRANSLATE_NOOP(
        "KTTipsPaletteController",
        "You can review resulting groups in 3 modes: \u201cOne by One\u201d (one large photo), "
        "\u201cFace-to-Face\u201d (two large photos) and \u201cAll-in-One\u201d (all photo "
        "groups as a list).\n\nTo mark or unmark photos for further removal select them and "
        "press Enter key or double click. Marked photos are displayed with a \u201cred\u201c "
        "strip and a \u201cTrash Bin\u201c badge at the bottom-right corner.\n\n\u201cOne by "
        "One\u201d and \u201cFace-to-Face\u201d modes allow you to fast mark a photo with just a "
        "click.\n\nPress \u201cAuto Mark\u201d on the Toolbar to mark photos automatically. All "
        "photos except one in each group will be marked."),
    QT_TRANSLATE_NOOP(
        "KTTipsPaletteController",
        "Click \u201cTrash Marked\u201d icon in the Toolbar and confirm removal.\n\nRemoved "
        "photos go to the system Trash if taken from the hard drive, or to the iPhoto or Aperture "
        "Trash if taken from the libraries.\n\nPhotos from Adobe Lightroom go to the collection "
        "named \u201cTrash (Dupehound)\u201d and are also marked as Rejected."),
};

static_assert(std::size(kImageNames) == KTTipsPaletteController::pageCount());
static_assert(std::size(kHeaders) == KTTipsPaletteController::pageCount());
static_assert(std::size(kTexts) == KTTipsPaletteController::pageCount());

// `text` with every quote closed by a closing mark: an opening mark right after a word closes
// the quote that word ends.
QString withClosingQuotes(QString text) {
    for (qsizetype at = 1; at < text.size(); ++at) {
        if (text[at] == QChar(0x201c) && text[at - 1].isLetterOrNumber()) text[at] = QChar(0x201d);
    }
    return text;
}

// The English shown on Linux where the texts name the Mac's own things (the Finder, the Command
// key, the Mac itself) or a menu entry that is named differently here, or close a quote with an
// opening mark. The keys stay the original texts, so translations made for them still apply; this
// table is used only while no translation replaced a key.
const QHash<QString, QString> &linuxEnglish() {
    static const QHash<QString, QString> table{
        {QString::fromUtf8(kHeaders[1]), QStringLiteral("1. Adding photos from your computer")},
        {QString::fromUtf8(kTexts[0]),
         QStringLiteral("These tips guide you through the basic app workflow. For more "
                        "information check the manual in the menu Help -> Dupehound Manual.\n\n"
                        "If you have questions on Dupehound and seek solutions, contact us by "
                        "e-mail through the menu Help -> Contact Support.")},
        {QString::fromUtf8(kTexts[1]),
         QStringLiteral("Drag and drop a folder / multiple folders from the file manager into "
                        "the Media Browser or press Ctrl+O to show the standard Open panel.\n\n"
                        "All photos inside a folder / folders will be found and added to the "
                        "photo list.")},
        {QString::fromUtf8(kTexts[4]), withClosingQuotes(QString::fromUtf8(kTexts[4]))},
    };
    return table;
}

QString localized(const char *key) {
    const QString translated = QCoreApplication::translate("KTTipsPaletteController", key);
    if (translated != QString::fromUtf8(key)) return translated;
    return linuxEnglish().value(translated, translated);
}

// Fills the two "%d" of the page label's format in order. A translated format is text from a
// file, never a printf format: a stray conversion in it must not read arguments that are not
// there.
QString fillPageFormat(QString format, quint64 page, quint64 count) {
    for (const quint64 number : {page, count}) {
        const qsizetype at = format.indexOf(QLatin1String("%d"));
        if (at < 0) break;
        format.replace(at, 2, QString::number(number));
    }
    return format;
}

}  // namespace

KTTipsPaletteController::KTTipsPaletteController(KTUserDefaults &userDefaults, QObject *parent)
    : QObject(parent), m_userDefaults(userDefaults) {
    if (!g_sharedInstance) g_sharedInstance = this;
}

KTTipsPaletteController::~KTTipsPaletteController() {
    if (g_sharedInstance == this) g_sharedInstance = nullptr;
    // The pages go first: the navigation controller is their container, not their owner.
    qDeleteAll(m_poppedPages);
    m_poppedPages.clear();
    delete m_window;
}

KTTipsPaletteController *KTTipsPaletteController::sharedInstance() {
    if (!g_sharedInstance)
        new KTTipsPaletteController(KTUserDefaults::standardUserDefaults(),
                                    QCoreApplication::instance());
    return g_sharedInstance;
}

KTTipsPaletteController *KTTipsPaletteController::sharedInstanceIfExist() {
    return g_sharedInstance;
}

void KTTipsPaletteController::setParentWindow(QWidget *parentWindow) {
    m_parentWindow = parentWindow;
    if (m_window && m_window->parentWidget() != parentWindow)
        m_window->setParent(parentWindow, m_window->windowFlags());
}

void KTTipsPaletteController::setCommandRouter(KTCommandRouter *router) {
    m_router = router;
    if (m_otherActionsPopup && router) router->addMenu(m_otherActionsPopup->menu());
}

QWidget *KTTipsPaletteController::window() {
    if (!m_window) {
        // A window that went with its parent left its pages and their navigation behind.
        releaseNavigation();
        windowDidLoad();
    }
    return m_window;
}

bool KTTipsPaletteController::isVisible() const { return m_window && m_window->isVisible(); }

void KTTipsPaletteController::showPalette() {
    QWidget *palette = window();
    // Centred once shown: only then does the frame around the window have its size.
    palette->show();
    if (QScreen *screen = palette->screen()) {
        QRect frame = palette->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        palette->move(frame.topLeft());
    }
    // It opens ready for Return to turn the page, wherever the focus was left.
    if (m_nextPageButton->isEnabled()) m_nextPageButton->setFocus();
    // A sheet up on the main window keeps the keys and stays in front: it blocks the palette,
    // and the user answers it first.
    if (ktcontrols::hasAttachedSheet(m_parentWindow)) {
        ktcontrols::bringSheetToFront(m_parentWindow);
        return;
    }
    palette->raise();
    palette->activateWindow();
}

void KTTipsPaletteController::hidePalette() {
    m_userDefaults.setBool(kKTShowTipsOnLaunchKey, false);
    if (m_window) m_window->hide();
}

void KTTipsPaletteController::windowWillClose() {
    m_userDefaults.setBool(kKTShowTipsOnLaunchKey, false);
}

QImage KTTipsPaletteController::imageForPage(quint64 page) {
    if (page >= pageCount()) return QImage();
    return ktviews::tipsPageImage(QString::fromLatin1(kImageNames[page]));
}

QString KTTipsPaletteController::headerForPage(quint64 page) {
    return page < pageCount() ? localized(kHeaders[page]) : QString();
}

QString KTTipsPaletteController::textForPage(quint64 page) {
    return page < pageCount() ? localized(kTexts[page]) : QString();
}

void KTTipsPaletteController::windowDidLoad() {
    auto *palette = new KTPaletteWindow(m_parentWindow, [this] { windowWillClose(); });
    m_window = palette;
    // The window may go with its parent: its widgets are not asked for after that.
    connect(palette, &QObject::destroyed, this, [this] {
        m_pageContainerView = nullptr;
        m_nextPageButton = nullptr;
        m_prevPageButton = nullptr;
        m_pageLabel = nullptr;
        m_otherActionsPopup = nullptr;
    });
    palette->setWindowTitle(tr("Tips"));
    // A palette never ends the application, even when it is the last window left open.
    palette->setAttribute(Qt::WA_QuitOnClose, false);
    // Escape closes it, as the user's close would, like the desktop's panels.
    ktcontrols::closeOnEscape(*palette);
    palette->resize(kPaletteWidth, kPaletteHeight);
    palette->setAutoFillBackground(true);
    QPalette colours = palette->palette();
    colours.setColor(QPalette::Window, KTColors::darkContentBackgroundColor());
    colours.setColor(QPalette::WindowText, KTColors::white(0.85));
    palette->setPalette(colours);

    auto *layout = new QVBoxLayout(palette);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_pageContainerView = new QWidget(palette);
    auto *containerLayout = new QVBoxLayout(m_pageContainerView);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    m_navigationController = new KTNavigationController(this);
    containerLayout->addWidget(m_navigationController->view());
    layout->addWidget(m_pageContainerView, 1);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 12, 12);
    m_otherActionsPopup = new QToolButton(palette);
    makeOtherActionsMenu();
    m_prevPageButton = new QPushButton(tr("Previous"), palette);
    m_nextPageButton = new QPushButton(tr("Next"), palette);
    for (QPushButton *button : {m_prevPageButton, m_nextPageButton}) {
        KTStyle::setVariant(*button, QStringLiteral("dark"));
        // The one of the two the user moved the focus to answers Return itself.
        button->setAutoDefault(true);
    }
    // The walk goes forward: Return turns the page, and the palette opens with the focus there.
    ktcontrols::clickOnReturn(*palette, *m_nextPageButton);
    m_pageLabel = new QLabel(palette);
    m_pageLabel->setAlignment(Qt::AlignCenter);
    connect(m_prevPageButton, &QPushButton::clicked, this, [this] { prevPage(); });
    connect(m_nextPageButton, &QPushButton::clicked, this, [this] { nextPage(); });
    bar->addWidget(m_otherActionsPopup);
    bar->addStretch(1);
    bar->addWidget(m_prevPageButton);
    bar->addWidget(m_pageLabel);
    bar->addWidget(m_nextPageButton);
    layout->addLayout(bar);
    // The page view is laid out at its final size before the first page is made at it.
    layout->activate();

    m_currentPage = 0;
    m_navigationController->pushViewController(pageControllerForPage(m_currentPage), false);
    updateControls();
    m_nextPageButton->setFocus();
}

void KTTipsPaletteController::makeOtherActionsMenu() {
    // A pull-down: the button always reads "More Info", whatever entry was chosen last.
    m_otherActionsPopup->setText(tr("More Info"));
    m_otherActionsPopup->setPopupMode(QToolButton::InstantPopup);
    m_otherActionsPopup->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *menu = new QMenu(m_otherActionsPopup);
    const struct {
        const char *title;
        const char *command;
    } entries[] = {
        {QT_TR_NOOP("Dupehound Manual"), "showManual:"},
        {QT_TR_NOOP("Dupehound Website"), "showWebsite:"},
        {QT_TR_NOOP("Contact Support"), "contactSupport:"},
    };
    for (const auto &entry : entries) {
        QAction *action = menu->addAction(tr(entry.title));
        KTCommandRouter::setCommand(action, entry.command);
        // Enabled by the router once there is one.
        action->setEnabled(false);
    }
    m_otherActionsPopup->setMenu(menu);
    if (m_router) m_router->addMenu(menu);
}

KTTipsPalettePageController *KTTipsPaletteController::pageControllerForPage(quint64 page) {
    auto *controller = new KTTipsPalettePageController(this);
    controller->view()->setGeometry(QRect(QPoint(), m_navigationController->view()->size()));
    controller->setImage(imageForPage(page));
    controller->setHeader(headerForPage(page));
    controller->setText(textForPage(page));
    return controller;
}

void KTTipsPaletteController::releaseNavigation() {
    if (!m_navigationController) return;
    m_navigationController->finishTransition();
    const QList<KTViewController *> pages = m_navigationController->childViewControllers();
    delete m_navigationController;
    m_navigationController = nullptr;
    qDeleteAll(pages);
    qDeleteAll(m_poppedPages);
    m_poppedPages.clear();
}

void KTTipsPaletteController::releasePoppedPages() {
    m_navigationController->finishTransition();
    qDeleteAll(m_poppedPages);
    m_poppedPages.clear();
}

void KTTipsPaletteController::updateControls() {
    if (!m_window) return;
    m_pageLabel->setText(fillPageFormat(tr("%d of %d pages"), m_currentPage + 1, pageCount()));
    m_nextPageButton->setEnabled(m_currentPage + 1 < pageCount());
    m_prevPageButton->setEnabled(m_currentPage > 0);
}

void KTTipsPaletteController::nextPage() {
    window();
    if (m_currentPage + 1 >= pageCount()) return;
    releasePoppedPages();
    ++m_currentPage;
    m_navigationController->pushViewController(pageControllerForPage(m_currentPage), true);
    updateControls();
}

void KTTipsPaletteController::prevPage() {
    window();
    // The index is unsigned: one step back from the first page would wrap to the largest number.
    if (m_currentPage == 0) return;
    releasePoppedPages();
    --m_currentPage;
    // The page leaving is still drawn by the slide; it goes at the next step or with the palette.
    auto *leaving =
        static_cast<KTTipsPalettePageController *>(m_navigationController->topViewController());
    m_navigationController->popViewControllerAnimated(true);
    if (leaving) m_poppedPages.append(leaving);
    updateControls();
}
