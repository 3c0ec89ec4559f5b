/*
 * Turns what the library manager reports about its catalog into sheets on the main window. Reports
 * arrive on the catalog's or a worker's thread; what must outlive the run is first stored in the
 * settings under one mutex, and the telling is left to the GUI thread. There the session's
 * warnings pass through a queue (ask(), askNext(), show()), while a quit goes round the queue and
 * shows its own sheets in turn before it calls back. Closing a sheet is what takes its entry out
 * of the settings, so an entry still there at launch is told by catalogWasOpened(), which must run
 * before newly unmarked photos are told.
 */
#include "app/ktcatalogwarning.h"

#include <cerrno>
#include <mutex>
#include <utility>

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "controls/ktalert.h"
#include "controls/ktquestionturn.h"
#include "controls/ktsettingskeys.h"
#include "foundation/ktsqldatabaselibrary.h"
#include "items/ktlibrarymanager.h"
#include "platform/ktdispatch.h"
#include "platform/ktnotificationcenter.h"
#include "platform/ktuserdefaults.h"

namespace {

// The keys of a catalog left untold in kKTUntoldMovedAsideCatalogsKey.
const QString kPathKey = QStringLiteral("Path");
// Holds the number of a MovedAside value. Entries written by one run are read by a later one, so
// the numbers in that enum must not be given new meanings.
const QString kReasonKey = QStringLiteral("Reason");

// The untold catalogs are read, changed and written whole under it: one that a write moved aside
// is kept from the catalog's thread, while the GUI thread keeps or forgets others.
std::mutex &untoldMutex() {
    // Made on first use, which C++ guarantees to be thread-safe. It is not recursive: a method
    // that holds it must not call another one here that takes it, such as keepUntold() or
    // forgetUntold().
    static std::mutex mutex;
    return mutex;
}

}  // namespace

// Subscribes to four notifications of this one library manager. The callbacks run on the posting
// thread, so they touch only the settings there and leave the members of this object to blocks
// sent to the GUI thread.
KTCatalogWarning::KTCatalogWarning(KTLibraryManager &libraryManager, KTUserDefaults &userDefaults,
                                   QWidget *window, QObject *parent)
    : QObject(parent),
      m_libraryManager(libraryManager),
      m_userDefaults(userDefaults),
      m_window(window) {
    KTNotificationCenter &center = KTNotificationCenter::defaultCenter();
    // Callbacks only copy this pointer; it is tested inside the dispatched blocks, on the thread
    // this object lives on. A block that runs after the object is gone then does nothing.
    QPointer<KTCatalogWarning> self(this);
    // These two are posted on the catalog's write thread.
    KTUserDefaults *defaults = &m_userDefaults;
    // A failed write is not stored in the settings, unlike what the other three report: it is told
    // in this run or not at all.
    m_writeFailureObserver = KTObserverRegistration(
        center,
        center.addObserver(kKTLibraryManagerDidFailToWriteCatalog, &m_libraryManager,
                           [self](const KTNotification &notification) {
                               // Taken out by value, because the dispatched block runs after this
                               // callback and must not refer to the notification.
                               const KTError error =
                                   notification.value(kKTLibraryManagerErrorKey).value<KTError>();
                               ktplatform::dispatchMain([self, error] {
                                   if (self) self->warnNotWritten(error);
                               });
                           }));
    m_replacementObserver = KTObserverRegistration(
        center, center.addObserver(
                    kKTLibraryManagerDidReplaceDamagedCatalog, &m_libraryManager,
                    [self, defaults](const KTNotification &notification) {
                        const QString path =
                            notification.value(kKTLibraryManagerMovedAsidePathKey).toString();
                        // Kept here, before the GUI thread hears of it: the save at the
                        // session's end meets the damage and the run ends before that thread
                        // turns again.
                        keepUntold(*defaults, path, MovedAside::DamagedWhenWritten);
                        // The quitting flag and the list of paths belong to the GUI thread, so the
                        // choice between telling now and telling at the quit's end is made in this
                        // block, not on the write thread.
                        ktplatform::dispatchMain([self, path] {
                            if (!self) return;
                            // A quit tells it at its end.
                            if (self->m_quitting)
                                self->m_movedAsideWhileQuitting.append(path);
                            else
                                self->warnMovedAside(path, MovedAside::DamagedWhenWritten);
                        });
                    }));
    // Posted on the restore's thread. Kept at once, so that a run killed before its launch ends
    // leaves it to the next one; the launch's end names it.
    m_movedAsideAtOpeningObserver = KTObserverRegistration(
        center, center.addObserver(
                    kKTLibraryManagerDidMoveCatalogAsideAtOpening, &m_libraryManager,
                    [defaults](const KTNotification &notification) {
                        // Nothing is dispatched here. catalogWasOpened() reads the entry back from
                        // the settings, and launchEndsUntold() finds it there if the launch ends
                        // early.
                        keepUntold(
                            *defaults,
                            notification.value(kKTLibraryManagerMovedAsidePathKey).toString(),
                            notification.value(kKTLibraryManagerDamagedWhenReadKey).toBool()
                                ? MovedAside::DamagedWhenRead
                                : MovedAside::Unusable);
                    }));
    // Posted on the thread that unmarked them, before their records are written unmarked: kept at
    // once, as the moved-aside catalogs are.
    m_unmarkedObserver = KTObserverRegistration(
        center, center.addObserver(
                    kKTLibraryManagerDidUnmarkChangedFiles, &m_libraryManager,
                    [self, defaults](const KTNotification &notification) {
                        // Must come before the dispatch below: warnUnmarked() is given no ids and
                        // takes them from the settings.
                        keepUnmarkedUntold(
                            *defaults, notification.value(kKTLibraryManagerFileIDsKey).toList());
                        // Before the launch has opened the catalog this block does nothing; the
                        // ids wait in the settings for the call at the end of catalogWasOpened().
                        ktplatform::dispatchMain([self] {
                            // At launch, told after what became of the catalog.
                            if (self && self->m_catalogWasOpened) self->warnUnmarked();
                        });
                    }));
}

