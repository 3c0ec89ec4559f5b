/*
 * Stages one catalog fault in a temporary folder, opens the catalog as a launch would, and returns
 * the message box that comes up. Some faults are laid in the files before KTLibraryManager opens
 * them, the others in the settings or by reporting a failed save. All that the box depends on
 * lives in one shared Launch, held by the deleter of the returned pointer. The caller needs a
 * running QApplication.
 */
#include "screenshots_catalogwarnings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantList>

#include "app/ktcatalogwarning.h"
#include "controls/ktsettingskeys.h"
#include "foundation/ktsqldatabaselibrary.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktlibrarymanager.h"
#include "platform/ktuserdefaults.h"

namespace {

// A catalog that holds 3 photos of a folder that was renamed away after the save.
void saveCatalogOfAFolderRenamedAway(const QString &catalogPath, const QString &folderPath) {
    // Only the folder is made on disk; the photos exist just as entries in the catalog.
    QDir().mkpath(folderPath);
    KTLibraryManager manager(QUrl::fromLocalFile(catalogPath));
    manager.prepareToUse();
    manager.readDataFromDatabase();
    auto folder = manager.createFolderWithURL(QUrl::fromLocalFile(folderPath));
    manager.addFolders({folder});
    KTImageList files;
    for (const char *name : {"IMG_0041.JPG", "IMG_0042.JPG", "IMG_0043.JPG"}) {
        auto file = manager.createFileWithURL(
            QUrl::fromLocalFile(folderPath + QLatin1Char('/') + QLatin1String(name)));
        // Each file is entered twice, in its folder here and in the manager's own list below.
        folder->addFile(file);
        files.append(file);
    }
    manager.addFiles(files);
    // Must come before the rename, so that the catalog is finished while it still names the old
    // path.
    manager.prepareToTerminate();
    QDir().rename(folderPath, folderPath + QStringLiteral(" (old)"));
}

}  // namespace

std::shared_ptr<QWidget> catalogWarningSheet(CatalogFault fault) {
    // Members are destroyed from the last to the first: the warning goes before the settings and
    // the manager it was given, and the temporary folder goes last.
    struct Launch {
        QTemporaryDir folder;
        std::unique_ptr<KTLibraryManager> manager;
        std::unique_ptr<KTUserDefaults> defaults;
        std::unique_ptr<KTCatalogWarning> warning;
    };
    auto launch = std::make_shared<Launch>();
    QString catalogPath = launch->folder.filePath(QStringLiteral("Library.dhlib"));
    if (fault == CatalogFault::MovedAside) {
        QFile catalog(catalogPath);
        // 4096 times 'x' lacks the header that a SQLite file begins with. The QFile closes at the
        // end of this branch, before the manager opens the path.
        if (catalog.open(QIODevice::WriteOnly)) catalog.write(QByteArray(4096, 'x'));
    } else if (fault == CatalogFault::Unplaced) {
        saveCatalogOfAFolderRenamedAway(
            catalogPath, launch->folder.filePath(QStringLiteral("Pictures/Trip to the coast")));
    } else if (fault == CatalogFault::NotKept) {
        QFile blocker(launch->folder.filePath(QStringLiteral("Blocked")));
        (void)blocker.open(QIODevice::WriteOnly);
        // The parent of this path is a plain file, so no catalog can be created under it.
        catalogPath = blocker.fileName() + QStringLiteral("/Library.dhlib");
    }
    launch->manager = std::make_unique<KTLibraryManager>(QUrl::fromLocalFile(catalogPath));
    launch->manager->prepareToUse();
    launch->manager->readDataFromDatabase();
    // Without a window the warning comes up on its own, as it does while another sheet is up.
    launch->defaults =
        std::make_unique<KTUserDefaults>(launch->folder.filePath(QStringLiteral("settings.ini")));
    // Two saved photos that the launch unmarked and has not told of yet.
    if (fault == CatalogFault::Unmarked)
        launch->defaults->setObject(kKTUntoldUnmarkedPhotosKey, QVariantList{1, 2});
    launch->warning =
        std::make_unique<KTCatalogWarning>(*launch->manager, *launch->defaults, nullptr);
    // Comes after the settings are filled, since the untold photos have to be there when the
    // warning looks for them.
    launch->warning->catalogWasOpened();
    if (fault == CatalogFault::QuitsSaveBusy) {
        // What SQLite answers while another program holds the catalog (SQLITE_BUSY).
        const QString busy = QStringLiteral("database is locked");
        // 5 is the value of SQLITE_BUSY. The callback drops the choice, as the box is only shown.
        launch->warning->askAfterFailedSave(
            KTSQLDatabaseLibrary::errorWithCode(kKTSQLiteStepError, busy, {}, 5, busy),
            [](KTCatalogWarning::FailedSaveChoice) {});
    }
    // The warning does not hand out its box, so it is looked for among the visible top-level
    // windows.
    QMessageBox *box = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *shown = qobject_cast<QMessageBox *>(window); shown && shown->isVisible())
            box = shown;
    }
    if (!box) qFatal("the catalog warning did not come up");
    // The deleter leaves the widget itself alone. It ends the warning first, then the manager, and
    // the captured Launch goes with the last copy of the pointer.
    return std::shared_ptr<QWidget>(box, [launch](QWidget *) {
        launch->warning.reset();
        launch->manager->prepareToTerminate();
    });
}
