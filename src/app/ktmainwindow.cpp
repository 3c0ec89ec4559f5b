#include "app/ktmainwindow.h"

KTMainWindow::KTMainWindow(QWidget *parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Dupehound"));
    resize(1100, 720);
}