// The order of the calls is the order of the sheets, since each warning joins the end of the
// queue: catalogs stored as untold, then this opening's catalog, then whether it can be written,
// then photos not placed, then photos unmarked.
void KTCatalogWarning::catalogWasOpened() {
    // They stay in the settings until their sheets are closed: a run that ends before leaves
    // them to the next launch again.
    for (const QVariant &entry : m_userDefaults.arrayForKey(kKTUntoldMovedAsideCatalogsKey)) {
        const QVariantMap catalog = entry.toMap();
        const QString path = catalog.value(kPathKey).toString();
        // An entry that is not a map, or has no path, converts to an empty path and is passed
        // over.
        if (path.isEmpty()) continue;
        // A missing or unknown number ends as Unusable. For example, no reason at all reads as 0,
        // and a stored 7 matches neither comparison below, so both get the sheet that says the
        // catalog could not be used.
        const int reason = catalog.value(kReasonKey).toInt();
        warnMovedAside(
            path, reason == int(MovedAside::DamagedWhenRead)      ? MovedAside::DamagedWhenRead
                  : reason == int(MovedAside::DamagedWhenWritten) ? MovedAside::DamagedWhenWritten
                                                                  : MovedAside::Unusable);
    }
    const KTCatalogOpening opening = m_libraryManager.catalogOpening();
    // The opening's notification may have stored this same path, so that the loop above has asked
    // for its sheet already. warnMovedAside() then finds it among the named ones and does not ask
    // twice.
    if (!opening.movedAsidePath.isEmpty())
        warnMovedAside(opening.movedAsidePath, opening.damagedWhenRead ? MovedAside::DamagedWhenRead
                                                                       : MovedAside::Unusable);
    else if (opening.damagedWhenRead)
        warnDamagedAndKept(opening.replaceFailure);
    // Tested apart from the cases above, not as another branch: a catalog can be moved aside and
    // its successor still not be writable, which gives two sheets.
    if (!opening.writable) warnNotKept(opening.error);
    warnUnplaced(opening.unplaced);
    // Those of this launch, and those that earlier runs ended without telling.
    m_catalogWasOpened = true;
    // The flag is set before this call. Photos reported earlier are picked up here from the
    // settings, and those reported later by their own dispatched block.
    warnUnmarked();
}

