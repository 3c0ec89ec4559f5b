#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include "controls/ktcommandresponder.h"
#include "platform/ktobserverregistration.h"

class KTCatalogWarning;
class KTCommandRouter;
class KTDesktopNotifications;
class KTFileManager;
class KTLibraryManager;
class KTMainWindowController;
class KTPreferencesWindowController;
class KTTipsPaletteController;
class KTUserDefaults;
class QSessionManager;

// The application's life cycle: the launch (settings, statistics, file types, the main window,
// the restore of the Photo List or the import of the folders it was opened with), the quit (one
// requestQuit() for the Quit command, the close button and the end of the session) and the
// application-wide commands (Empty Cache, the help pages, the tips palette, Quit). Folders handed
// over by the file manager or by a second launch arrive through openFiles().
//
// Ownership: owns the main window's controller, the command router and the tips palette it made.
// The library manager, the file manager and the settings outlive it. Threads: GUI thread only.
class KTAppDelegate : public QObject, public KTCommandResponder {
    Q_OBJECT
public:
    KTAppDelegate(KTLibraryManager &libraryManager, KTFileManager *fileManager,
                  KTUserDefaults &userDefaults, QObject *parent = nullptr);
    ~KTAppDelegate() override;

    // The launch sequence; the restore follows on the next pass of the event loop.
    void applicationDidFinishLaunching();
    void registerDefaults();
    // Deletes the thumbnail folder an older version kept (never the one in use).
    void removeCacheDirectoryIfNeeded();
    void restoreOrImportPhotos();
    // Adds the photo libraries found in the user's Pictures folder to the catalog; the walk runs
    // on a worker, the catalog is changed on the GUI thread.
    void loadLibrariesInPicturesFolder();

    // The one way to quit. During the restore at launch it drops the restore and leaves the
    // catalog as it was. Refused (a beep, the window raised) while another sheet is up on the
    // main window; otherwise the main window's controller saves, cleans or asks.
    void requestQuit();
    // The session ends, or a signal asks the program to end: file operations stop (a question of
    // theirs answered Stop), then save or clean as the settings say, without asking, and quit;
    // a quit under way has its save or clean waited for; during the restore at launch, drop it
    // as a quit does; before the restore has begun, leave the catalog unopened. Only the first
    // call counts. With file operations under way, the end follows on the event loop once they
    // have stopped.
    void sessionWillEnd();

    // Folders and libraries from outside (the command line, a second launch, the file manager).
    // Refused with a beep while a sheet or a modal window is up; kept for the launch until it
    // has finished (appended, each once), then handed to the Photo List at once, which judges
    // each on its own.
    void openFiles(const QStringList &paths);
    // Another launch of the program asked for the running one: the main window comes to the
    // front, restored when it was minimized, and takes the keyboard.
    void activateMainWindow();

    bool isLaunchFinished() const { return m_launchFinished; }
    QList<QUrl> urlsToAdd() const { return m_urlsToAdd; }
    KTMainWindowController *mainWindowController() const { return m_mainWindowController.get(); }
    KTCommandRouter *commandRouter() const { return m_router; }
    // Tells the user when the Photo List will not survive; made with the main window.
    KTCatalogWarning *catalogWarning() const { return m_catalogWarning; }

    // Messages outside the window ("Comparison Succeeded"); made on first use. All of them are
    // taken back when the application becomes active.
    KTDesktopNotifications &desktopNotifications();
    void applicationDidBecomeActive();

    // Commands.
    void emptyCache();
    // Shows the preferences window, centred when it was not visible, in front; the two others
    // then show the Auto Mark or the Filtering tab.
    void showPreferences();
    void showPreferencesWithAutomarkRules();
    void showPreferencesWithFiltering();
    // The preferences window's controller: the shared one over the standard settings, or one
    // of this delegate's own over other settings (made on first use).
    KTPreferencesWindowController &preferencesWindowController();
    // Hides the tips palette when it is on screen, else shows it.
    void showHideTipsPalette();

    // KTCommandResponder.
    bool respondsToCommand(const QByteArray &command) const override;
    void performCommand(const QByteArray &command, QObject *sender) override;
    bool validateCommand(const QByteArray &command, QAction *item) override;

    // Test hooks: the pause before a sheet closes, and the Pictures folder.
    void setSheetDelayForTesting(int milliseconds) { m_sheetDelayForTesting = milliseconds; }
    void setPicturesFolderForTesting(const QString &path) { m_picturesFolder = path; }
    // Replaces how the event loop is asked to end (QCoreApplication::exit).
    void setQuitHandlerForTesting(std::function<void()> quit) { m_quit = std::move(quit); }

Q_SIGNALS:
    // The launch has finished: the Photo List was restored or the opened folders handed over,
    // and the palettes due at launch are open.
    void launchFinished();
    // The quit was decided and its work done; the event loop is asked to end after this.
    void willTerminate();

private:
    void launchCompletion();
    void terminateReply(bool terminate);
    // The quit's save left the catalog open after a failure that may pass: asks the user whether
    // to try again, stay or quit without it, and has the main window's controller do it.
    void askAfterFailedSave();
    void applicationWillTerminate();
    // The end of sessionWillEnd(), once no file operation runs.
    void endSession(bool quitUnderWay);
    void libraryManagerWillShowGrantAccess();
    bool isShowingSheetOrModal() const;
    // The process's tips palette; made on first use with the application's settings and owned
    // by the delegate.
    KTTipsPaletteController &tipsPalette();

    KTLibraryManager &m_libraryManager;
    KTFileManager *m_fileManager;
    KTUserDefaults &m_userDefaults;
    std::unique_ptr<KTMainWindowController> m_mainWindowController;
    KTCommandRouter *m_router = nullptr;
    KTCatalogWarning *m_catalogWarning = nullptr;
    std::unique_ptr<KTDesktopNotifications> m_notifications;
    std::unique_ptr<KTPreferencesWindowController> m_preferencesWindowController;
    KTCommandTable m_commands;
    KTObserverRegistration m_grantAccessObserver;
    QList<QUrl> m_urlsToAdd;
    QString m_picturesFolder;
    std::function<void()> m_quit;
    int m_sheetDelayForTesting = -1;
    bool m_launchFinished = false;
    bool m_restoreBegun = false;
    bool m_terminating = false;
    // The user chose to quit without the list whose save failed: the failure is not told again.
    bool m_quitSaveFailureAnswered = false;
    bool m_sessionEnding = false;
    bool m_willTerminateSent = false;
};
