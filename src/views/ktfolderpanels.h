#pragma once

#include <functional>

#include <QString>
#include <QUrl>

class KTUserDefaults;
class QObject;
class QWidget;

// The panels that ask where to put something: the folder panel of the move and copy commands,
// and the save panel of the property-list exports. Each opens in the folder last chosen in a
// panel of its kind (kept in the settings, so it holds across runs), else in its own default,
// never in the program's working folder; an export may instead always open in its own folder.
//
// Threads: GUI thread only.
namespace ktviews {

// The folder a panel opens in: the folder stored under `key` when it still exists, else
// `fallback` when it exists, else the user's Pictures folder when it exists, else the home
// folder.
QString panelStartFolder(const KTUserDefaults &defaults, const QString &key,
                         const QString &fallback = QString());

// Shows the folder panel of a move (`move`) or a copy, window-modal on `window`, and calls
// `done` with the folder the user chose; nothing when the user cancels or `context` has gone. The
// chosen folder is stored under kKTLastDestinationFolderKey.
void chooseDestinationFolder(const QObject *context, QWidget *window, bool move,
                             KTUserDefaults &defaults,
                             std::function<void(const QUrl &folderURL)> done);

// Where an export's save panel opens: the folder of the last export, or the folder the export
// names (for an export whose place is fixed, as the Photo List's on the Desktop).
enum class ExportPanelStart { LastExportFolder, GivenFolder };

// Shows the save panel of an export, window-modal on `window`, suggesting `fileName`, and calls
// `done` with the file the user confirmed; nothing when the user cancels or `context` has gone. The
// panel opens in the folder of the last export, else in `fallback` (see panelStartFolder()); with
// ExportPanelStart::GivenFolder it opens in `fallback` whenever that exists. The folder of the
// chosen file is stored under kKTLastExportFolderKey.
void chooseExportFile(const QObject *context, QWidget *window, const QString &fileName,
                      const QString &fallback, KTUserDefaults &defaults,
                      std::function<void(const QUrl &fileURL)> done,
                      ExportPanelStart start = ExportPanelStart::LastExportFolder);

}  // namespace ktviews