// Asks for one sheet for all untold photos rather than one for each report. While that sheet waits
// for its turn, further reports only add ids to the settings.
void KTCatalogWarning::warnUnmarked() {
    if (m_unmarkedAsked || m_quitting) return;
    m_unmarkedAsked = true;
    ask([this](std::function<void()> answered) {
        // Cleared when the turn comes, not when the sheet closes, so that photos unmarked while it
        // is up get a sheet of their own. With 4 and 9 on the sheet and 12 arriving meanwhile,
        // closing it removes 4 and 9, and the next sheet counts one photo.
        m_unmarkedAsked = false;
        // All that are untold by its turn, those that came meanwhile too.
        QVariantList fileIDs;
        {
            // Held for the read alone. The sheet stays up as long as the user likes, and the
            // threads that store new ids need the mutex meanwhile.
            const std::scoped_lock lock(untoldMutex());
            fileIDs = m_userDefaults.arrayForKey(kKTUntoldUnmarkedPhotosKey);
        }
        if (fileIDs.isEmpty()) {
            // Must be called even though no sheet is shown: the queue moves on only when a
            // question answers.
            answered();
            return;
        }
        const QString informative =
            fileIDs.size() == 1
                ? tr("A photo you had marked was changed or replaced since the Photo List was "
                     "saved, so it was unmarked: a mark stays only with the file it was made on. "
                     "Its lock and label are kept. Look at it again, and mark it if it is still to "
                     "go.")
                : tr("%1 photos you had marked were changed or replaced since the Photo List was "
                     "saved, so they were unmarked: a mark stays only with the file it was made "
                     "on. Their locks and labels are kept. Look at them again, and mark those that "
                     "are still to go.")
                      .arg(fileIDs.size());
        QPointer<KTCatalogWarning> self(this);
        show({tr("Some saved photos are no longer marked."), informative},
             [self, fileIDs, answered = std::move(answered)] {
                 // Passes the ids this sheet counted, not whatever the settings hold by now, so
                 // that later arrivals stay untold.
                 if (self) self->unmarkedWereTold(fileIDs);
                 answered();
             });
    });
}

// Adds the ids not stored yet and keeps the order of arrival. It is static and takes the settings
// as an argument, so a callback on a worker can use it without touching the object.
void KTCatalogWarning::keepUnmarkedUntold(KTUserDefaults &userDefaults,
                                          const QVariantList &fileIDs) {
    if (fileIDs.isEmpty()) return;
    const std::scoped_lock lock(untoldMutex());
    QVariantList untold = userDefaults.arrayForKey(kKTUntoldUnmarkedPhotosKey);
    // Ids are compared as numbers, whatever type the settings give back. With 5 and 8 stored and
    // 8, 9, 9 arriving, only one 9 is added, because each id added joins the set too.
    QSet<qint64> known;
    for (const QVariant &id : std::as_const(untold)) known.insert(id.toLongLong());
    const qsizetype before = untold.size();
    for (const QVariant &id : fileIDs) {
        // A photo that an earlier run unmarked but could not write unmarked is unmarked again.
        if (!known.contains(id.toLongLong())) {
            known.insert(id.toLongLong());
            untold.append(id.toLongLong());
        }
    }
    // The list only ever grows here, so an equal size means nothing new and the settings are not
    // written.
    if (untold.size() != before) userDefaults.setObject(kKTUntoldUnmarkedPhotosKey, untold);
}

// Reads the stored list again under the mutex and removes the told ids from that, because a worker
// may have added to it while the sheet was up.
void KTCatalogWarning::unmarkedWereTold(const QVariantList &fileIDs) {
    const std::scoped_lock lock(untoldMutex());
    QSet<qint64> told;
    for (const QVariant &id : fileIDs) told.insert(id.toLongLong());
    QVariantList untold = m_userDefaults.arrayForKey(kKTUntoldUnmarkedPhotosKey);
    untold.removeIf([&](const QVariant &id) { return told.contains(id.toLongLong()); });
    if (untold.isEmpty())
        m_userDefaults.removeObjectForKey(kKTUntoldUnmarkedPhotosKey);
    else
        m_userDefaults.setObject(kKTUntoldUnmarkedPhotosKey, untold);
}

