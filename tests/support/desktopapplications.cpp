/*
 * Makes a temporary tree of desktop files, icons and MIME lists, then points the XDG variables of
 * this process at it. makeTree does all the work, writing the files first and setting the
 * environment last. installDesktopApplications runs it once and hands out the same root from then
 * on.
 */
#include "support/desktopapplications.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "support/testutils.h"

namespace {

// GIO drops an entry whose program it cannot find; "true" is found on PATH and exits at once, so
// these entries load and launching one does nothing. The icon may be a theme name or a file path,
// as both go under the same key; an empty one leaves the key out.
QByteArray desktopEntry(const QByteArray &name, const QByteArray &mimeTypes,
                        const QByteArray &icon = {}) {
    QByteArray text = "[Desktop Entry]\nType=Application\nName=" + name +
                      "\nExec=true %F\nMimeType=" + mimeTypes + "\n";
    if (!icon.isEmpty()) text += "Icon=" + icon + "\n";
    return text;
}

// QImage::save makes no folders, so the parent is made first.
bool writeIcon(const QString &path) {
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(QColor(200, 30, 30));
    return QDir().mkpath(QFileInfo(path).absolutePath()) && icon.save(path, "PNG");
}

QString makeTree() {
    // Static, so that the folder outlives this call; its destructor removes the tree when the
    // program ends.
    static QTemporaryDir root;
    const QString data = root.path() + QStringLiteral("/data");
    const QString applications = data + QStringLiteral("/applications/");
    const QString config = root.path() + QStringLiteral("/config");
    const QString editorIcon = root.path() + QStringLiteral("/editor.png");
    writeIcon(data + QStringLiteral("/icons/hicolor/32x32/apps/dh-viewer.png"));
    // An icon theme is searched only in the folders its index lists. Without this file the name
    // "dh-viewer" would not lead to the PNG under 32x32/apps.
    testutils::writeFile(data + QStringLiteral("/icons/hicolor/index.theme"),
                         "[Icon Theme]\nName=Hicolor\nDirectories=32x32/apps\n\n"
                         "[32x32/apps]\nSize=32\nType=Fixed\n");
    writeIcon(editorIcon);

    testutils::writeFile(applications + "dh-viewer.desktop",
                         desktopEntry("Viewer", "image/jpeg;image/png;", "dh-viewer"));
    testutils::writeFile(applications + "dh-editor.desktop",
                         desktopEntry("editor", "image/jpeg;image/png;", editorIcon.toUtf8()));
    testutils::writeFile(applications + "dh-zeta.desktop",
                         desktopEntry("Zeta Paint", "image/jpeg;image/png;"));
    testutils::writeFile(applications + "dh-alpha.desktop",
                         desktopEntry("Alpha JPEG", "image/jpeg;"));
    testutils::writeFile(applications + "dh-pngtool.desktop",
                         desktopEntry("PNG Tool", "image/png;"));
    testutils::writeFile(applications + "dh-gifview.desktop",
                         desktopEntry("GIF View", "image/gif;"));
    // The length is given because the text holds a zero byte, where a plain C string would end.
    // The text also lacks the "[Desktop Entry]" group that a desktop file must begin with.
    testutils::writeFile(applications + "dh-broken.desktop",
                         QByteArray("Name=Broken\nMimeType=image/jpeg;\n\xff\xfe\0garbage", 38));
    // The entry is well formed; only its program is absent, which is enough for GIO not to load
    // it.
    testutils::writeFile(applications + "dh-missing.desktop",
                         "[Desktop Entry]\nType=Application\nName=Missing\n"
                         "Exec=/nonexistent/dh-program %F\nMimeType=image/jpeg;image/tiff;\n");
    // GIO reads which types an application takes from the index that update-desktop-database
    // writes, not from the desktop files; the index names the two that cannot load as well.
    testutils::writeFile(applications + "mimeinfo.cache",
                         "[MIME Cache]\n"
                         "image/jpeg=dh-viewer.desktop;dh-editor.desktop;dh-zeta.desktop;"
                         "dh-alpha.desktop;dh-broken.desktop;dh-missing.desktop;\n"
                         "image/png=dh-viewer.desktop;dh-editor.desktop;dh-zeta.desktop;"
                         "dh-pngtool.desktop;\n"
                         "image/gif=dh-gifview.desktop;\n"
                         "image/tiff=dh-missing.desktop;\n");
    // For image/tiff the default is an application that cannot load, so a lookup finds a name here
    // but nothing to open the file with.
    testutils::writeFile(config + QStringLiteral("/mimeapps.list"),
                         "[Default Applications]\nimage/jpeg=dh-viewer.desktop\n"
                         "image/png=dh-pngtool.desktop\nimage/tiff=dh-missing.desktop\n");
    // Stays empty. XDG_CONFIG_DIRS has to name some folder, because an unset or empty variable
    // means /etc/xdg.
    QDir().mkpath(root.path() + QStringLiteral("/system-config"));
    // GIO matches MIME types through the shared MIME database, which Qt's own package brings;
    // it is the one part of the machine's data folders the tree lets through.
    QDir().mkpath(root.path() + QStringLiteral("/system-data"));
    QFile::link(QStringLiteral("/usr/share/mime"),
                root.path() + QStringLiteral("/system-data/mime"));

    // All four are needed: each one left unset falls back to a folder of the user or the machine,
    // such as ~/.local/share or /usr/share, and its applications would show up.
    qputenv("XDG_DATA_HOME", data.toLocal8Bit());
    qputenv("XDG_DATA_DIRS", (root.path() + QStringLiteral("/system-data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", (root.path() + QStringLiteral("/system-config")).toLocal8Bit());
    // Desktop-specific lists ("gnome-mimeapps.list") would be read too.
    qunsetenv("XDG_CURRENT_DESKTOP");
    // File icons need GIO's file layer; the plain local one loads no modules.
    qputenv("GIO_USE_VFS", "local");
    return root.path();
}

}  // namespace

namespace testutils {

QString installDesktopApplications() {
    // The static is initialised on the first call only, so later calls neither write files nor
    // touch the environment.
    static const QString root = makeTree();
    return root;
}

}  // namespace testutils
