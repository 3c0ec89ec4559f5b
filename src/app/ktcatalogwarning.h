#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include "items/ktcatalogplacement.h"
#include "platform/kterror.h"
#include "platform/ktobserverregistration.h"

class KTLibraryManager;
class KTUserDefaults;

// Tells the user, with a sheet on the main window, when the Photo List will not survive as it
// is, or where a damaged catalog went: the catalog found at launch could not be used, or was
// found damaged while the list was restored, and was moved aside (the list starts empty, or some
// photos may be missing); a damaged catalog could not be replaced yet and is kept as it is; no
// catalog could be opened for writing; saved photos are not listed because their place can't be
// found (they are kept for a later launch, or removed from the catalog at the user's word); saved
// photos that were marked are listed unmarked because their files changed since (at launch, or
// when a held place is taken back); a change could not be written, for now (the changes are kept
// and saved later) or for good (not kept); a change found the catalog damaged and the list went
// whole into a new one. The "kept" and the "not kept" warning are each shown at most once per
// run, a moved-aside catalog once per file. They come one at a time, each once no other question is
// up on the window, the more serious first: what became of the catalog before the photos it could
// not place. While a quit is under way nothing more is shown: the quit tells at its end what its
// save or clean could not write and which catalog its save moved aside, and waits for the answer.
//
// A moved-aside catalog counts as named only once its sheet has been shown and closed. Until
// then it is kept in the settings, from the moment it is known: a run that ends first (a quit
// during the restore, the session's end or a signal while another question or the sheet itself
// is up, a crash) leaves it there, and the next launch names it, once. The photos unmarked are
// kept so too, by catalog id, from the moment they are unmarked (before the catalog holds them
// unmarked, when the unmarked state could no longer tell them) until their sheet is closed: told
// at the next launch otherwise, and each counted once, even when that launch unmarks it again.
//
// Ownership: the library manager, the settings and the window outlive it. Threads: GUI thread only;
// the write failures and replacements it listens to arrive on the catalog's thread and are brought
// to the GUI thread (a replacement is kept in the settings on the catalog's thread first), as are
// the photos unmarked, which come from the restore's or a take-back's worker and are kept there.
class KTCatalogWarning : public QObject {
    Q_OBJECT
public:
    KTCatalogWarning(KTLibraryManager &libraryManager, KTUserDefaults &userDefaults,
                     QWidget *window, QObject *parent = nullptr);

    // After the launch has opened the catalog: names the catalogs that earlier runs moved aside
    // and ended without naming, then warns about what this opening found.
    void catalogWasOpened();
    // The run ends before catalogWasOpened(): the catalog that the opening moved aside, if any,
    // is kept for the next launch to name.
    void launchEndsUntold();
    // While a quit is under way the warnings wait for warnAtQuit().
    void setQuitting(bool quitting) { m_quitting = quitting; }
    // At the end of a quit's work: names the catalogs that its save moved aside, then says what
    // the save (`saveFailure`) or the clean (`cleanFailure`) of the list could not write, one
    // sheet after the other, and calls `answered` once the user has dismissed the last (at once
    // when there is nothing to tell).
    void warnAtQuit(const std::optional<KTError> &saveFailure,
                    const std::optional<KTError> &cleanFailure, std::function<void()> answered);
    // A quit's save that may still be written later is asked about rather than told: what the
    // user chose when the quit's save could not be written for now.
    enum class FailedSaveChoice { TryAgain, DontQuit, QuitAnyway };
    // The quit's save could not be written for a reason that may pass (mayPassLater()), and
    // nothing is lost yet: names the catalogs that its save moved aside, then asks whether to
    // try the save again ("Try Again", the default), to go on with the Photo List as it is
    // ("Don't Quit", as Escape does) or to quit without it ("Quit Anyway"), and calls `answered`
    // with the choice once the user has made it.
    void askAfterFailedSave(const KTError &failure, std::function<void(FailedSaveChoice)> answered);
    // A write of the catalog failed for a reason that may pass: another program holds it, the
    // disk is full, or a file is in the way of the journal. Its changes stay pending, and a
    // later write may well write them.
    static bool mayPassLater(const KTError &error);

