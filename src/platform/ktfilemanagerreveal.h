#pragma once

#include <functional>

#include <QDBusMessage>
#include <QStringList>

#include "platform/ktsessionbus.h"

// Showing files in the desktop's file manager, through its org.freedesktop.FileManager1
// service: selected in their folders (ShowItems), or in its properties window
// (ShowItemProperties). Where no file manager offers the service, revealing opens the items'
// folders instead, and properties are not shown. Where neither works, the caller is told, so that
// it can say so: without it the user's command would do nothing visible. GUI thread (the answer
// comes through its event loop).

namespace ktplatform {

// Opens a folder in whatever the desktop opens folders with; false when nothing could be
// started for it.
using KTFolderOpener = std::function<bool(const QString &folderPath)>;
// Hears of the folders of revealed items that nothing could show.
using KTRevealFailure = std::function<void(const QStringList &folderPaths)>;

// The ShowItems and ShowItemProperties calls for absolute `paths`.
QDBusMessage showItemsMessage(const QStringList &paths);
QDBusMessage showItemPropertiesMessage(const QStringList &paths);

// Selects the items at `paths` in the file manager; when it does not answer, opens each of
// their folders once through `openFolder` (by default xdg-open, started with an argument list),
// and calls `failed` once with the folders that could not be opened, if any.
void revealItems(const QStringList &paths, KTSessionBus &bus = *KTSessionBus::session(),
                 KTFolderOpener openFolder = {}, KTRevealFailure failed = {});
// Shows the file manager's properties of the items at `paths`; nothing when it does not answer.
void showItemProperties(const QStringList &paths, KTSessionBus &bus = *KTSessionBus::session());

}  // namespace ktplatform