// Asks about the saved photos whose place was not found. Nothing about it is stored in the
// settings: the places come from the opening, so a later launch that still cannot find them asks
// again.
void KTCatalogWarning::warnUnplaced(const QList<KTUnplacedPlace> &places) {
    if (places.isEmpty() || m_quitting) return;
    const auto photos = [](qint64 count) {
        return count == 1 ? tr("1 photo") : tr("%1 photos").arg(count);
    };
    // A path deep enough to fill the sheet keeps its start and its last folders.
    const auto shown = [](const QString &place) {
        // Counts the ellipsis too. A place of 200 characters becomes its first 59, the ellipsis
        // and its last 60, which is 120; one of exactly 120 is shown whole.
        constexpr qsizetype kLongest = 120;
        if (place.size() <= kLongest) return place;
        return place.first(kLongest / 2 - 1) + QChar(0x2026) + place.last(kLongest / 2);
    };
    QString informative;
    if (places.size() == 1) {
        informative = tr("\u201c%1\u201d, which holds %2 of the saved Photo List, can't be found: "
                         "it may have been moved or renamed, or its disk is not connected. The "
                         "photos stay in Dupehound's catalog. To have them back in the Photo "
                         "List, put it back where it was or connect its disk, then quit Dupehound "
                         "and open it again.")
                          .arg(shown(places.front().place), photos(places.front().files));
    } else {
        // The first few by name: a long list of folders would not fit on the sheet.
        constexpr qsizetype kNamed = 5;
        // With seven places, five are named and the list ends in "2 more", while the total counts
        // the photos of all seven.
        QStringList named;
        qint64 total = 0;
        for (const KTUnplacedPlace &place : places) {
            total += place.files;
            if (named.size() < kNamed)
                named.append(
                    tr("\u201c%1\u201d (%2)").arg(shown(place.place), photos(place.files)));
        }
        if (places.size() > kNamed) named.append(tr("%1 more").arg(places.size() - kNamed));
        informative = tr("%1 of the saved Photo List are in places that can't be found: %2. They "
                         "may have been moved or renamed, or their disk is not connected. The "
                         "photos stay in Dupehound's catalog. To have them back in the Photo "
                         "List, put each place back where it was or connect its disk, then quit "
                         "Dupehound and open it again.")
                          .arg(photos(total), named.join(QStringLiteral(", ")));
    }
    informative += QLatin1Char(' ') +
                   tr("Remove from Catalog deletes their records from Dupehound's catalog, so that "
                      "no launch lists them again; no file on disk is touched.");
    // Builds its own alert instead of using tell(), whose sheets have a single OK button and
    // report no choice.
    ask([this, informative](std::function<void()> answered) {
        auto *alert = new KTAlert(this);
        alert->setMessageText(tr("Some saved photos are not in the Photo List."));
        alert->setInformativeText(informative);
        QPushButton *keep = alert->addButtonWithTitle(tr("Keep"));
        QPushButton *remove = alert->addButtonWithTitle(tr("Remove from Catalog"));
        // Escape, or a sheet closed without an answer, keeps them: only the button removes.
        alert->messageBox()->setEscapeButton(keep);
        QPointer<KTCatalogWarning> self(this);
        alert->beginSheetModalForWindow(
            m_window, [self, alert, remove, answered = std::move(answered)](int) {
                // The deletion waits for the event loop, so the alert can still be asked for the
                // clicked button below.
                alert->deleteLater();
                // A quit under way keeps them too: its clean or save is the catalog's last word.
                if (self && !self->m_quitting && alert->messageBox()->clickedButton() == remove) {
                    // The catalog logs what goes.
                    self->m_libraryManager.removeUnplacedFiles();
                }
                // Runs whichever button was clicked, and also when this object is gone, since the
                // queue waits for it.
                answered();
            });
    });
}

