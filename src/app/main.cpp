#include <QApplication>

#include "app/ktmainwindow.h"
#include "platform/ktallocator.h"

int main(int argc, char *argv[]) {
    ktplatform::tuneAllocatorForWorkerThreads();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dupehound"));
    QApplication::setOrganizationName(QStringLiteral("Dupehound"));
    KTMainWindow window;
    window.show();
    return app.exec();
}
