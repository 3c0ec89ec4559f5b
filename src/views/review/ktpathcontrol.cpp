/*
 * Turns a selection of images into the components of a path bar and tracks which one was clicked.
 * setItems chooses between a path on disk and a path inside a photo library, setURL or
 * setLibraryURL splits that path up, and setComponents hands the result to the cell, which does
 * the layout, drawing and hit testing. The clicked component is kept as an index into the current
 * components, so replacing them drops the click. Mouse and context menu events set that index
 * before they announce the click or open anything.
 */
#include "views/review/ktpathcontrol.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMenu>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "controls/ktsettingskeys.h"
#include "foundation/ktpathutils.h"
#include "foundation/ktuttype.h"
#include "items/ktimage.h"
#include "items/ktlibraryinterface.h"
#include "items/ktlibrarymanager.h"
#include "platform/ktuserdefaults.h"
#include "views/ktmaincontroller.h"

namespace {

constexpr int kBarHeight = 22;

// A null image gives a null icon, which setLibraryURL tests for to fall back to the desktop's
// icon.
QIcon iconFromImage(const QImage &image) {
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

QIcon fileIcon(const QString &path) {
    const QFileIconProvider provider;
    return provider.icon(QFileInfo(path));
}

// The icon of a file type by its type identifier, else by the file's name, else the generic
// document icon; the file itself is not read.
QIcon iconForFileType(const QString &fileType, const QString &fileName) {
    const QMimeDatabase mimeTypes;
    QMimeType mime;
    for (const QString &name : KTUTType::mimeTypesForIdentifier(fileType)) {
        mime = mimeTypes.mimeTypeForName(name);
        if (mime.isValid()) break;
    }
    // The default type is the one Qt gives to unknown data, so it counts as not found and the
    // name's extension is tried instead.
    if (!mime.isValid() || mime.isDefault())
        mime = mimeTypes.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    QIcon icon;
    // The type's own icon may be missing from the theme; its generic icon, such as the one for
    // images, is then used.
    if (mime.isValid() && !mime.isDefault())
        icon = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
    if (icon.isNull()) icon = QFileIconProvider().icon(QFileIconProvider::File);
    return icon;
}

// The slash-separated parts of a library's album or project path, empty parts dropped.
QStringList relativePathComponents(const QString &relativePath) {
    // For example "/Trips//2009/" gives "Trips" and "2009".
    return relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// The library's URL: its security-scoped URL, else the URL of its path.
QUrl libraryURL(const KTLibraryInterface &library) {
    const QUrl url = library.securityScopedURL();
    if (!url.isEmpty()) return url;
    return library.libraryPath().isEmpty() ? QUrl() : QUrl::fromLocalFile(library.libraryPath());
}

}  // namespace

KTPathControl::KTPathControl(QWidget *parent, KTUserDefaults *defaults)
    : QWidget(parent), m_defaults(defaults) {
    // The bar stretches sideways but keeps the height given by sizeHint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

// Looked up while library items are being set, so a changed setting reaches the bar at the next
// setItems.
int KTPathControl::displayType() const {
    const KTUserDefaults &defaults =
        m_defaults ? *m_defaults : KTUserDefaults::standardUserDefaults();
    return int(defaults.integerForKey(kKTPathControlDisplayTypeKey));
}

void KTPathControl::setItems(const KTImageList &items) {
    // Everything is reset before the checks, so each early return below leaves an empty bar and no
    // click from the previous items.
    clearPath();
    m_commonItem.reset();
    m_commonMediaSource = KTMediaSource::NotDetermined;
    if (items.isEmpty() || !items.first()) return;

    const std::shared_ptr<KTImage> &first = items.first();
    const KTMediaSource source = first->mediaSource();
    if (items.size() == 1) {
        m_commonItem = first;
        // A lone item of undetermined source remains the common item, although the bar has no
        // components and the common source stays undetermined.
        if (source == KTMediaSource::NotDetermined) return;
        bool shown = false;
        if (source == KTMediaSource::FileSystem) {
            shown = !first->filePath().isEmpty();
            if (shown) setFileItem(*first);
        } else {
            shown = setLibraryItem(*first);
        }
        // The item could not be placed, so it is dropped as the common item too.
        if (!shown) {
            clearPath();
            m_commonItem.reset();
            return;
        }
        m_commonMediaSource = source;
        return;
    }

    // One missing item or one from another source is enough to leave the bar empty: there is no
    // single path to show for a mixed selection.
    for (const std::shared_ptr<KTImage> &item : items)
        if (!item || item->mediaSource() != source) return;
    if (source == KTMediaSource::NotDetermined) return;
    const bool shown =
        source == KTMediaSource::FileSystem ? setFileItems(items) : setLibraryItems(items, source);
    if (!shown) {
        clearPath();
        return;
    }
    // The first item stands for the whole selection; commands that need an item, such as showing
    // it in its photo application, get this one.
    m_commonItem = first;
    m_commonMediaSource = source;
}

// Callers make sure the item has a file path.
void KTPathControl::setFileItem(const KTImage &item) {
    setURL(QUrl::fromLocalFile(item.filePath()));
}

bool KTPathControl::setFileItems(const KTImageList &items) {
    QStringList paths;
    for (const std::shared_ptr<KTImage> &item : items) {
        const QString path = item->filePath();
        // An item without a path rules out a common folder, so the whole selection fails.
        if (path.isEmpty()) return false;
        paths.append(path);
    }
    const std::optional<QString> common = ktfoundation::commonPathForPaths(paths);
    if (!common || common->isEmpty()) return false;
    setURL(QUrl::fromLocalFile(*common));
    return true;
}

// The display type decides the path: 2 is the file's path on disk, 1 the album, any other value
// the project. An item in no album falls back to its project under type 1. Returns false when
// there is nothing to build from, and setItems then empties the bar.
bool KTPathControl::setLibraryItem(const KTImage &item) {
    const int type = displayType();
    if (type == 2) {
        if (item.filePath().isEmpty()) return false;
        setFileItem(item);
        return true;
    }
    const std::shared_ptr<KTLibraryInterface> library = item.parentLibrary();
    if (!library) return false;
    const QString album = item.libraryAlbumPath();
    const bool isAlbum = type == 1 && !album.isEmpty();
    const QString filePath = item.filePath();
    // An item without a file passes an empty URL, and setLibraryURL then leaves out the item's
    // component.
    setLibraryURL(libraryURL(*library), isAlbum ? album : item.libraryProjectPath(),
                  filePath.isEmpty() ? QUrl() : QUrl::fromLocalFile(filePath), item.imageName(),
                  item.fileType(), item.mediaSource(), isAlbum);
    return true;
}

// Finds the deepest album or project that the items share, under the same display types as for one
// item. The items must belong to the same library object; otherwise there is no common place.
bool KTPathControl::setLibraryItems(const KTImageList &items, KTMediaSource source) {
    const int type = displayType();
    if (type == 2) return setFileItems(items);

    const std::shared_ptr<KTLibraryInterface> library = items.first()->parentLibrary();
    if (!library) return false;
    QStringList albums, projects;
    bool everyAlbum = true, everyProject = true;
    for (const std::shared_ptr<KTImage> &item : items) {
        if (item->parentLibrary() != library) return false;
        const QString album = item->libraryAlbumPath();
        const QString project = item->libraryProjectPath();
        everyAlbum = everyAlbum && !album.isEmpty();
        everyProject = everyProject && !project.isEmpty();
        albums.append(album);
        projects.append(project);
    }
    // One empty path means that item lies in no album or project, so nothing is common. With
    // albums "Trips/2009" and "", everyAlbum is false and the result is empty, without comparing
    // the paths.
    const auto commonOf = [](bool every, const QStringList &paths) {
        return every ? ktfoundation::commonPathForPaths(paths).value_or(QString()) : QString();
    };
    // A missing common album is no failure yet: the projects are tried next.
    if (type == 1) {
        const QString album = commonOf(everyAlbum, albums);
        if (!album.isEmpty()) {
            setLibraryURL(libraryURL(*library), album, {}, {}, {}, source, true);
            return true;
        }
    }
    const QString project = commonOf(everyProject, projects);
    if (project.isEmpty()) return false;
    // No file is passed, so the bar ends at the shared folder instead of naming one of the items.
    setLibraryURL(libraryURL(*library), project, {}, {}, {}, source, false);
    return true;
}

void KTPathControl::setURL(const QUrl &url) {
    // Cleared before the test, so a URL that is not a local file leaves the bar empty.
    clearPath();
    if (!url.isLocalFile()) return;
    // Cleaning removes doubled slashes, "." and ".." parts and a trailing slash, which would
    // otherwise disturb the components. m_url keeps the URL as it was given.
    const QString path = QDir::cleanPath(url.toLocalFile());
    if (path.isEmpty()) return;
    m_url = url;

    // Components are the texts between slashes: a name may hold any other character, a
    // backslash, '%' or '#' included, and stays as it is in the title and the URL.
    QList<KTPathComponent> components;
    QString prefix;
    if (path.startsWith(QLatin1Char('/'))) {
        prefix = QStringLiteral("/");
        components.append({QStringLiteral("/"),
                           fileIcon(prefix),
                           QUrl::fromLocalFile(prefix),
                           KTPathComponent::Folder,
                           {}});
    }
    // The prefix grows by one name each round, giving each component its own full path. "/a/b"
    // yields "/", "a" and "b" with the paths "/", "/a" and "/a/b"; the ending slash of the root is
    // not doubled. A relative path has no root component and starts with its first name. The last
    // component is tagged as a folder as well, even when it is the file.
    for (const QString &name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        prefix = prefix.isEmpty() || prefix.endsWith(QLatin1Char('/'))
                     ? prefix + name
                     : prefix + QLatin1Char('/') + name;
        components.append(
            {name, fileIcon(prefix), QUrl::fromLocalFile(prefix), KTPathComponent::Folder, {}});
    }
    setComponents(components);
}

// Builds the library, then the folders of relativePath, then the item. Each part is left out when
// its data is empty, and the bar's own URL stays empty, as clearPath leaves it.
void KTPathControl::setLibraryURL(const QUrl &libraryURL, const QString &relativePath,
                                  const QUrl &fileURL, const QString &fileName,
                                  const QString &fileType, KTMediaSource source, bool isAlbum) {
    clearPath();
    const qint64 libraryType = qint64(source);
    QList<KTPathComponent> components;

    const QString libraryPath =
        libraryURL.isLocalFile() ? libraryURL.toLocalFile() : libraryURL.path();
    // Drops the last extension: a library at "/Pictures/Family.library" is titled "Family".
    const QString libraryName = QFileInfo(libraryPath).completeBaseName();
    if (!libraryName.isEmpty()) {
        // On Linux a library is a plain folder or file, whose desktop icon tells nothing; the
        // library's own picture says what it is.
        QIcon icon = iconFromImage(KTLibraryManager::libraryImageForType(libraryType, false));
        if (icon.isNull()) icon = fileIcon(libraryPath);
        components.append({libraryName, icon, libraryURL, KTPathComponent::Library, {}});
    }

    const QStringList folders = relativePathComponents(relativePath);
    const QIcon folderIcon =
        iconFromImage(KTLibraryManager::folderImageForType(libraryType, false));
    const QIcon lastIcon =
        iconFromImage(isAlbum ? KTLibraryManager::albumImageForType(libraryType, false)
                              : KTLibraryManager::projectImageForType(libraryType, false));
    const int tag = isAlbum ? KTPathComponent::Album : KTPathComponent::Project;
    QString represented;
    // Each folder carries the path down to itself: "Trips/2009" gives "Trips" with "Trips" and
    // "2009" with "Trips/2009". The last one gets the album or project icon, those above it the
    // folder icon. Their URLs are empty, so opening them does nothing.
    for (qsizetype index = 0; index < folders.size(); ++index) {
        represented = represented.isEmpty() ? folders[index]
                                            : represented + QLatin1Char('/') + folders[index];
        const bool last = index + 1 == folders.size();
        components.append({folders[index], last ? lastIcon : folderIcon, QUrl(), tag, represented});
    }

    if (!fileURL.isEmpty() && !fileName.isEmpty())
        components.append({fileName,
                           iconForFileType(fileType, fileURL.toLocalFile()),
                           fileURL,
                           KTPathComponent::Item,
                           {}});
    setComponents(components);
}

void KTPathControl::clearPath() {
    m_url = QUrl();
    setComponents({});
}

// Each change of the components passes through here. The clicked index refers to the old list and
// could point at an unrelated component in the new one, so it is reset; updateGeometry is needed
// because sizeHint depends on the titles.
void KTPathControl::setComponents(const QList<KTPathComponent> &components) {
    m_cell.setPathComponents(components);
    m_clickedIndex = -1;
    updateGeometry();
    update();
}

// Returns a copy, so the caller's component stays valid when the bar's components are replaced.
std::optional<KTPathComponent> KTPathControl::clickedPathComponent() const {
    const QList<KTPathComponent> &components = m_cell.pathComponents();
    if (m_clickedIndex < 0 || m_clickedIndex >= components.size()) return std::nullopt;
    return components[m_clickedIndex];
}

void KTPathControl::setWhiteStyle(bool whiteStyle) {
    m_cell.setWhiteStyle(whiteStyle);
    update();
}

// An earlier click is forgotten as well, or the menu's commands could still act on it after clicks
// are turned off.
void KTPathControl::setSelectable(bool selectable) {
    m_cell.setSelectable(selectable);
    if (!selectable) m_clickedIndex = -1;
}

int KTPathControl::componentIndexAt(const QPoint &position) const {
    return m_cell.componentIndexAt(position, rect(), font());
}

QList<QRect> KTPathControl::componentRects() const { return m_cell.componentRects(rect(), font()); }

QMenu *KTPathControl::menu() const { return m_menu; }

void KTPathControl::setMenu(QMenu *menu) { m_menu = menu; }

// The index is set before the signal because listeners read the clicked component from this
// control, and the signal comes before the menu is returned so that the menu knows its bar when it
// opens. Off the components the result is null and the earlier click is kept.
QMenu *KTPathControl::menuForPosition(const QPoint &position) {
    const int index = componentIndexAt(position);
    if (index < 0) return nullptr;
    m_clickedIndex = index;
    Q_EMIT componentClicked();
    return m_menu;
}

// Does nothing for album and project folders, which have no URL. The signal is sent even without a
// main controller, so an owner can do the opening itself.
void KTPathControl::pathControlOpenWithFinder() {
    const std::optional<KTPathComponent> component = clickedPathComponent();
    if (!component || component->url.isEmpty()) return;
    if (m_mainController) m_mainController->openURLs({component->url}, QString());
    Q_EMIT componentOpenRequested(component->url);
}

QSize KTPathControl::sizeHint() const {
    int width = 0;
    // Measured in a bar 1048576 pixels wide, far more than titles normally need, so they get their
    // full width.
    const QList<QRect> rects = m_cell.componentRects(QRect(0, 0, 1 << 20, kBarHeight), font());
    // QRect::right is the last pixel inside the rectangle, hence the added 1: a lone component 22
    // pixels wide starting at 0 has right 21, and the width is 22.
    if (!rects.isEmpty()) width = rects.last().right() + 1;
    return QSize(width, kBarHeight);
}

// No minimum width, so long titles do not keep a window from narrowing; the cell elides them
// instead.
QSize KTPathControl::minimumSizeHint() const { return QSize(0, kBarHeight); }

void KTPathControl::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    m_cell.paint(painter, rect(), font(), palette());
}

void KTPathControl::mousePressEvent(QMouseEvent *event) {
    // Other buttons leave the clicked component alone; a right click is dealt with in
    // contextMenuEvent.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press beside the components stores -1, which clears the previous click without a signal.
    m_clickedIndex = componentIndexAt(event->position().toPoint());
    if (m_clickedIndex >= 0) Q_EMIT componentClicked();
}

void KTPathControl::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    // Taken again from this event's position; when it is -1, the call below finds no component and
    // returns.
    m_clickedIndex = componentIndexAt(event->position().toPoint());
    pathControlOpenWithFinder();
}

void KTPathControl::contextMenuEvent(QContextMenuEvent *event) {
    QMenu *menu = menuForPosition(event->pos());
    // Accepted even when there is no menu to show, so the event does not travel on to a parent
    // widget and open its menu there.
    event->accept();
    // Blocks until the menu closes.
    if (menu) menu->exec(event->globalPos());
}
