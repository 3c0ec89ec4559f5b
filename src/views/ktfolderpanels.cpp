/*
 * Asks the user for a destination folder or an export file and remembers the folder for next time.
 * Both choosers configure a QFileDialog, take its start folder from the settings by way of
 * panelStartFolder(), and hand it to openPanel(), which returns before the user has answered. The
 * answer arrives later through the dialog's finished signal: the folder is stored first, then the
 * caller's `done` runs. `defaults` is captured by reference, so it must outlive the open panel.
 */
#include "views/ktfolderpanels.h"

#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include "controls/ktsettingskeys.h"
#include "platform/ktuserdefaults.h"

namespace {

QString trPanels(const char *text) { return QCoreApplication::translate("KTFolderPanels", text); }

bool isFolder(const QString &path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

// Opens `panel` window-modal and hands the first chosen URL, when there is one, to `done`,
// unless `context` has gone by then.
void openPanel(QFileDialog *panel, const QObject *context,
               std::function<void(const QUrl &url)> done) {
    panel->setWindowModality(Qt::WindowModal);
    QObject::connect(panel, &QFileDialog::finished, context,
                     [panel, done = std::move(done)](int result) {
                         // Deferred deletion, because the panel is still emitting finished here;
                         // it stays valid for the selectedUrls() call below.
                         panel->deleteLater();
                         if (result != QDialog::Accepted) return;
                         const QList<QUrl> urls = panel->selectedUrls();
                         if (!urls.isEmpty() && !urls.first().isEmpty()) done(urls.first());
                     });
    panel->open();
}

}  // namespace

namespace ktviews {

QString panelStartFolder(const KTUserDefaults &defaults, const QString &key,
                         const QString &fallback) {
    // The stored folder may have been deleted or renamed since the last run, so each candidate is
    // checked on disk at every call.
    for (const QString &candidate :
         {defaults.stringForKey(key), fallback,
          QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)}) {
        if (isFolder(candidate)) return candidate;
    }
    return QDir::homePath();
}

void chooseDestinationFolder(const QObject *context, QWidget *window, bool move,
                             KTUserDefaults &defaults,
                             std::function<void(const QUrl &folderURL)> done) {
    auto *panel = new QFileDialog(window);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly, true);
    panel->setWindowTitle(move ? trPanels("Choose a folder where the photos will be moved to.")
                               : trPanels("Choose a folder where the photos will be copied to."));
    panel->setLabelText(QFileDialog::Accept, trPanels("Choose"));
    panel->setDirectory(panelStartFolder(defaults, kKTLastDestinationFolderKey));
    openPanel(panel, context, [&defaults, done = std::move(done)](const QUrl &url) {
        // A URL that is not a local file still reaches `done` but leaves the stored folder alone,
        // since panelStartFolder() can only test local paths.
        if (url.isLocalFile()) defaults.setString(kKTLastDestinationFolderKey, url.toLocalFile());
        done(url);
    });
}

void chooseExportFile(const QObject *context, QWidget *window, const QString &fileName,
                      const QString &fallback, KTUserDefaults &defaults,
                      std::function<void(const QUrl &fileURL)> done, ExportPanelStart start) {
    auto *panel = new QFileDialog(window);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setNameFilter(trPanels("Property lists (*.plist)"));
    // A name typed without an extension gets this one: "list" comes back as "list.plist".
    panel->setDefaultSuffix(QStringLiteral("plist"));
    // A given folder that does not exist falls through to the usual search, starting with the last
    // export's folder.
    panel->setDirectory(start == ExportPanelStart::GivenFolder && isFolder(fallback)
                            ? fallback
                            : panelStartFolder(defaults, kKTLastExportFolderKey, fallback));
    panel->selectFile(fileName);
    panel->setLabelText(QFileDialog::Accept, trPanels("Export"));
    openPanel(panel, context, [&defaults, done = std::move(done)](const QUrl &url) {
        // Stores the folder, not the file: /data/out/list.plist leaves /data/out.
        if (url.isLocalFile())
            defaults.setString(kKTLastExportFolderKey, QFileInfo(url.toLocalFile()).absolutePath());
        done(url);
    });
}

}  // namespace ktviews
