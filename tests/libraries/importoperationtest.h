/*
 * Gives each test a fresh temporary folder with a catalog inside it, and the helpers to fill that
 * folder, import from it and write the outcome back. A test makes files with relative paths,
 * builds an operation over them, runs it on the fixture's queue and gets back the list of posted
 * notifications. Running an import does not itself call the manager's add and update methods here;
 * that happens when the test passes the list to the storing step. Tests can therefore check the
 * notifications and the stored catalog separately.
 */
#pragma once

// The fixture of the import operation's tests: a library manager over a catalog in a folder of its
// own, the photos and files the tests write there, an import of some of them run to its end on a
// queue, and what the setup stage does with its notifications.

#include <memory>

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "imaging/ktimageloading.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktlibrarymanager.h"
#include "libraries/ktimportoperation.h"
#include "libraries/ktinstalllibrarymodel.h"
#include "libraries/ktlibrary.h"
#include "platform/ktoperationqueue.h"
#include "support/metadatafixtures.h"
#include "support/notificationrecorder.h"
#include "support/testutils.h"

namespace importoperationtests {

inline QSet<QString> imageTypes() {
    const QSet<QString> &types = ktimaging::supportedImageTypeIdentifiers();
    return QSet<QString>(types.cbegin(), types.cend());
}

// Keeps the order of the list and any duplicates, so a test that compares without regard to order
// must sort first.
inline QStringList pathsOf(const KTImageList &files) {
    QStringList paths;
    for (const auto &file : files) paths.append(file->filePath());
    return paths;
}

inline QStringList pathsOf(const KTFolderList &folders) {
    QStringList paths;
    for (const auto &folder : folders) paths.append(folder->folderPath());
    return paths;
}

class KTImportOperationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ktlibraries::installLibraryModel(); }

    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The catalog sits in a subfolder of its own, so importing a sibling folder does not walk
        // over the database.
        m_manager = std::make_unique<KTLibraryManager>(
            QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("Catalog/Library.dhlib"))));
        m_manager->prepareToUse();
        m_manager->readDataFromDatabase();
    }
    void TearDown() override { m_manager->prepareToTerminate(); }

    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    // Missing parent folders are created first. The checks are EXPECT because gtest's ASSERT
    // macros need a function returning void; after a failure the path is still returned.
    QString makeJPEG(const QString &relative, QSize size = {64, 48}) {
        metadatafixtures::FixtureImage fixture = metadatafixtures::cameraImage();
        fixture.size = size;
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path(relative)).path()));
        EXPECT_TRUE(metadatafixtures::writeJPEG(path(relative), fixture));
        return path(relative);
    }
    // The content is only the letter x repeated, 10 bytes by default, so even a file named .jpg
    // holds no image data.
    QString makeFile(const QString &relative, qsizetype bytes = 10) {
        EXPECT_TRUE(testutils::writeFile(path(relative), QByteArray(bytes, 'x')));
        return path(relative);
    }
    // Only configures the operation; nothing runs until it is queued. An absolute path also works,
    // since QDir::filePath returns it unchanged.
    std::shared_ptr<KTImportOperation> importOf(const QStringList &relatives) {
        auto operation = std::make_shared<KTImportOperation>(*m_manager);
        QList<QUrl> urls;
        for (const QString &relative : relatives) urls.append(QUrl::fromLocalFile(path(relative)));
        operation->setImportURLs(urls);
        operation->setAllTypes(imageTypes());
        return operation;
    }
    // Runs the operation and returns what it posted, once its finish notification has come.
    QList<KTNotification> run(const std::shared_ptr<KTImportOperation> &operation) {
        // The recorder must exist before the operation is queued, or early notifications could be
        // missed.
        NotificationRecorder recorder(operation.get());
        m_queue.addOperation(operation);
        m_queue.waitUntilEmpty();
        EXPECT_TRUE(recorder.waitFor(kKTImportOperationDidFinishNotification));
        return recorder.notifications;
    }
    // What the setup stage does with the notifications: store them through the manager.
    void store(const QList<KTNotification> &notifications) {
        // Follows the posted order, so folders posted before their photos are also added before
        // them. Names not matched below are skipped.
        for (const auto &n : notifications) {
            if (n.name() == kKTImportOperationDidUpdateFilesNotification) {
                m_manager->updateFiles(
                    n.value(kKTImportOperationUpdatedFilesKey).value<KTImageList>());
                m_manager->updateFolders(
                    n.value(kKTImportOperationUpdatedFoldersKey).value<KTFolderList>());
            } else if (n.name() == kKTImportOperationDidCreateFoldersNotification) {
                m_manager->addFolders(
                    n.value(kKTImportOperationCreatedFoldersKey).value<KTFolderList>());
                m_manager->addLibraries(
                    n.value(kKTImportOperationCreatedLibrariesKey).value<KTLibraryList>(), false);
            } else if (n.name() == kKTImportOperationDidCreateFilesNotification) {
                m_manager->addFiles(
                    n.value(kKTImportOperationCreatedFilesKey).value<KTImageList>());
            }
        }
    }

    // Members are destroyed in reverse order: the queue, then the manager, and last the folder
    // that holds the catalog.
    QTemporaryDir m_dir;
    std::unique_ptr<KTLibraryManager> m_manager;
    KTOperationQueue m_queue{QStringLiteral("import test")};
};

}  // namespace importoperationtests
