/*
 * Fills a menu with the applications that can open a set of files. The two public functions differ
 * only in whether they ask by path or by URL; both get a default identifier and a list of others
 * and pass them to one builder. The builder looks each identifier up in the application directory
 * and turns what it finds into a name, a small icon and an entry that calls the caller's function.
 */
#include "controls/ktopenwithmenu.h"

#include <algorithm>

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>

#include "foundation/ktworkspaceapplications.h"
#include "platform/ktapplicationdirectory.h"

namespace {

constexpr int kIconSize = 16;

struct ApplicationEntry {
    QString bundleID;
    QString appName;
    QIcon appIcon;
};

// The application's icon from the icon theme (its desktop file names it, or gives a file),
// reduced to a menu's small size; a null icon when the theme has none.
QIcon smallIcon(const KTApplicationInfo &app) {
    QIcon icon;
    // The first name the theme has an icon for wins; the path is tried only when none did.
    for (const QString &name : app.iconNames) {
        icon = QIcon::fromTheme(name);
        if (!icon.isNull()) break;
    }
    if (icon.isNull() && !app.iconPath.isEmpty()) icon = QIcon(app.iconPath);
    if (icon.isNull()) return {};
    // At a device pixel ratio of 2 this asks for 32 by 32 pixels, so the icon stays sharp at 16
    // points.
    const QPixmap pixmap =
        icon.pixmap(QSize(kIconSize, kIconSize), qGuiApp ? qGuiApp->devicePixelRatio() : 1.0);
    if (pixmap.isNull()) return {};
    return QIcon(pixmap);
}

ApplicationEntry entryFor(const KTApplicationInfo &app) {
    return {app.identifier, app.displayName, smallIcon(app)};
}

void addEntry(QMenu &menu, const ApplicationEntry &entry, QObject *target,
              const ktcontrols::KTOpenWithAction &action) {
    QAction *item = menu.addAction(entry.appIcon, entry.appName);
    item->setData(entry.bundleID);
    // The receiver is also the connection's context, so nothing is called once it is gone. The
    // lambda holds its own copy of the action, which may therefore outlive the caller's.
    QObject::connect(item, &QAction::triggered, target ? target : &menu, [item, action] {
        if (action) action(item);
    });
}

void buildMenu(QMenu &menu, const QString &defaultID, const QStringList &otherIDs, QObject *target,
               const ktcontrols::KTOpenWithAction &action) {
    menu.clear();
    const auto directory = ktplatform::applicationDirectory();
    if (!defaultID.isEmpty()) {
        if (const auto app = directory->applicationWithIdentifier(defaultID)) {
            addEntry(menu, entryFor(*app), target, action);
            if (!otherIDs.isEmpty()) menu.addSeparator();
        }
    }
    QList<ApplicationEntry> others;
    for (const QString &id : otherIDs) {
        // An identifier the directory does not know is left out.
        if (const auto app = directory->applicationWithIdentifier(id))
            others.append(entryFor(*app));
    }
    // An empty name sorts before every other one, as a missing one would.
    std::stable_sort(others.begin(), others.end(),
                     [](const ApplicationEntry &a, const ApplicationEntry &b) {
                         // Upper case sorts before lower case, so "Zed" comes before "gimp"; equal
                         // names keep the order of otherIDs.
                         return a.appName.compare(b.appName, Qt::CaseSensitive) < 0;
                     });
    for (const ApplicationEntry &entry : others) addEntry(menu, entry, target, action);
    if (menu.isEmpty()) {
        QAction *none = menu.addAction(QCoreApplication::translate("KTOpenWithMenu", "<NONE>"));
        none->setEnabled(false);
    }
}

}  // namespace

namespace ktcontrols {

void buildOpenWithMenuForPaths(QMenu &menu, const QStringList &paths, QObject *target,
                               const KTOpenWithAction &action) {
    QStringList others;
    const QString defaultID = ktfoundation::applicationBundleIDForPaths(paths, &others);
    buildMenu(menu, defaultID, others, target, action);
}

void buildOpenWithMenuForURLs(QMenu &menu, const QList<QUrl> &urls, QObject *target,
                              const KTOpenWithAction &action) {
    QStringList others;
    const QString defaultID = ktfoundation::applicationBundleIDForURLs(urls, &others);
    buildMenu(menu, defaultID, others, target, action);
}

}  // namespace ktcontrols
