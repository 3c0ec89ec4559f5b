#include <memory>

#include <QApplication>
#include <QDir>

#include "app/ktappdefaults.h"
#include "app/ktcommandline.h"
#include "app/ktmainwindow.h"
#include "app/ktsingleinstance.h"
#include "app/ktstatisticsmanager.h"
#include "controls/ktapplicationlook.h"
#include "controls/ktmessageboxalertpresenter.h"
#include "fileops/ktlibraryoperations.h"
#include "libraries/ktinstalllibrarymodel.h"
#include "platform/ktalertpresenter.h"
#include "platform/ktallocator.h"
#include "platform/ktuserdefaults.h"
#include "preferences/ktvaluetransformers.h"

int main(int argc, char *argv[]) {
    ktplatform::tuneAllocatorForWorkerThreads();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dupehound"));
    QApplication::setOrganizationName(QStringLiteral("Dupehound"));
    QApplication::setApplicationVersion(QStringLiteral(DH_VERSION));
    // Qt has taken its own options out of argv; the rest are paths, as raw bytes, since a file
    // name need not be UTF-8.
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i) arguments.append(QByteArray(argv[i]));
    KTSingleInstance instance;
    const QStringList paths = ktapp::commandLinePaths(arguments, QDir::currentPath());
    if (instance.sendToRunningInstance(paths)) return 0;
    // Without the socket this run is simply not the single instance; it still works.
    if (!instance.listen()) qWarning("Not listening for later launches");
    instance.addPaths(paths);
    ktplatform::setAlertPresenter(std::make_shared<KTMessageBoxAlertPresenter>());
    // Before anything reads a setting: the catalog, comparisons, imports, file operations.
    ktapp::registerDefaults(KTUserDefaults::standardUserDefaults());
    KTStatisticsManager::sharedInstance().startSession();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app,
                     [] { KTStatisticsManager::sharedInstance().endSession(); });
    // The catalog makes its library records through the model, so it goes in before the
    // catalog opens.
    ktlibraries::installLibraryModel();
    // Before the first file operation chooses the implementation for a library's items.
    ktfileops::registerLibraryOperationImpls();
    ktpreferences::registerValueTransformers();
    // Before the first window, so that every widget inherits the dark palette.
    ktcontrols::installApplicationLook(app);
    KTMainWindow window;
    window.show();
    return app.exec();
}
