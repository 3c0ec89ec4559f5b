/*
 * Builds one context menu shared by a presentation's path bars and runs its entries on the
 * component that was clicked. A bar reports its click through componentClicked, attach remembers
 * that bar, and as the menu opens prepare reads the component back from it to hide and title the
 * entries. The commands look the component up again when they run, so nothing about the click is
 * stored here beyond the bar itself. Opening and revealing go through the main controller;
 * selecting goes to the handler set by the owner.
 */
#include "views/review/ktpathbarmenu.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>

#include "browser/ktbrowserview.h"
#include "controls/ktmenutag.h"
#include "controls/ktopenwithmenu.h"
#include "controls/ktsettingskeys.h"
#include "items/ktimage.h"
#include "items/ktlibraryinterface.h"
#include "items/ktlibrarymanager.h"
#include "platform/ktuserdefaults.h"
#include "views/ktbrowserphotos.h"
#include "views/ktmaincontroller.h"
#include "views/review/ktpathcontrol.h"

using namespace ktitemlist;

KTPathBarMenu::KTPathBarMenu(KTMainController *mainController, QObject *parent)
    : QObject(parent), m_mainController(mainController), m_menu(new QMenu) {
    addEntry(tr("Open"), PathBarOpenTag, &KTPathBarMenu::openClickedComponent);
    // Its parent is the menu, so it is deleted along with it.
    auto *openWith = new QMenu(tr("Open With"), m_menu);
    QAction *openWithEntry = m_menu->addMenu(openWith);
    ktcontrols::setTag(*openWithEntry, PathBarOpenWithTag);
    // Filled when it is about to show, because the applications to offer depend on the component
    // clicked by then.
    connect(openWith, &QMenu::aboutToShow, this, [this, openWith] { buildOpenWithMenu(openWith); });
    addEntry(tr("Show in File Manager"), PathBarRevealTag, &KTPathBarMenu::revealClickedComponent);
    // Tagged, so prepare can handle this separator by its tag in the same way as an entry.
    ktcontrols::setTag(*m_menu->addSeparator(), PathBarRevealInLibraryTag);
    addEntry(tr("Show in iPhoto"), PathBarRevealInIPhotoTag,
             &KTPathBarMenu::revealCommonItemInIPhoto);
    addEntry(tr("Show in Aperture"), PathBarRevealInApertureTag,
             &KTPathBarMenu::revealCommonItemInAperture);
    m_menu->addSeparator();
    // There is no click yet, so the title names no place; prepare puts the clicked component's
    // name in as the menu opens.
    addEntry(selectPhotosWithinTitle(std::nullopt), PathBarSelectWithinTag,
             &KTPathBarMenu::selectPhotosWithinClickedComponent);
    connect(m_menu, &QMenu::aboutToShow, this, &KTPathBarMenu::prepare);
    connect(m_menu, &QMenu::aboutToHide, this, &KTPathBarMenu::menuClosed);
}

// The bars may outlive this object, so each one still alive lets go of the menu before it is
// deleted.
KTPathBarMenu::~KTPathBarMenu() {
    for (const QPointer<KTPathControl> &control : m_controls) {
        if (control) control->setMenu(nullptr);
    }
    delete m_menu;
}

QAction *KTPathBarMenu::addEntry(const QString &title, int tag, void (KTPathBarMenu::*command)()) {
    QAction *action = m_menu->addAction(title);
    ktcontrols::setTag(*action, tag);
    connect(action, &QAction::triggered, this, command);
    return action;
}

void KTPathBarMenu::attach(KTPathControl *control) {
    if (!control) return;
    control->setMenu(m_menu);
    // Held by QPointer, so a bar destroyed first turns null here and is skipped by the loops.
    m_controls.append(control);
    // The control reports the clicked component before it pops the menu up, so the bar the
    // menu opens over is the one clicked last.
    connect(control, &KTPathControl::componentClicked, this,
            [this, control] { m_openedOver = control; });
}

KTPathControl *KTPathBarMenu::addPathControlToStrip(QWidget *strip, KTBrowserView *browser) {
    auto *control = new KTPathControl(strip);
    control->setMainController(m_mainController);
    // The layout installs itself on the strip, which must not have one already.
    auto *layout = new QHBoxLayout(strip);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(control);
    attach(control);
    if (browser) {
        // The handler is stored in this object and may outlive the browser, so it checks a guarded
        // pointer. Each call with a browser replaces the handler, so with several strips the last
        // browser given is the one selected in.
        QPointer<KTBrowserView> target = browser;
        setSelectWithinHandler([target](const ItemMatcher &matches) {
            if (target) ktbrowserphotos::selectItemsMatching(*target, matches);
        });
        // The browser is the connection's context, so Qt drops the connection when the browser is
        // destroyed and the plain pointer is not used after that.
        connect(this, &KTPathBarMenu::menuClosed, browser,
                [browser] { browser->setFocus(Qt::OtherFocusReason); });
    }
    return control;
}

KTPathControl *KTPathBarMenu::clickedPathControl() const {
    // A bar loses its click when its components are replaced. The loop below then looks for
    // another bar that still has one, so the answer can be a bar other than the one opened over.
    if (m_openedOver && m_openedOver->clickedPathComponent()) return m_openedOver;
    // Components set by hand (no click): the first bar that has one, in the order attached.
    for (const QPointer<KTPathControl> &control : m_controls) {
        if (control && control->clickedPathComponent()) return control;
    }
    return nullptr;
}