// Stores the path straight from the opening. If the notification stored it already, keepUntold()
// changes nothing; if its sheet was closed in this run, it is not put back.
void KTCatalogWarning::launchEndsUntold() {
    const KTCatalogOpening opening = m_libraryManager.catalogOpening();
    const QString path = opening.movedAsidePath;
    if (path.isEmpty() || m_movedAsideTold.contains(path)) return;
    keepUntold(m_userDefaults, path,
               opening.damagedWhenRead ? MovedAside::DamagedWhenRead : MovedAside::Unusable);
}

// Stores one entry for each path. The read, the search and the write are under one lock, or two
// threads could each write back a list without the other's entry.
void KTCatalogWarning::keepUntold(KTUserDefaults &userDefaults, const QString &movedAsidePath,
                                  MovedAside how) {
    if (movedAsidePath.isEmpty()) return;
    const std::scoped_lock lock(untoldMutex());
    QVariantList untold = userDefaults.arrayForKey(kKTUntoldMovedAsideCatalogsKey);
    for (const QVariant &entry : untold) {
        // The first reason stored for a path stays; a later report with another reason does not
        // replace it.
        if (entry.toMap().value(kPathKey).toString() == movedAsidePath) return;
    }
    untold.append(QVariantMap{{kPathKey, movedAsidePath}, {kReasonKey, int(how)}});
    userDefaults.setObject(kKTUntoldMovedAsideCatalogsKey, untold);
}

void KTCatalogWarning::forgetUntold(const QString &movedAsidePath) {
    const std::scoped_lock lock(untoldMutex());
    QVariantList untold = m_userDefaults.arrayForKey(kKTUntoldMovedAsideCatalogsKey);
    const qsizetype removed = untold.removeIf([&](const QVariant &entry) {
        return entry.toMap().value(kPathKey).toString() == movedAsidePath;
    });
    // A path that was not stored leaves the settings unwritten.
    if (removed == 0) return;
    if (untold.isEmpty())
        m_userDefaults.removeObjectForKey(kKTUntoldMovedAsideCatalogsKey);
    else
        m_userDefaults.setObject(kKTUntoldMovedAsideCatalogsKey, untold);
}

// The path joins the told set as it leaves the settings. That set keeps warnMovedAside() and
// launchEndsUntold() from storing it again later in the run.
void KTCatalogWarning::movedAsideWasTold(const QString &movedAsidePath) {
    m_movedAsideTold.insert(movedAsidePath);
    forgetUntold(movedAsidePath);
}

// A path passes through three states: stored in the settings, named once its sheet is asked for,
// told once that sheet is closed. Only a told path is left alone entirely.
void KTCatalogWarning::warnMovedAside(const QString &movedAsidePath, MovedAside how) {
    if (m_movedAsideTold.contains(movedAsidePath)) return;
    // Comes before the test of the quitting flag, so that a catalog reported while no sheet may be
    // shown is still stored for the next launch.
    keepUntold(m_userDefaults, movedAsidePath, how);
    if (m_movedAsideNamed.contains(movedAsidePath) || m_quitting) return;
    m_movedAsideNamed.insert(movedAsidePath);
    tell(movedAsideSheet(movedAsidePath, how));
}

// The path goes into the sheet as its third member, which is how show() knows what to mark as told
// when the sheet is closed.
KTCatalogWarning::Sheet KTCatalogWarning::movedAsideSheet(const QString &movedAsidePath,
                                                          MovedAside how) {
    const QFileInfo moved(movedAsidePath);
    const QString name = moved.fileName();
    const QString where = QDir::toNativeSeparators(moved.absolutePath());
    switch (how) {
        case MovedAside::DamagedWhenRead:
            return {tr("The saved Photo List could not be read."),
                    tr("Dupehound's catalog is damaged, so it was moved aside as \u201c%1\u201d "
                       "in the folder %2 and a new one was made. Some photos may be missing from "
                       "the Photo List.")
                        .arg(name, where),
                    movedAsidePath};
        case MovedAside::DamagedWhenWritten:
            return {tr("The Photo List was saved in a new catalog."),
                    tr("Dupehound's catalog is damaged, so it was moved aside as \u201c%1\u201d "
                       "in the folder %2 and a new one was made with every photo of the Photo "
                       "List.")
                        .arg(name, where),
                    movedAsidePath};
        // Leaves the switch for the return below it, so every path through the function gives a
        // sheet.
        case MovedAside::Unusable:
            break;
    }
    return {tr("The saved Photo List could not be read."),
            tr("Dupehound's catalog could not be used, so it was moved aside as \u201c%1\u201d in "
               "the folder %2 and a new one was made. The Photo List starts empty.")
                .arg(name, where),
            movedAsidePath};
}

