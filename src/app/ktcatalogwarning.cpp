#include "app/ktcatalogwarning.h"

#include <QDir>
#include <QFileInfo>

#include "controls/ktalert.h"
#include "foundation/ktsqldatabaselibrary.h"
#include "items/ktlibrarymanager.h"
#include "platform/ktdispatch.h"
#include "platform/kterror.h"
#include "platform/ktnotificationcenter.h"

KTCatalogWarning::KTCatalogWarning(KTLibraryManager &libraryManager, QWidget *window,
                                   QObject *parent)
    : QObject(parent), m_libraryManager(libraryManager), m_window(window) {
    KTNotificationCenter &center = KTNotificationCenter::defaultCenter();
    QPointer<KTCatalogWarning> self(this);
    m_writeFailureObserver = KTObserverRegistration(
        center,
        center.addObserver(kKTLibraryManagerDidFailToWriteCatalog, &m_libraryManager,
                           [self](const KTNotification &notification) {
                               const KTError error =
                                   notification.value(kKTLibraryManagerErrorKey).value<KTError>();
                               // Posted on the catalog's write thread.
                               ktplatform::dispatchMain([self, error] {
                                   if (self) self->warnNotWritten(error);
                               });
                           }));
}

void KTCatalogWarning::catalogWasOpened() {
    const KTCatalogOpening opening = m_libraryManager.catalogOpening();
    if (!opening.movedAsidePath.isEmpty())
        warnMovedAside(opening.movedAsidePath, opening.damagedWhenRead);
    if (!opening.writable) warnNotKept(opening.error);
}

void KTCatalogWarning::warnMovedAside(const QString &movedAsidePath, bool damagedWhenRead) {
    if (m_warnedMovedAside || m_quitting) return;
    m_warnedMovedAside = true;
    const QFileInfo moved(movedAsidePath);
    const QString where = QDir::toNativeSeparators(moved.absolutePath());
    if (damagedWhenRead) {
        show(tr("The saved Photo List could not be read"),
             tr("Dupehound's catalog is damaged, so it was moved aside as \u201c%1\u201d in the "
                "folder %2 and a new one was made. Some photos may be missing from the Photo "
                "List.")
                 .arg(moved.fileName(), where));
        return;
    }
    show(tr("The saved Photo List could not be read"),
         tr("Dupehound's catalog could not be used, so it was moved aside as \u201c%1\u201d in the "
            "folder %2 and a new one was made. The Photo List starts empty.")
             .arg(moved.fileName(), where));
}

void KTCatalogWarning::warnNotKept(const KTError &error) {
    if (m_warnedNotKept || m_quitting) return;
    m_warnedNotKept = true;
    show(tr("The Photo List can't be saved"), notKeptText(error));
}

void KTCatalogWarning::warnNotWritten(const KTError &error) {
    // A write refused because another program holds the catalog, the disk is full or a file is
    // in the journal's way stays pending, and the next write or the save at quit writes it:
    // nothing is lost yet.
    if (!KTSQLDatabaseLibrary::isBusyError(error) &&
        !KTSQLDatabaseLibrary::isDiskFullError(error) &&
        !KTSQLDatabaseLibrary::isUnopenedFileError(error)) {
        warnNotKept(error);
        return;
    }
    if (m_warnedNotKept || m_quitting) return;
    m_warnedNotKept = true;
    const QFileInfo catalog(m_libraryManager.catalogOpening().catalogPath);
    show(tr("The Photo List can't be saved"),
         tr("Dupehound can't save its catalog \u201c%1\u201d in the folder %2 right now. The "
            "changes are kept, and saved with the next change or when you quit.")
                 .arg(catalog.fileName(), QDir::toNativeSeparators(catalog.absolutePath())) +
             QLatin1Char(' ') + reasonText(error));
}

void KTCatalogWarning::warnNotSavedAtQuit(const KTError &error, std::function<void()> answered) {
    show(tr("The Photo List can't be saved"), notKeptText(error), std::move(answered));
}

QString KTCatalogWarning::notKeptText(const KTError &error) const {
    const QFileInfo catalog(m_libraryManager.catalogOpening().catalogPath);
    QString informative =
        tr("Dupehound can't save its catalog \u201c%1\u201d in the folder %2, so the photos in "
           "the Photo List will not be kept until the next launch.")
            .arg(catalog.fileName(), QDir::toNativeSeparators(catalog.absolutePath()));
    const QString reason = reasonText(error);
    if (!reason.isEmpty()) informative += QLatin1Char(' ') + reason;
    return informative;
}

QString KTCatalogWarning::reasonText(const KTError &error) {
    // SQLite's own words for a full disk or a catalog another program holds are those of any
    // failed step ("Could not retrieve the next result row"), which tell the user nothing they
    // can act on.
    if (KTSQLDatabaseLibrary::isDiskFullError(error)) return tr("The disk is full.");
    if (KTSQLDatabaseLibrary::isBusyError(error)) return tr("Another program is using it.");
    // SQLite says only that it could not open a file: the one in its way can be removed.
    if (const QString path = error.userInfo().value(kKTFilePathErrorKey).toString();
        KTSQLDatabaseLibrary::isUnopenedFileError(error) && !path.isEmpty())
        return tr("\u201c%1\u201d beside the catalog is not a regular file.")
            .arg(QFileInfo(path).fileName());
    return error ? error.localizedDescription() : QString();
}

void KTCatalogWarning::show(const QString &message, const QString &informative,
                            std::function<void()> answered) {
    auto *alert = new KTAlert(this);
    alert->setMessageText(message);
    alert->setInformativeText(informative);
    alert->addButtonWithTitle(tr("OK"));
    alert->beginSheetModalForWindow(m_window, [alert, answered = std::move(answered)](int) {
        alert->deleteLater();
        if (answered) answered();
    });
}
