/*
 * Sets the window's title and starting size, and lets the close handler veto a close before Qt
 * handles it.
 */
#include "app/ktmainwindow.h"

#include <QCloseEvent>

KTMainWindow::KTMainWindow(QWidget *parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Dupehound"));
    resize(1100, 720);
}

void KTMainWindow::closeEvent(QCloseEvent *event) {
    if (m_shouldClose && !m_shouldClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}