    // A moved-aside catalog was named, and the user closed its sheet.
    bool didWarnMovedAside() const { return !m_movedAsideTold.isEmpty(); }
    bool didWarnKept() const { return m_warnedKept; }
    bool didWarnNotKept() const { return m_warnedNotKept; }

private:
    // How the catalog came to be moved aside; stored by number in the settings.
    enum class MovedAside { Unusable = 0, DamagedWhenRead = 1, DamagedWhenWritten = 2 };
    struct Sheet {
        QString message;
        QString informative;
        // The moved-aside catalog it names, if any: told once the sheet is closed.
        QString movedAside = {};
    };
    void warnMovedAside(const QString &movedAsidePath, MovedAside how);
    // The moved-aside catalogs not yet told, in the settings: kept from the moment one is known
    // (on any thread) until its sheet is closed.
    static void keepUntold(KTUserDefaults &userDefaults, const QString &movedAsidePath,
                           MovedAside how);
    void forgetUntold(const QString &movedAsidePath);
    // Its sheet was closed.
    void movedAsideWasTold(const QString &movedAsidePath);
    static Sheet movedAsideSheet(const QString &movedAsidePath, MovedAside how);
    void warnNotKept(const KTError &error);
    // The sheets of the catalogs moved aside while the quit was under way and not told yet; they
    // count as named from now on.
    QList<Sheet> movedAsideWhileQuittingSheets();
    // The question of askAfterFailedSave(), its informative text given.
    void askToSaveAgain(const QString &informative, std::function<void(FailedSaveChoice)> answered);
    // The saved photos that the restore could not list because their place can't be found:
    // how many, where, that they are kept, and how to have them listed again, unless the user
    // removes them from the catalog ("Remove from Catalog"; "Keep", the default, as Escape
    // does).
    void warnUnplaced(const QList<KTUnplacedPlace> &places);
    // The saved photos unmarked because their files changed, not told yet (in the settings): how
    // many, and why. Once the launch has told what the catalog was, and after that as they come.
    void warnUnmarked();
    // Adds to the untold unmarked photos; any thread.
    static void keepUnmarkedUntold(KTUserDefaults &userDefaults, const QVariantList &fileIDs);
    // Their sheet was closed.
    void unmarkedWereTold(const QVariantList &fileIDs);
    // The catalog found damaged at launch could not be replaced yet.
    void warnDamagedAndKept(const KTError &error);
    // A write of the session failed: told as not kept, or as kept for later where the failure
    // passes (another program holds the catalog, the disk is full).
    void warnNotWritten(const KTError &error);
    // Why, in words the user can act on; empty for no error.
    static QString reasonText(const KTError &error);
    static bool isDiskFull(const KTError &error);
    // The catalog's name and folder, as the sheets name them.
    QString catalogName() const;
    QString catalogFolder() const;
    // The catalog named, and why it can't be saved.
    QString notKeptText(const KTError &error) const;
    // Puts the sheet up at once; `answered` runs once the user has dismissed it.
    void show(const Sheet &sheet, std::function<void()> answered = {});
    // Shows the sheets one after the other, then calls `answered`.
    void showInTurn(QList<Sheet> sheets, std::function<void()> answered);
    // A warning of the session: puts its alert up, and calls `answered` once it has ended.
    using Question = std::function<void(std::function<void()> answered)>;
    // Shows it after those asked before, once no other question is up; dropped when a quit has
    // begun by its turn.
    void ask(Question question);
    void tell(const Sheet &sheet);
    void askNext();

    KTLibraryManager &m_libraryManager;
    KTUserDefaults &m_userDefaults;
    QPointer<QWidget> m_window;
    KTObserverRegistration m_writeFailureObserver;
    KTObserverRegistration m_replacementObserver;
    KTObserverRegistration m_movedAsideAtOpeningObserver;
    KTObserverRegistration m_unmarkedObserver;
    // The moved-aside catalogs whose sheet is asked for, or was shown, in this run.
    QSet<QString> m_movedAsideNamed;
    // Those whose sheet the user has closed.
    QSet<QString> m_movedAsideTold;
    // Moved aside by a write while a quit was under way, in order: told at its end.
    QStringList m_movedAsideWhileQuitting;
    // Waiting for their turn, in order.
    QList<Question> m_questions;
    // One of them is up, or waits for another question to go.
    bool m_asking = false;
    bool m_warnedKept = false;
    // catalogWasOpened() was called: the unmarked photos are told as they come.
    bool m_catalogWasOpened = false;
    // Their sheet waits for its turn.
    bool m_unmarkedAsked = false;
    bool m_warnedNotKept = false;
    bool m_quitting = false;
};
