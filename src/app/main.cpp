#include <memory>
#include <optional>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QSessionManager>

#include "app/ktappdelegate.h"
#include "app/ktcommandline.h"
#include "app/ktfilecheck.h"
#include "app/ktmainexit.h"
#include "app/ktmediabackendquiet.h"
#include "app/ktsingleinstance.h"
#include "controls/ktapplicationlook.h"
#include "controls/ktmessageboxalertpresenter.h"
#include "fileops/ktfilemanager.h"
#include "fileops/ktlibraryoperations.h"
#include "items/ktlibrarymanager.h"
#include "libraries/ktinstalllibrarymodel.h"
#include "platform/ktalertpresenter.h"
#include "platform/ktallocator.h"
#include "platform/ktlocaltimezone.h"
#include "platform/ktopenfilelimit.h"
#include "platform/ktterminationsignals.h"
#include "platform/ktuserdefaults.h"

int main(int argc, char *argv[]) {
    ktplatform::useLocalTimeZoneReadOnce();
    ktplatform::tuneAllocatorForWorkerThreads();
    ktplatform::raiseOpenFileLimit();
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i) arguments.append(QByteArray(argv[i]));
    const ktapp::KTCommandLine commandLine = ktapp::parseCommandLine(arguments);
    // The launcher holds SIGTERM and SIGHUP back until the program can take them; an answer for a
    // terminal takes none, so they end it as they end any command.
    if (commandLine.action != ktapp::KTCommandLine::Action::Run)
        KTTerminationSignals::leaveUncaught();
    // The help, the version and a usage error are for a terminal: no window, so no display, and
    // no running instance is asked.
    {
        QTextStream out(stdout);
        QTextStream err(stderr);
        if (const std::optional<int> status =
                ktapp::answerWithoutWindow(commandLine, QStringLiteral(DH_VERSION), out, err))
            return *status;
    }
    // A check of what this installation reads, for a terminal or a script: no window either.
    if (commandLine.action == ktapp::KTCommandLine::Action::CheckFiles) {
        QCoreApplication app(argc, argv);
        QTextStream out(stdout);
        // The bytes as given: a name that is not UTF-8 is told apart from one that is.
        return ktapp::checkFiles(commandLine.paths, QDir::currentPath(), out);
    }
    // From here on SIGTERM and SIGHUP wait for the event loop, which ends the run as the end of
    // the session does (below): making the application object alone takes a while, and a logout
    // then must not end the program on the spot.
    KTTerminationSignals::catchFromNow();
    // Qt's FFmpeg backend plays movies without any GStreamer codec packages; a user who chose a
    // backend keeps it. Read when the first player is made.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    ktapp::quietMediaBackend();
    // Qt sees only its own options: a path after "--" that looks like one of them stays a path.
    // Its arguments must outlive the application object.
    QList<QByteArray> toolkitArguments{QByteArray(argv[0])};
    toolkitArguments.append(commandLine.toolkitArguments);
    std::vector<char *> toolkitArgv;
    for (QByteArray &argument : toolkitArguments) toolkitArgv.push_back(argument.data());
    toolkitArgv.push_back(nullptr);
    int toolkitArgc = int(toolkitArguments.size());
    QApplication app(toolkitArgc, toolkitArgv.data());
    KTTerminationSignals terminationSignals;
    QApplication::setApplicationName(QStringLiteral("Dupehound"));
    QApplication::setOrganizationName(QStringLiteral("Dupehound"));
    QApplication::setApplicationVersion(QStringLiteral(DH_VERSION));
    // The window's close button asks before quitting; the application decides when it ends.
    QApplication::setQuitOnLastWindowClosed(false);
    KTSingleInstance instance;
    // As raw bytes, since a file name need not be UTF-8.
    const QStringList paths = ktapp::commandLinePaths(commandLine.paths, QDir::currentPath());
    if (instance.sendToRunningInstance(paths)) return 0;
    // Without the socket this run is simply not the single instance; it still works.
    if (!instance.listen()) qWarning("Not listening for later launches");
    instance.addPaths(paths);
    ktplatform::setAlertPresenter(std::make_shared<KTMessageBoxAlertPresenter>());
    // The catalog makes its library records through the model, so it goes in before the
    // catalog opens.
    ktlibraries::installLibraryModel();
    // Before the first file operation chooses the implementation for a library's items.
    ktfileops::registerLibraryOperationImpls();
    // Before the first window, so that every widget inherits the dark palette.
    ktcontrols::installApplicationLook(app);

    KTAppDelegate delegate(KTLibraryManager::defaultManager(), &KTFileManager::defaultManager(),
                           KTUserDefaults::standardUserDefaults());
    // Paths from the command line and from later launches: kept for the launch until it has
    // finished, then imported as they come.
    QObject::connect(&instance, &KTSingleInstance::pendingPathsChanged, &delegate,
                     [&] { delegate.openFiles(instance.takePendingPaths()); });
    QObject::connect(&instance, &KTSingleInstance::pathsReceived, &delegate,
                     &KTAppDelegate::openFiles);
    QObject::connect(&instance, &KTSingleInstance::activationRequested, &delegate,
                     &KTAppDelegate::activateMainWindow);
    QObject::connect(&delegate, &KTAppDelegate::launchFinished, &instance,
                     &KTSingleInstance::setLaunchFinished);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &delegate,
                     [&](QSessionManager &) { delegate.sessionWillEnd(); });
    QObject::connect(&terminationSignals, &KTTerminationSignals::terminationRequested, &delegate,
                     [&] { delegate.sessionWillEnd(); });
    delegate.openFiles(instance.takePendingPaths());
    delegate.applicationDidFinishLaunching();
    return ktapp::finishMain(app.exec(), KTLibraryManager::defaultManager(),
                             KTFileManager::defaultManager());
}