void KTCatalogWarning::warnDamagedAndKept(const KTError &error) {
    // warnNotWritten() shares this flag: after either of the two has asked for its sheet, neither
    // asks for another in this run.
    if (m_warnedKept || m_quitting) return;
    m_warnedKept = true;
    QString informative =
        tr("Dupehound's catalog \u201c%1\u201d in the folder %2 is damaged, and a new one can't be "
           "made right now, so the damaged one is left as it is. Some photos may be missing from "
           "the Photo List. The photos in it are kept, and saved in a new catalog with the next "
           "change or when you quit.")
            .arg(catalogName(), catalogFolder());
    const QString reason = reasonText(error);
    if (!reason.isEmpty()) informative += QLatin1Char(' ') + reason;
    tell({tr("The saved Photo List could not be read."), informative});
}

void KTCatalogWarning::warnNotKept(const KTError &error) {
    // One flag serves both an opening that cannot write and a later write that fails for good, so
    // the second of them adds no sheet.
    if (m_warnedNotKept || m_quitting) return;
    m_warnedNotKept = true;
    tell({tr("The Photo List can't be saved."), notKeptText(error)});
}

void KTCatalogWarning::warnNotWritten(const KTError &error) {
    // A write refused because another program holds the catalog, the disk is full or a file is
    // in the journal's way stays pending, and the next write or the save at quit writes it:
    // nothing is lost yet.
    if (!mayPassLater(error)) {
        // Has its own once-per-run flag, so a lasting failure is still told after an earlier
        // passing one was.
        warnNotKept(error);
        return;
    }
    if (m_warnedKept || m_quitting) return;
    m_warnedKept = true;
    tell({tr("The Photo List can't be saved."),
          tr("Dupehound can't save its catalog \u201c%1\u201d in the folder %2 right now. The "
             "changes are kept, and saved with the next change or when you quit.")
                  .arg(catalogName(), catalogFolder()) +
              QLatin1Char(' ') + reasonText(error)});
}

bool KTCatalogWarning::mayPassLater(const KTError &error) {
    return KTSQLDatabaseLibrary::isBusyError(error) || isDiskFull(error) ||
           KTSQLDatabaseLibrary::isUnopenedFileError(error);
}

// Makes the sheets for the paths collected during the quit. They bypass warnMovedAside(), which
// shows nothing while quitting.
QList<KTCatalogWarning::Sheet> KTCatalogWarning::movedAsideWhileQuittingSheets() {
    QList<Sheet> sheets;
    // The exchange empties the list, so a quit that tries its save again, or reaches warnAtQuit()
    // after a question, does not name the same catalogs twice.
    for (const QString &path : std::exchange(m_movedAsideWhileQuitting, {})) {
        if (m_movedAsideTold.contains(path)) continue;
        m_movedAsideNamed.insert(path);
        sheets.append(movedAsideSheet(path, MovedAside::DamagedWhenWritten));
    }
    return sheets;
}

// Shows its sheets directly, not through the queue, which drops its questions while a quit is
// under way.
void KTCatalogWarning::askAfterFailedSave(const KTError &failure,
                                          std::function<void(FailedSaveChoice)> answered) {
    QString informative =
        tr("Dupehound can't save its catalog \u201c%1\u201d in the folder %2 right now.")
            .arg(catalogName(), catalogFolder());
    if (const QString reason = reasonText(failure); !reason.isEmpty())
        informative += QLatin1Char(' ') + reason;
    informative += QLatin1Char(' ') +
                   tr("You can try again, or go on with the Photo List as it is and quit later. "
                      "If you quit anyway, the changes to the Photo List that are not saved yet, "
                      "such as the photos you marked, are lost.");
    QPointer<KTCatalogWarning> self(this);
    // With no catalog to name, the callback runs at once and the question comes up straight away.
    // The lambda is mutable so that it can hand its captured callback on by move.
    showInTurn(movedAsideWhileQuittingSheets(),
               [self, informative, answered = std::move(answered)]() mutable {
                   if (self) self->askToSaveAgain(informative, std::move(answered));
               });
}