int KTPathBarMenu::displayType() const {
    return m_mainController
               ? int(m_mainController->userDefaults().integerForKey(kKTPathControlDisplayTypeKey))
               : 0;
}

std::optional<KTPathBarClick> KTPathBarMenu::clickedPathBar() const {
    KTPathControl *control = clickedPathControl();
    if (!control) return std::nullopt;
    // Dereferenced without a test because clickedPathControl returns just bars that have a clicked
    // component; clickedURL relies on the same rule.
    const KTPathComponent component = *control->clickedPathComponent();
    KTPathBarClick click;
    click.commonSource = control->commonMediaSource();
    click.displayType = displayType();
    click.componentTag = component.tag;
    // Stays empty for album and project folders, whose URL is empty; representedPath identifies
    // those instead.
    click.componentPath = component.url.isLocalFile() ? component.url.toLocalFile() : QString();
    click.representedPath = component.representedObject;
    // These values describe the bar's common item, not the clicked component. For a selection of
    // several photos that is the first of them.
    if (const std::shared_ptr<KTImage> &item = control->commonItem()) {
        click.itemFilePath = item->filePath();
        click.itemAlbumPath = item->libraryAlbumPath();
        click.itemProjectPath = item->libraryProjectPath();
        if (const auto library = item->parentLibrary()) click.libraryName = library->libraryName();
    }
    return click;
}

QUrl KTPathBarMenu::clickedURL() const {
    KTPathControl *control = clickedPathControl();
    return control ? control->clickedPathComponent()->url : QUrl();
}

// Searches the menu's own entries, not those inside the Open With submenu; null when the tag is
// not found.
QAction *KTPathBarMenu::actionWithTag(int tag) const {
    for (QAction *action : m_menu->actions()) {
        if (ktcontrols::tag(*action) == tag) return action;
    }
    return nullptr;
}

void KTPathBarMenu::prepare() {
    KTPathControl *control = clickedPathControl();
    const std::optional<KTPathBarClick> click = clickedPathBar();
    const bool hasURL = !clickedURL().isEmpty();
    // Without a click the tag is -1, which is no component's tag.
    const int componentTag = click ? click->componentTag : -1;
    const KTMediaSource source =
        control ? control->commonMediaSource() : KTMediaSource::NotDetermined;
    for (QAction *action : m_menu->actions()) {
        const int tag = ktcontrols::tag(*action);
        // Actions with tags outside the entries' range keep their visibility.
        if (tag < PathBarOpenTag || tag > PathBarSelectWithinTag) continue;
        action->setVisible(!isPathBarMenuItemHidden(tag, hasURL, componentTag, source));
    }
    if (QAction *selectWithin = actionWithTag(PathBarSelectWithinTag)) {
        selectWithin->setText(selectPhotosWithinTitle(
            click ? std::optional<QString>(pathBarLocationName(*click)) : std::nullopt));
        // Only a presentation with a list to select in offers it.
        if (!m_selectWithin) selectWithin->setVisible(false);
    }
}

void KTPathBarMenu::buildOpenWithMenu(QMenu *submenu) {
    // Emptied first, since the submenu is refilled at each opening; for a component that is no
    // local file it stays empty.
    submenu->clear();
    const QUrl url = clickedURL();
    if (!url.isLocalFile()) return;
    ktcontrols::buildOpenWithMenuForPaths(
        *submenu, {url.toLocalFile()}, this,
        [this](QAction *sender) { openClickedComponentWith(sender->data().toString()); });
}

void KTPathBarMenu::openClickedComponent() {
    const QUrl url = clickedURL();
    // The empty string means no particular application is asked for.
    if (!url.isEmpty() && m_mainController) m_mainController->openURLs({url}, QString());
}

void KTPathBarMenu::openClickedComponentWith(const QString &bundleIdentifier) {
    const QUrl url = clickedURL();
    if (!url.isEmpty() && !bundleIdentifier.isEmpty() && m_mainController)
        m_mainController->openURLs({url}, bundleIdentifier);
}

void KTPathBarMenu::revealClickedComponent() {
    const QUrl url = clickedURL();
    if (url.isLocalFile() && m_mainController) m_mainController->revealPaths({url.toLocalFile()});
}

void KTPathBarMenu::revealCommonItemInIPhoto() {
    KTPathControl *control = clickedPathControl();
    // Acts on the bar's common item whichever component was clicked, so it does nothing when the
    // bar has none.
    if (control && control->commonItem() && m_mainController)
        m_mainController->libraryManager().revealItemInIPhoto(*control->commonItem());
}

void KTPathBarMenu::revealCommonItemInAperture() {
    KTPathControl *control = clickedPathControl();
    if (control && control->commonItem() && m_mainController)
        m_mainController->libraryManager().revealItemInAperture(*control->commonItem());
}

void KTPathBarMenu::selectPhotosWithinClickedComponent() {
    KTPathControl *control = clickedPathControl();
    const std::optional<KTPathBarClick> click = clickedPathBar();
    if (!control || !click || !m_selectWithin) return;
    const KTPathBarSelection selection = pathBarSelection(*click);
    const std::shared_ptr<KTImage> &common = control->commonItem();
    std::shared_ptr<KTLibraryInterface> library = common ? common->parentLibrary() : nullptr;
    // The test captures its data by value and shares ownership of the library, so it stays usable
    // if the bar changes its items while the handler runs or keeps it. The library is null when
    // there is no common item or the item has no parent library.
    m_selectWithin([selection, library](const KTImage &candidate) {
        return isInPathBarSelection(selection, candidate, library.get());
    });
}
