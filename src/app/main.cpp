#include <memory>

#include <QApplication>

#include "app/ktmainwindow.h"
#include "controls/ktmessageboxalertpresenter.h"
#include "defaults/ktapplicationdefaults.h"
#include "fileops/ktlibraryoperations.h"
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
    // Before the first file operation chooses the implementation for a library's items.
    ktfileops::registerLibraryOperationImpls();
    KTMainWindow window;
    window.show();
    return app.exec();
}
