#pragma once

#include <functional>

#include <QDBusMessage>
#include <QStringList>

#include "platform/ktsessionbus.h"

// Showing files in the desktop's file manager, through its org.freedesktop.FileManager1
// service: selected in their folders (ShowItems), or in its properties window
// (ShowItemProperties). Where no file manager offers the service, revealing opens the items'
// folders instead, and properties are not shown. GUI thread (the answer comes through its event
// loop).

namespace ktplatform {

// Opens a folder in whatever the desktop opens folders with.
using KTFolderOpener = std::function<void(const QString &folderPath)>;

// The ShowItems and ShowItemProperties calls for absolute `paths`.
QDBusMessage showItemsMessage(const QStringList &paths);
QDBusMessage showItemPropertiesMessage(const QStringList &paths);

// Selects the items at `paths` in the file manager; when it does not answer, opens each of
// their folders once through `openFolder` (by default xdg-open, started with an argument list).
void revealItems(const QStringList &paths, KTSessionBus &bus = *KTSessionBus::session(),
                 KTFolderOpener openFolder = {});
// Shows the file manager's properties of the items at `paths`; nothing when it does not answer.
void showItemProperties(const QStringList &paths, KTSessionBus &bus = *KTSessionBus::session());

}  // namespace ktplatform
