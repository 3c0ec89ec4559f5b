#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "platform/ktobserverregistration.h"

class KTError;
class KTLibraryManager;

// Tells the user, with a sheet on the main window, when the Photo List will not survive: the
// catalog found at launch could not be used, or was found damaged while the list was restored,
// and was moved aside (the list starts empty, or some photos may be missing), no catalog could
// be opened for writing, or a change could not be written. Each of the two warnings ("moved
// aside", "not kept") is shown at most once per run; the save at quit that failed is told on its
// own, and the quit waits for the answer.
//
// Ownership: the library manager and the window outlive it. Threads: GUI thread only; the write
// failures it listens to arrive on the catalog's thread and are brought to the GUI thread.
class KTCatalogWarning : public QObject {
    Q_OBJECT
public:
    KTCatalogWarning(KTLibraryManager &libraryManager, QWidget *window, QObject *parent = nullptr);

    // After the launch has opened the catalog: warns about what the opening found.
    void catalogWasOpened();
    // While a quit is under way the two warnings are not shown: the quit tells what its save
    // could not write through warnNotSavedAtQuit().
    void setQuitting(bool quitting) { m_quitting = quitting; }
    // The save at quit could not write every change: says so, and calls `answered` once the
    // user has dismissed the sheet.
    void warnNotSavedAtQuit(const KTError &error, std::function<void()> answered);

    bool didWarnMovedAside() const { return m_warnedMovedAside; }
    bool didWarnNotKept() const { return m_warnedNotKept; }

private:
    void warnMovedAside(const QString &movedAsidePath, bool damagedWhenRead);
    void warnNotKept(const KTError &error);
    // A write of the session failed: told as not kept, or as kept for later where the failure
    // passes (another program holds the catalog, the disk is full).
    void warnNotWritten(const KTError &error);
    // Why, in words the user can act on; empty for no error.
    static QString reasonText(const KTError &error);
    // The catalog named, and why it can't be saved.
    QString notKeptText(const KTError &error) const;
    void show(const QString &message, const QString &informative,
              std::function<void()> answered = {});

    KTLibraryManager &m_libraryManager;
    QPointer<QWidget> m_window;
    KTObserverRegistration m_writeFailureObserver;
    bool m_warnedMovedAside = false;
    bool m_warnedNotKept = false;
    bool m_quitting = false;
};
