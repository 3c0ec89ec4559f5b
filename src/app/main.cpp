#include <QApplication>

#include "app/ktmainwindow.h"

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dupehound"));
    QApplication::setOrganizationName(QStringLiteral("Dupehound"));
    KTMainWindow window;
    window.show();
    return app.exec();
}