void KTCatalogWarning::askToSaveAgain(const QString &informative,
                                      std::function<void(FailedSaveChoice)> answered) {
    auto *alert = new KTAlert(this);
    alert->setMessageText(tr("The Photo List can't be saved."));
    alert->setInformativeText(informative);
    QPushButton *again = alert->addButtonWithTitle(tr("Try Again"));
    QPushButton *stay = alert->addButtonWithTitle(tr("Don't Quit"));
    QPushButton *quit = alert->addButtonWithTitle(tr("Quit Anyway"));
    // Escape, or a sheet closed without an answer, keeps the program running: only the button
    // quits without the list.
    alert->messageBox()->setEscapeButton(stay);
    alert->beginSheetModalForWindow(
        m_window, [alert, again, quit, answered = std::move(answered)](int) {
            alert->deleteLater();
            const QAbstractButton *clicked = alert->messageBox()->clickedButton();
            // Anything but a click on the other two buttons means staying, including no clicked
            // button at all, which compares equal to neither.
            answered(clicked == quit    ? FailedSaveChoice::QuitAnyway
                     : clicked == again ? FailedSaveChoice::TryAgain
                                        : FailedSaveChoice::DontQuit);
        });
}

// Neither tests nor sets the once-per-run flags. If the save moved one catalog aside and then
// failed, two sheets follow each other, the moved catalog first, and the callback runs after the
// second.
void KTCatalogWarning::warnAtQuit(const std::optional<KTError> &saveFailure,
                                  const std::optional<KTError> &cleanFailure,
                                  std::function<void()> answered) {
    // The quit's own sheets, whatever the session showed before.
    QList<Sheet> sheets = movedAsideWhileQuittingSheets();
    if (saveFailure)
        sheets.append({tr("The Photo List can't be saved."), notKeptText(*saveFailure)});
    if (cleanFailure) {
        QString informative =
            tr("Dupehound can't empty its catalog \u201c%1\u201d in the folder %2, so the photos "
               "in the Photo List will be back at the next launch.")
                .arg(catalogName(), catalogFolder());
        const QString reason = reasonText(*cleanFailure);
        if (!reason.isEmpty()) informative += QLatin1Char(' ') + reason;
        sheets.append({tr("The Photo List can't be cleared."), informative});
    }
    showInTurn(std::move(sheets), std::move(answered));
}

// Takes one sheet off the front and carries the rest in the callback of that sheet. With A and B,
// closing A calls this again with B alone, and closing B calls it with an empty list, which runs
// the final callback.
void KTCatalogWarning::showInTurn(QList<Sheet> sheets, std::function<void()> answered) {
    if (sheets.isEmpty()) {
        if (answered) answered();
        return;
    }
    const Sheet sheet = sheets.takeFirst();
    QPointer<KTCatalogWarning> self(this);
    show(sheet, [self, sheets = std::move(sheets), answered = std::move(answered)]() mutable {
        // If this object went away while a sheet was up, the remaining sheets are skipped but the
        // callback still runs, so whoever waits for it can go on.
        if (self)
            self->showInTurn(std::move(sheets), std::move(answered));
        else if (answered)
            answered();
    });
}

// Asks the library manager each time instead of keeping the name, so a sheet names the catalog the
// manager reports when the text is built.
QString KTCatalogWarning::catalogName() const {
    return QFileInfo(m_libraryManager.catalogOpening().catalogPath).fileName();
}

QString KTCatalogWarning::catalogFolder() const {
    return QDir::toNativeSeparators(
        QFileInfo(m_libraryManager.catalogOpening().catalogPath).absolutePath());
}

// Shared by the session's warning and the quit's, so that both describe a lasting failure in the
// same words.
QString KTCatalogWarning::notKeptText(const KTError &error) const {
    QString informative =
        tr("Dupehound can't save its catalog \u201c%1\u201d in the folder %2, so the photos in "
           "the Photo List will not be kept until the next launch.")
            .arg(catalogName(), catalogFolder());
    const QString reason = reasonText(error);
    if (!reason.isEmpty()) informative += QLatin1Char(' ') + reason;
    return informative;
}

