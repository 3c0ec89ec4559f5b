/*
 * Sets up on disk, and then drives in a running application, a catalog whose photos lie in a place
 * that was missing at launch. The files and the catalog come first, then a launch over them, then
 * steps that act through the controller and its sheets and poll with waitUntil where the
 * application works on its own. The void steps report by fatal assertions, which end only the step
 * itself, so a test has to check HasFatalFailure before it goes on; the bool steps leave the
 * verdict to the caller.
 */
#include "app/heldplacetest.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QUrl>

#include "app/ktmainwindowcontroller.h"
#include "browser/ktbrowserview.h"
#include "controls/ktsheetrecord.h"
#include "foundation/ktsqlitedatabase.h"
#include "items/ktlibraryinterface.h"
#include "libraries/ktlibrarynode.h"
#include "support/albumdatafixture.h"
#include "support/lightroomfixture.h"
#include "support/testutils.h"
#include "views/dialogs/ktfoundlibrariesdialog.h"
#include "views/mediapalette/ktmediapalettecontroller.h"
#include "views/photolist/ktstagesetupcontroller.h"

using testutils::waitUntil;

void KTHeldPlaceTest::SetUp() {
    KTAppRunTest::SetUp();
    // A fatal failure in the base's SetUp returns only from there, so without this check the
    // settings would be touched on a half-made fixture.
    if (HasFatalFailure()) return;
    setQuietLaunchTakingLibraries();
}

QString KTHeldPlaceTest::catalogPath() const {
    return m_folder.filePath(QStringLiteral("Library.dhlib"));
}

void KTHeldPlaceTest::saveFolder(const QString &root, int count,
                                 const std::function<void(KTImage &, int)> &choose,
                                 const QStringList &libraries) {
    ASSERT_TRUE(QDir().mkpath(root));
    QStringList photos;
    for (int i = 0; i < count; ++i) {
        photos.append(root + QStringLiteral("/photo-%1.jpg").arg(i));
        QImage image(32, 24, QImage::Format_RGB32);
        // Hues step by 50 to give each photo its own colour: indexes 0 to 7 give 0 to 350, while
        // index 8 would give 400, beyond the 359 that fromHsv takes.
        image.fill(QColor::fromHsv(i * 50, 200, 200));
        ASSERT_TRUE(image.save(photos.last(), "JPEG"));
    }
    writeCatalogOfFolder(catalogPath(), root, photos, choose, libraries);
}

void KTHeldPlaceTest::writeLibrary(const QString &path, int count) {
    const albumdatafixture::Library library = albumdatafixture::libraryOfPhotos(path, count);
    ASSERT_TRUE(albumdatafixture::writeOriginals(library));
    ASSERT_TRUE(albumdatafixture::writeLibrary(path, library, true));
}

QString KTHeldPlaceTest::writeCatalogOfMasters(const QString &masters) {
    lightroomfixture::Catalog lightroom;
    // `masters` must come without a trailing slash: one is added here, and fileName() of a path
    // that ends in one is empty.
    lightroom.rootFolders = {
        {1, masters + QStringLiteral("/"), QFileInfo(masters).fileName(), QVariant()}};
    lightroom.folders = {{1, 1, QStringLiteral("")}};
    // Names and sizes match what saveFolder writes, so both catalogs can mean the same files; the
    // last image, i = 3, is id 13, photo-3.jpg, taken on the fourth day.
    for (int i = 0; i < 4; ++i) {
        lightroomfixture::Image image;
        image.id = 10 + i;
        image.idGlobal = QStringLiteral("uuid-%1").arg(i);
        image.folder = 1;
        image.originalFilename = QStringLiteral("photo-%1.jpg").arg(i);
        image.fileHeight = 24.0;
        image.fileWidth = 32.0;
        image.captureTime = QStringLiteral("2020-01-0%1T10:00:00").arg(i + 1);
        lightroom.images.append(image);
    }
    return lightroomfixture::writeCatalog(m_folder.filePath(QStringLiteral("Catalogs")),
                                          QStringLiteral("Cat1"), lightroom);
}

bool KTHeldPlaceTest::takeFoundLibraries(KTAppRun &run) {
    KTFoundLibrariesDialog *dialog = nullptr;
    // Another sheet, or none, casts to null and the wait goes on, so only the expected dialog is
    // answered.
    if (!waitUntil([&] {
            dialog = qobject_cast<KTFoundLibrariesDialog *>(
                ktcontrols::attachedSheet(run.controller().window()));
            return dialog != nullptr;
        }))
        return false;
    dialog->defaultButtonClick();
    return true;
}

bool KTHeldPlaceTest::addPhotosFromTheMediaBrowser(KTAppRun &run) {
    if (!run.controller().sendCommand("toggleMediaPalette:", nullptr)) return false;
    KTMediaPaletteController *palette = run.controller().mediaPaletteIfExists();
    if (!palette || !waitUntil([&] { return !palette->isReading(); })) return false;
    const KTLibraryList libraries = run.manager().allLibraries();
    // Exactly one library makes front() both valid and unambiguous.
    if (libraries.size() != 1) return false;
    palette->selectLibraryNode(dynamic_cast<const KTLibraryNode *>(libraries.front().get()));
    if (palette->imageBrowser()->numberOfItems() == 0) return false;
    palette->addItemsToBrowser();
    return true;
}

void KTHeldPlaceTest::launchWithPlaceAway(KTAppRun &run, const QString &place) {
    // The new name is a sibling ("Photos" becomes "Photos away"), so `place` must not end in a
    // slash. A fatal failure before the last line leaves it renamed.
    const QString away = place + QStringLiteral(" away");
    ASSERT_TRUE(QDir().rename(place, away));
    ASSERT_TRUE(run.launch());
    auto *notice =
        qobject_cast<QMessageBox *>(ktcontrols::attachedSheet(run.controller().window()));
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text(), "Some saved photos are not in the Photo List.");
    QAbstractButton *keep = nullptr;
    for (QAbstractButton *button : notice->buttons())
        if (button->text() == QStringLiteral("Keep")) keep = button;
    ASSERT_TRUE(keep) << "no Keep button";
    keep->click();
    EXPECT_EQ(run.listCount(), 0);
    ASSERT_TRUE(QDir().rename(away, place));
}

void KTHeldPlaceTest::quitSaving(KTAppRun &run) {
    // Quitting waits for the loading, so the list that is saved is the complete one.
    ASSERT_TRUE(waitUntil([&] { return !run.controller().setupViewController()->isLoading(); }));
    run.delegate().requestQuit();
    ASSERT_TRUE(waitUntil([&] { return run.quitRequested(); }));
}

qint64 KTHeldPlaceTest::catalogValue(const QString &query) {
    auto catalog = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(catalogPath()));
    // Not an ASSERT, which cannot be used in a function that returns a value. A failed query also
    // gives -1, so a stored -1 cannot be told from no row.
    EXPECT_TRUE(catalog->openReadOnly(true));
    auto rows = catalog->executeQuery(query);
    const qint64 value =
        rows && rows->next() == KTSQLResultSetStatus::Row ? rows->longLongForColumnIndex(0) : -1;
    if (rows) rows->close();
    catalog->close();
    return value;
}
