#pragma once

#include <functional>
#include <memory>

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/ktappdelegate.h"
#include "items/ktlibrarymanager.h"
#include "platform/ktuserdefaults.h"

class KTFileManager;
class KTImage;
class KTMainWindowController;

// One run of the whole application over one catalog, settings file and Pictures folder, started
// as main() starts it but with the sheets' pause off. A quit either goes through the
// application's own (the event loop ends) or is only noted, for tests that go on after it.
// The catalog is closed with the run unless the application quit, which closes it itself; the
// library reads a quit dropped may run again after the run.
//
// Threads: the GUI thread only.
class KTAppRun {
public:
    enum class Quit { Noted, Real };

    struct Options {
        // The catalog; empty: "Library.dhlib" in the folder.
        QString catalogPath = {};
        // Not owned; null: the application's own.
        KTFileManager *fileManager = nullptr;
        Quit quit = Quit::Noted;
    };

    KTAppRun(const QString &folder, KTUserDefaults &defaults, const Options &options);
    KTAppRun(const QString &folder, KTUserDefaults &defaults)
        : KTAppRun(folder, defaults, Options()) {}
    ~KTAppRun();
    KTAppRun(const KTAppRun &) = delete;
    KTAppRun &operator=(const KTAppRun &) = delete;

    // Hands `openedPaths` to the application as its launch would, finishes the launch and waits
    // for its end; false when it did not end in time.
    [[nodiscard]] bool launch(const QStringList &openedPaths = {});
    // Imports the folder as a drop would and waits until the Photo List holds `expectedCount`
    // photos; false when it did not in time.
    [[nodiscard]] bool importFolder(const QString &path, qsizetype expectedCount);
    // The number of photos in the Photo List. REQUIRES: launched.
    qsizetype listCount() const;

    KTLibraryManager &manager() { return m_manager; }
    KTAppDelegate &delegate() { return m_delegate; }
    // REQUIRES: launched.
    KTMainWindowController &controller();
    // Whether the application asked to quit (only with Quit::Noted).
    bool quitRequested() const { return m_quitRequested; }

private:
    KTLibraryManager m_manager;
    KTAppDelegate m_delegate;
    bool m_launched = false;
    bool m_quitRequested = false;
};

// Writes the catalog at `catalog` as a quit saves it: a record of each of `photos`, files of the
// folder `root`, as `choose` sets it given the photo's index, and `libraries`, not yet read.
void writeCatalogOfFolder(const QString &catalog, const QString &root, const QStringList &photos,
                          const std::function<void(KTImage &, int)> &choose = {},
                          const QStringList &libraries = {});
// Writes the catalog at `catalog` as a quit saves it: `count` photos in the folder `root` (empty
// files, so that they are there), and `libraries`, not yet read.
void writeCatalogOfPhotos(const QString &catalog, const QString &root, int count,
                          const QStringList &libraries = {});

// The fixture of the tests that launch the whole application: a scratch folder with empty
// "Pictures" and "Photos" folders, the settings file "settings.ini" in it, and the photo
// libraries' readers installed. Each test's own settings go into m_defaults in its SetUp.
class KTAppRunTest : public ::testing::Test {
protected:
    void SetUp() override;

    // Settings for a launch that shows nothing of its own: no tips, no Media Browser, no
    // default libraries.
    void setQuietLaunch();
    // Settings for a launch that shows nothing of its own (no tips, no Media Browser, no
    // default libraries), takes the photos of the libraries it finds, and keeps the Photo List
    // between sessions.
    void setQuietLaunchTakingLibraries();
    // The files of the catalog "Library.dhlib" of the folder as the next launch finds them.
    qsizetype catalogFileCount();
    // Writes the catalog "Library.dhlib" of the folder, as a quit saves it: `count` photos in
    // the folder "Listed" (empty files, so that they are there), and `libraries`, not yet read.
    void writeCatalogOfPhotos(int count, const QStringList &libraries = {});

    QTemporaryDir m_folder;
    std::unique_ptr<KTUserDefaults> m_defaults;
};
