#include "app/heldplacetest.h"

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QUrl>

#include "app/ktmainwindowcontroller.h"
#include "controls/ktsheetrecord.h"
#include "foundation/ktsqlitedatabase.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktlibrarymanager.h"
#include "support/albumdatafixture.h"
#include "support/testutils.h"
#include "views/dialogs/ktfoundlibrariesdialog.h"
#include "views/photolist/ktstagesetupcontroller.h"

using testutils::waitUntil;

void KTHeldPlaceTest::SetUp() {
    KTAppRunTest::SetUp();
    if (HasFatalFailure()) return;
    setQuietLaunchTakingLibraries();
}

QString KTHeldPlaceTest::catalogPath() const {
    return m_folder.filePath(QStringLiteral("Library.dhlib"));
}

void KTHeldPlaceTest::saveFolder(const QString &root, int count,
                                 const std::function<void(KTImage &, int)> &choose) {
    ASSERT_TRUE(QDir().mkpath(root));
    KTLibraryManager manager(QUrl::fromLocalFile(catalogPath()));
    manager.prepareToUse();
    manager.readDataFromDatabase();
    auto folder = manager.createFolderWithURL(QUrl::fromLocalFile(root));
    manager.addFolders({folder});
    KTImageList files;
    for (int i = 0; i < count; ++i) {
        const QString path = root + QStringLiteral("/photo-%1.jpg").arg(i);
        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 50, 200, 200));
        ASSERT_TRUE(image.save(path, "JPEG"));
        auto file = manager.createFileWithURL(QUrl::fromLocalFile(path));
        file->setFileType(QStringLiteral("public.jpeg"));
        choose(*file, i);
        folder->addFile(file);
        files.append(file);
    }
    manager.addFiles(files);
    manager.prepareToTerminate();
}

void KTHeldPlaceTest::writeLibrary(const QString &path, int count) {
    albumdatafixture::Library library;
    library.archivePath = path;
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/Originals")));
    for (int i = 0; i < count; ++i) {
        albumdatafixture::Image image;
        image.key = QString::number(i + 1);
        image.guid = QStringLiteral("image-%1").arg(i);
        image.caption = QStringLiteral("Photo %1").arg(i);
        image.originalPath = QStringLiteral("%1/Originals/%2.jpg").arg(path).arg(i);
        QImage photo(32, 24, QImage::Format_RGB32);
        photo.fill(QColor::fromHsv(i * 60, 200, 200));
        ASSERT_TRUE(photo.save(image.originalPath, "JPEG"));
        library.images.append(image);
    }
    ASSERT_TRUE(testutils::writeFile(
        path + QStringLiteral("/AlbumData.xml"),
        albumdatafixture::propertyListData(albumdatafixture::albumData(library), true)));
}

bool KTHeldPlaceTest::takeFoundLibraries(KTAppRun &run) {
    KTFoundLibrariesDialog *dialog = nullptr;
    if (!waitUntil([&] {
            dialog = qobject_cast<KTFoundLibrariesDialog *>(
                ktcontrols::attachedSheet(run.controller().window()));
            return dialog != nullptr;
        }))
        return false;
    dialog->defaultButtonClick();
    return true;
}

void KTHeldPlaceTest::launchKeepingHeldPhotos(KTAppRun &run) {
    ASSERT_TRUE(run.launch());
    auto *notice =
        qobject_cast<QMessageBox *>(ktcontrols::attachedSheet(run.controller().window()));
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text(), "Some saved photos are not in the Photo List.");
    for (QAbstractButton *button : notice->buttons()) {
        if (button->text() == QStringLiteral("Keep")) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no Keep button";
}

void KTHeldPlaceTest::quitSaving(KTAppRun &run) {
    ASSERT_TRUE(waitUntil([&] { return !run.controller().setupViewController()->isLoading(); }));
    run.delegate().requestQuit();
    ASSERT_TRUE(waitUntil([&] { return run.quitRequested(); }));
}

qint64 KTHeldPlaceTest::catalogValue(const QString &query) {
    auto catalog = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(catalogPath()));
    EXPECT_TRUE(catalog->openReadOnly(true));
    auto rows = catalog->executeQuery(query);
    const qint64 value =
        rows && rows->next() == KTSQLResultSetStatus::Row ? rows->longLongForColumnIndex(0) : -1;
    if (rows) rows->close();
    catalog->close();
    return value;
}
