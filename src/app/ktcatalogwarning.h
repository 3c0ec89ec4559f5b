#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "platform/ktobserverregistration.h"

class KTError;
class KTLibraryManager;

// Tells the user, with a sheet on the main window, when the Photo List will not survive: the
// catalog found at launch could not be used and was moved aside (the list starts empty), no
// catalog could be opened for writing, or a change could not be written. Each of the two
// warnings ("moved aside", "not kept") is shown at most once per run.
//
// Ownership: the library manager and the window outlive it. Threads: GUI thread only; the write
// failures it listens to arrive on the catalog's thread and are brought to the GUI thread.
class KTCatalogWarning : public QObject {
    Q_OBJECT
public:
    KTCatalogWarning(KTLibraryManager &libraryManager, QWidget *window, QObject *parent = nullptr);

    // After the launch has opened the catalog: warns about what the opening found.
    void catalogWasOpened();
    // While a quit is under way nothing is shown: the process is about to end.
    void setQuitting(bool quitting) { m_quitting = quitting; }

    bool didWarnMovedAside() const { return m_warnedMovedAside; }
    bool didWarnNotKept() const { return m_warnedNotKept; }

private:
    void warnMovedAside(const QString &movedAsidePath);
    void warnNotKept(const KTError &error);
    void show(const QString &message, const QString &informative);

    KTLibraryManager &m_libraryManager;
    QPointer<QWidget> m_window;
    KTObserverRegistration m_writeFailureObserver;
    bool m_warnedMovedAside = false;
    bool m_warnedNotKept = false;
    bool m_quitting = false;
};