bool KTCatalogWarning::isDiskFull(const KTError &error) {
    // SQLite's answer, or the system's to the new catalog a damaged one is replaced with.
    return KTSQLDatabaseLibrary::isDiskFullError(error) ||
           (error.domain() == kKTPOSIXErrorDomain &&
            (error.code() == ENOSPC || error.code() == EDQUOT));
}

// The causes a user can act on are tried first, and the error's own description is the last
// resort.
QString KTCatalogWarning::reasonText(const KTError &error) {
    // SQLite's own words for a full disk or a catalog another program holds are those of any
    // failed step ("Could not retrieve the next result row"), which tell the user nothing they
    // can act on.
    if (isDiskFull(error)) return tr("The disk is full.");
    if (KTSQLDatabaseLibrary::isBusyError(error)) return tr("Another program is using it.");
    // SQLite says only that it could not open a file: the one in its way can be removed.
    if (const QString path = error.userInfo().value(kKTFilePathErrorKey).toString();
        KTSQLDatabaseLibrary::isUnopenedFileError(error) && !path.isEmpty())
        return tr("\u201c%1\u201d beside the catalog is not a regular file.")
            .arg(QFileInfo(path).fileName());
    // No error gives an empty string, on which notKeptText() and others add neither a space nor a
    // reason.
    return error ? error.localizedDescription() : QString();
}

// The sheet is copied into the question, because its turn may come long after the caller has
// returned.
void KTCatalogWarning::tell(const Sheet &sheet) {
    ask([this, sheet](std::function<void()> answered) { show(sheet, std::move(answered)); });
}

// Starts the queue only when it is idle. Otherwise the question just waits, and the answer to the
// one before it leads to askNext().
void KTCatalogWarning::ask(Question question) {
    m_questions.append(std::move(question));
    if (!m_asking) askNext();
}

void KTCatalogWarning::askNext() {
    if (m_questions.isEmpty()) {
        m_asking = false;
        return;
    }
    // Set before the wait begins, so that ask() only appends meanwhile. A second wait running
    // beside this one would put two sheets in play.
    m_asking = true;
    QPointer<KTCatalogWarning> self(this);
    // The wait can last while another question is up, so what held at the call is tested again
    // inside: whether this object still exists and whether a quit has begun.
    ktcontrols::whenNoQuestionIsUp(m_window, this, [self] {
        if (!self) return;
        // What a quit has to tell, it tells at its end. A moved-aside catalog dropped here stays
        // in the settings for the next launch.
        if (self->m_quitting) {
            self->m_questions.clear();
            self->m_asking = false;
            // The unmarked photos stay in the settings: asked for again as more come, or at the
            // next launch.
            self->m_unmarkedAsked = false;
            return;
        }
        // The list cannot be empty here: only this block removes from it, and one wait runs at a
        // time. The question is taken out before it is called, since it may append to the list.
        const Question question = self->m_questions.takeFirst();
        // The question must call this exactly once: without it the queue stands still, and a
        // second call would start the next question too early.
        question([self] {
            if (self) self->askNext();
        });
    });
}

// Does not look at the quitting flag, because the quit's own sheets are shown through it as well;
// the callers decide whether a sheet may come up.
void KTCatalogWarning::show(const Sheet &sheet, std::function<void()> answered) {
    auto *alert = new KTAlert(this);
    alert->setMessageText(sheet.message);
    alert->setInformativeText(sheet.informative);
    alert->addButtonWithTitle(tr("OK"));
    QPointer<KTCatalogWarning> self(this);
    // Told only once closed: a sheet that is up when the run ends is named again.
    alert->beginSheetModalForWindow(m_window, [self, alert, movedAside = sheet.movedAside,
                                               answered = std::move(answered)](int) {
        alert->deleteLater();
        // Recorded before the callback runs, because at a quit that callback may end the run, and
        // the next launch would then name the catalog again.
        if (self && !movedAside.isEmpty()) self->movedAsideWasTold(movedAside);
        if (answered) answered();
    });
}
