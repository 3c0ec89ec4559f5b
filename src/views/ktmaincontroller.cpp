/*
 * Gives the main controller its shared managers and the work that its views have in common:
 * counting up trashed items, following marks, and showing or opening files in other programs. The
 * reveal functions meet in revealOnDesktop and differ in the failure callback they pass, which
 * turns the folders that could not be shown into a message. Opening goes either to the desktop's
 * default handler or to one named application through GIO. Empty lists and empty paths end these
 * reveal and open requests before anything is launched.
 */
#include "views/ktmaincontroller.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QWidget>

#include "controls/ktalert.h"
#include "engine/ktautolockmanager.h"
#include "fileops/ktfilemanager.h"
#include "items/ktimage.h"
#include "items/ktlibrarymanager.h"
#include "platform/ktalertpresenter.h"
#include "platform/ktapplicationdirectory.h"
#include "platform/kterror.h"
#include "platform/ktfilemanagerreveal.h"
#include "platform/ktlogging.h"
#include "platform/ktsessionbus.h"

KTLibraryManager &KTMainController::libraryManager() const {
    return KTLibraryManager::defaultManager();
}

KTFileManager &KTMainController::fileManager() const { return KTFileManager::defaultManager(); }

KTAutoLockManager &KTMainController::autoLockManager() const {
    return KTAutoLockManager::defaultManager();
}

KTTrashOutcome KTMainController::noteItemsWereTrashed(const KTImageList &items,
                                                      const KTImageList &deleted) {
    KTTrashOutcome outcome;
    QSet<const KTImage *> deletedSet;
    // Matches by object identity, so both lists must hold the same KTImage objects; another object
    // for the same file would be counted as not deleted. The raw pointers stay valid because the
    // list keeps its items alive during the call.
    for (const auto &item : deleted) deletedSet.insert(item.get());
    for (const auto &item : items) {
        if (!item) continue;
        // An item of unknown size adds nothing to the total but is still counted as freed.
        outcome.freedSize += item->fileSize().value_or(0);
        ++outcome.freedCount;
        switch (item->mediaSource()) {
            case KTMediaSource::IPhoto:
                ++outcome.iPhotoCount;
                break;
            case KTMediaSource::Aperture:
                ++outcome.apertureCount;
                break;
            case KTMediaSource::Lightroom:
                ++outcome.lightroomCount;
                break;
            default:
                // Reached by file-system items and those of undetermined source. Only these are
                // split into deleted and other files; library items count by library even when
                // they are in the deleted list.
                ++(deletedSet.contains(item.get()) ? outcome.deletedFileCount : outcome.fileCount);
                break;
        }
    }
    return outcome;
}

void KTMainController::followMarksOf(KTItemContainer &container) {
    // The observer keeps a reference to the container and a pointer to this controller, so both
    // have to live for as long as it can be called. Unmarked items are handled before newly marked
    // ones, so forgetting everything cannot wipe out marks from the same change.
    container.setMarkObserver(
        [this, &container](const KTImageList &marked, const KTImageList &left) {
            // Auto Mark unmarks everything first: forgotten at once, not photo by photo.
            if (container.numberOfMarkedItems() == 0)
                m_markedGroups.forgetAll();
            else
                m_markedGroups.noteUnmarked(left);
            if (!marked.isEmpty()) m_markedGroups.noteMarked(marked, compareResults().get());
        });
}

void KTMainController::revealPaths(const QStringList &paths) {
    if (!paths.isEmpty()) revealOnDesktop(paths, &presentRevealFailure);
}

void KTMainController::revealExportedFile(const QString &path) {
    if (path.isEmpty()) return;
    // The export itself went well: an alert in red after it would read as its failure, so a
    // plain one says where the file is, for the user to open it by hand.
    QPointer<QWidget> host(window());
    revealOnDesktop({path}, [host, path](const QStringList &folderPaths) {
        qCInfo(lcUi).noquote() << "No file manager could show the exported file; its folder is"
                               << folderPaths.join(QStringLiteral(", "));
        auto *alert = new KTAlert();
        alert->setAlertStyle(KTAlertStyle::Informational);
        alert->setMessageText(
            QCoreApplication::translate("KTMainController", "The file was exported."));
        alert->setInformativeText(
            QCoreApplication::translate("KTMainController",
                                        "No file manager could show it. The file is %1")
                .arg(path));
        // Nothing else owns the alert, so it deletes itself once the sheet ends. Using deleteLater
        // lets the callback return before the object goes away.
        alert->beginSheetModalForWindow(host, [alert](int) { alert->deleteLater(); });
    });
}

void KTMainController::revealOnDesktop(const QStringList &paths,
                                       std::function<void(const QStringList &)> failed) {
    ktplatform::revealItems(paths, *KTSessionBus::session(), {}, std::move(failed));
}

void KTMainController::presentRevealFailure(const QStringList &folderPaths) {
    // With no file manager installed the command would do nothing at all: the user gets the
    // folders instead, to open by hand, as the help commands give their addresses.
    const QString folders = folderPaths.join(QStringLiteral(", "));
    ktplatform::alertPresenter()->presentError(KTError::withDescription(
        kKTOSStatusErrorDomain, kKTApplicationNotFoundError,
        QCoreApplication::translate("KTMainController", "No file manager could show the items."),
        folderPaths.size() == 1
            ? QCoreApplication::translate("KTMainController", "The folder is %1").arg(folders)
            : QCoreApplication::translate("KTMainController", "The folders are %1").arg(folders)));
}

void KTMainController::openURLs(const QList<QUrl> &urls, const QString &bundleIdentifier) {
    if (urls.isEmpty()) return;
    if (bundleIdentifier.isEmpty()) {
        // Without an identifier each URL goes separately to its default handler, so a list of
        // mixed types may open several applications.
        for (const QUrl &url : urls) QDesktopServices::openUrl(url);
        return;
    }
    const auto application =
        ktplatform::applicationDirectory()->applicationWithIdentifier(bundleIdentifier);
    if (!application || application->path.isEmpty()) {
        qCWarning(lcUi) << "No application" << bundleIdentifier << "to open the files with";
        return;
    }
    // GIO's launcher reads the desktop file's Exec line and passes the files as arguments: no
    // shell ever sees a file name.
    QStringList arguments{QStringLiteral("launch"), application->path};
    // All URLs go into a single launch. Local files are passed as plain paths, anything else in
    // its URL form.
    for (const QUrl &url : urls)
        arguments.append(url.isLocalFile() ? url.toLocalFile() : url.toString());
    // Success means only that gio was started; whether the application then opened the files is
    // not known here.
    if (!QProcess::startDetached(QStringLiteral("gio"), arguments))
        qCWarning(lcUi) << "Could not start" << bundleIdentifier;
}
