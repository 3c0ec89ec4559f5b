/*
 * Builds a widget on demand and tracks it through a QPointer, so a view destroyed elsewhere reads
 * as null and the next view() call builds another. Name changes go to the linked navigation
 * controller, if any.
 */
#include "views/ktviewcontroller.h"

#include <QWidget>

#include "views/ktnavigationcontroller.h"

KTViewController::KTViewController(QObject *parent) : QObject(parent) {}

// The pointer is null if a parent widget already deleted the view, so nothing is deleted twice.
KTViewController::~KTViewController() { delete m_view.data(); }

QWidget *KTViewController::view() {
    if (!m_view) {
        // Stored before the hook runs, so ktViewDidLoad() can call view() without loading again.
        m_view = loadView();
        // The hook runs once even when the view was later destroyed by a window it was in.
        if (!m_loaded) ktViewDidLoad();
    }
    return m_view;
}

QString KTViewController::displayName() const { return QString(); }

void KTViewController::synchronizeDisplayName() {
    if (m_navigationController) m_navigationController->synchronizeDisplayName();
}

void KTViewController::setParentViewController(KTViewController *parent) {
    m_parentViewController = parent;
}

void KTViewController::setNavigationController(KTNavigationController *navigationController) {
    m_navigationController = navigationController;
}

void KTViewController::ktViewWillAppear(bool) {}
void KTViewController::ktViewDidAppear(bool) {}
void KTViewController::ktViewWillDisappear(bool) {}
void KTViewController::ktViewDidDisappear(bool) {}

QWidget *KTViewController::loadView() { return new QWidget; }

// Overrides must call this: nothing else sets the flag that isViewLoaded() returns and that stops
// a second run.
void KTViewController::ktViewDidLoad() { m_loaded = true; }

KTNavigationController *KTViewController::navigationController() const {
    return m_navigationController;
}
