/*
 * Runs the whole application over a catalog in a given folder and prepares catalogs for it to
 * open. A run builds the library manager first, then the delegate over it, and launching waits for
 * the delegate's signal. The catalog helpers work without a delegate: they open a manager of their
 * own, read or add records, and terminate it. A test sets its preferences and writes its catalog
 * before it launches the run.
 */
#include "app/ktapprun.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "app/ktmainwindowcontroller.h"
#include "controls/ktsettingskeys.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktitemcontainer.h"
#include "libraries/ktinstalllibrarymodel.h"
#include "platform/ktdroppableread.h"
#include "platform/ktuserdefaults.h"
#include "support/testutils.h"

using testutils::waitUntil;

KTAppRun::KTAppRun(const QString &folder, KTUserDefaults &defaults, const Options &options)
    : m_manager(QUrl::fromLocalFile(options.catalogPath.isEmpty()
                                        ? folder + QStringLiteral("/Library.dhlib")
                                        : options.catalogPath)),
      m_delegate(m_manager, options.fileManager, defaults) {
    m_delegate.setSheetDelayForTesting(0);
    m_delegate.setPicturesFolderForTesting(folder + QStringLiteral("/Pictures"));
    if (options.quit == Quit::Noted)
        m_delegate.setQuitHandlerForTesting([this] { m_quitRequested = true; });
    // Connected before any launch, so a signal emitted while launching is still recorded.
    QObject::connect(&m_delegate, &KTAppDelegate::launchFinished, [this] { m_launched = true; });
}

KTAppRun::~KTAppRun() {
    if (!m_quitRequested) m_manager.prepareToTerminate();
    // A quit drops the library reads for the rest of the process; a test's process goes on.
    ktplatform::resumeDroppedReadsForTesting();
}

// The paths are handed over before launching finishes. m_launched is never reset, so the wait
// tells something only on the first call.
bool KTAppRun::launch(const QStringList &openedPaths) {
    m_delegate.openFiles(openedPaths);
    m_delegate.applicationDidFinishLaunching();
    return waitUntil([this] { return m_launched; });
}

bool KTAppRun::importFolder(const QString &path, qsizetype expectedCount) {
    m_delegate.openFiles({path});
    // Compares the whole list, not just the additions: with 3 photos listed and 2 to come, pass 5.
    // A count that already matches ends the wait.
    return waitUntil([&] { return listCount() == expectedCount; });
}

qsizetype KTAppRun::listCount() const {
    return m_delegate.mainWindowController()->itemsContainer()->numberOfItems();
}

KTMainWindowController &KTAppRun::controller() { return *m_delegate.mainWindowController(); }

void KTAppRunTest::SetUp() {
    ktlibraries::installLibraryModel();
    // A failure here returns at once and leaves m_defaults null.
    ASSERT_TRUE(m_folder.isValid());
    QDir(m_folder.path()).mkpath(QStringLiteral("Pictures"));
    QDir(m_folder.path()).mkpath(QStringLiteral("Photos"));
    m_defaults =
        std::make_unique<KTUserDefaults>(m_folder.filePath(QStringLiteral("settings.ini")));
}

void KTAppRunTest::setQuietLaunch() {
    m_defaults->setBool(kKTShowTipsOnLaunchKey, false);
    m_defaults->setBool(kKTShowMediaBrowserOnLaunchKey, false);
    m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
}

void KTAppRunTest::setQuietLaunchTakingLibraries() {
    setQuietLaunch();
    m_defaults->setBool(kKTFoundLibrariesShouldImportItemsKey, true);
    m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 1);
}

// Opens the catalog through a second manager, and takes the count before terminating it.
qsizetype KTAppRunTest::catalogFileCount() {
    KTLibraryManager manager(
        QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("Library.dhlib"))));
    manager.prepareToUse();
    manager.readDataFromDatabase();
    const qsizetype count = manager.allFiles().size();
    manager.prepareToTerminate();
    return count;
}

void writeCatalogOfFolder(const QString &catalog, const QString &root, const QStringList &photos,
                          const std::function<void(KTImage &, int)> &choose,
                          const QStringList &libraries) {
    // A failed ASSERT leaves only this function; the calling test goes on unless it checks for
    // fatal failures.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(catalog).absolutePath()));
    KTLibraryManager manager(QUrl::fromLocalFile(catalog));
    manager.prepareToUse();
    manager.readDataFromDatabase();
    auto folder = manager.createFolderWithURL(QUrl::fromLocalFile(root));
    manager.addFolders({folder});
    KTImageList files;
    for (qsizetype i = 0; i < photos.size(); ++i) {
        auto file = manager.createFileWithURL(QUrl::fromLocalFile(photos[i]));
        file->setFileType(QStringLiteral("public.jpeg"));
        // Runs after the type is set, so `choose` can replace it; an empty function is skipped.
        if (choose) choose(*file, int(i));
        folder->addFile(file);
        files.append(file);
    }
    manager.addFiles(files);
    KTLibraryList added;
    for (const QString &path : libraries) {
        if (auto library = manager.createLibraryWithURL(QUrl::fromLocalFile(path)))
            added.append(library);
    }
    // Null libraries were not appended, so 2 paths with one refused give 1 against 2 and fail
    // here.
    ASSERT_EQ(added.size(), libraries.size());
    if (!added.isEmpty()) manager.addLibraries(added, false);
    manager.prepareToTerminate();
}

void writeCatalogOfPhotos(const QString &catalog, const QString &root, int count,
                          const QStringList &libraries) {
    ASSERT_TRUE(QDir().mkpath(root));
    QStringList photos;
    // A count of 2 gives listed-0.jpg and listed-1.jpg; 0 gives a catalog with the folder alone.
    for (int i = 0; i < count; ++i) {
        // There, or the restore would say that they could not be located.
        photos.append(root + QStringLiteral("/listed-%1.jpg").arg(i));
        ASSERT_TRUE(testutils::writeFile(photos.last(), QByteArray()));
    }
    writeCatalogOfFolder(catalog, root, photos, {}, libraries);
}

// The leading :: is needed because this method's name hides the free function's.
void KTAppRunTest::writeCatalogOfPhotos(int count, const QStringList &libraries) {
    ::writeCatalogOfPhotos(m_folder.filePath(QStringLiteral("Library.dhlib")),
                           m_folder.filePath(QStringLiteral("Listed")), count, libraries);
}
