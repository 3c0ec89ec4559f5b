#include <memory>

#include <QApplication>

#include "app/ktmainwindow.h"
#include "controls/ktmessageboxalertpresenter.h"
#include "defaults/ktapplicationdefaults.h"
#include "fileops/ilife/ktilifeoperationimpl.h"
#include "libraries/ktinstalllibrarymodel.h"
#include "platform/ktalertpresenter.h"
#include "platform/ktallocator.h"

int main(int argc, char *argv[]) {
    ktplatform::tuneAllocatorForWorkerThreads();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dupehound"));
    QApplication::setOrganizationName(QStringLiteral("Dupehound"));
    ktplatform::setAlertPresenter(std::make_shared<KTMessageBoxAlertPresenter>());
    // Before anything reads a setting: the catalog, comparisons, imports, file operations.
    ktdefaults::registerApplicationDefaults();
    // The catalog makes its library records through the model, so it goes in before the
    // catalog opens.
    ktlibraries::installLibraryModel();
    ktfileops::registerILifeOperationImplMaker();
    KTMainWindow window;
    window.show();
    return app.exec();
}
