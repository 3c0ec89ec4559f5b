/*
 * Asks the desktop's file manager over D-Bus to show items or their properties. When the request
 * to show items fails, the folders holding them are opened one by one instead, and those that
 * would not open are reported to the caller. A failed request for properties is only logged.
 */
#include "platform/ktfilemanagerreveal.h"

#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include "platform/ktlogging.h"

namespace {

QDBusMessage fileManagerCall(const QString &method, const QStringList &paths) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                       QStringLiteral("org.freedesktop.FileManager1"), method);
    QStringList uris;
    uris.reserve(paths.size());
    for (const QString &path : paths)
        uris.append(QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded()));
    call << uris << QString();  // no startup notification id
    return call;
}

// True means only that xdg-open was started; whether it then opened the folder is not known here.
bool openWithDesktop(const QString &folderPath) {
    // An argument list, never a shell line: the path may hold any character.
    if (QProcess::startDetached(QStringLiteral("xdg-open"), {folderPath})) return true;
    qCInfo(lcPlatform) << "Could not open the folder" << folderPath;
    return false;
}

}  // namespace

namespace ktplatform {

QDBusMessage showItemsMessage(const QStringList &paths) {
    return fileManagerCall(QStringLiteral("ShowItems"), paths);
}

QDBusMessage showItemPropertiesMessage(const QStringList &paths) {
    return fileManagerCall(QStringLiteral("ShowItemProperties"), paths);
}

void revealItems(const QStringList &paths, KTSessionBus &bus, KTFolderOpener openFolder,
                 KTRevealFailure failed) {
    if (paths.isEmpty()) return;
    if (!openFolder) openFolder = openWithDesktop;
    // The callback owns copies of all it needs, so it does not depend on the caller's arguments
    // still existing when the answer arrives.
    bus.call(showItemsMessage(paths), [paths, openFolder = std::move(openFolder),
                                       failed = std::move(failed)](const QDBusMessage &answer) {
        if (answer.type() != QDBusMessage::ErrorMessage) return;
        qCInfo(lcPlatform) << "No file manager shows the items:" << answer.errorMessage();
        QStringList folders;
        for (const QString &path : paths) {
            // Worked out from the path's text, so an item that no longer exists still has a
            // folder. The paths /a/x, /a/y and /b/z give /a and /b, each opened once.
            const QString folder = QFileInfo(path).absolutePath();
            if (!folders.contains(folder)) folders.append(folder);
        }
        QStringList unopened;
        for (const QString &folder : std::as_const(folders))
            if (!openFolder(folder)) unopened.append(folder);
        // Called at most once, with all the refused folders together; a caller may pass an empty
        // function.
        if (!unopened.isEmpty() && failed) failed(unopened);
    });
}

void showItemProperties(const QStringList &paths, KTSessionBus &bus) {
    if (paths.isEmpty()) return;
    bus.call(showItemPropertiesMessage(paths), [](const QDBusMessage &answer) {
        if (answer.type() == QDBusMessage::ErrorMessage)
            qCInfo(lcPlatform) << "No file manager shows properties:" << answer.errorMessage();
    });
}

}  // namespace ktplatform
