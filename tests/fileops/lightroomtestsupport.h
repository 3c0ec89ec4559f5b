/*
 * Builds throwaway Lightroom catalogs and runs file manager requests on them. smallCatalog
 * describes images in memory, and CatalogFolder writes them to a temporary folder together with
 * photo files and hands out operation items that point there. CatalogRun gives such items to a
 * KTFileManager and processes events until the completion handler and the delegate have both
 * reported. Afterwards rows, and value and variable on top of it, open the catalog read-only to
 * show what the run left.
 */
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "fileops/ktfilemanager.h"
#include "fileops/ktmoveoperation.h"
#include "fileops/kttrashoperation.h"
#include "fileops/lightroom/ktlightroomoperationimpl.h"
#include "foundation/ktpathmanager.h"
#include "foundation/ktsqlitedatabase.h"
#include "support/ktfileopsfakes.h"
#include "support/lightroomfixture.h"

// What the Lightroom writer's tests share: a small catalog with photos on disk, items of it, a
// file manager run that answers every question with one button, and readers of the catalog.
namespace lightroomtest {

// Images 1 to `imageCount` in one folder, "Adobe_entityIDCounter" at `counter` (a real, as the
// catalog keeps it), and selection variables for the finish to overwrite.
inline lightroomfixture::Catalog smallCatalog(const QString &photosPath, int imageCount = 4,
                                              QVariant counter = 1000.0) {
    lightroomfixture::Catalog catalog;
    // CatalogFolder::write replaces this path with the real one, so an empty `photosPath` will do
    // for a catalog that is written that way.
    catalog.rootFolders.append({1, photosPath + u'/', QStringLiteral("Photos"), {}});
    catalog.folders.append({1, 1, QStringLiteral("")});
    for (int id = 1; id <= imageCount; ++id) {
        lightroomfixture::Image image;
        // The ID also gives the other names: image 3 is "uuid-3" and "IMG_3.JPG".
        // CatalogFolder::item builds the same file name from the ID, so the two patterns must stay
        // alike.
        image.id = id;
        image.idGlobal = QStringLiteral("uuid-%1").arg(id);
        image.folder = 1;
        image.originalFilename = QStringLiteral("IMG_%1.JPG").arg(id);
        image.pick = id == 1 ? 1.0 : 0.0;
        catalog.images.append(image);
    }
    // The selection names "uuid-1", the image that is also the one with a pick flag, so trashing
    // or moving image 1 touches the selected photo.
    catalog.variables = {
        {QStringLiteral("Adobe_entityIDCounter"), counter},
        {QStringLiteral("AgLibrary_activeSources3"), QStringLiteral("s = {}\n")},
        {QStringLiteral("Adobe_libraryHasSelection"), qint64(1)},
        {QStringLiteral("Adobe_selectedImages"), QStringLiteral("uuid-1")},
        {QStringLiteral("Adobe_activeImage"), QStringLiteral("uuid-1")},
    };
    return catalog;
}

// A file that cannot be opened reads as empty, just like one without contents.
inline QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A catalog "Work.lrcat" in a folder of its own, with the photos of its images in "Photos".
struct CatalogFolder {
    QTemporaryDir dir;
    QString catalogPath;
    // The catalog as first written, for tests that compare it byte by byte after a run.
    QByteArray originalBytes;

    explicit CatalogFolder(const lightroomfixture::Catalog &catalog) { write(catalog); }
    // The photos path is left empty because the temporary folder does not exist until this object
    // is being built.
    CatalogFolder() : CatalogFolder(smallCatalog(QString())) {}

    QString photosPath() const { return dir.filePath(QStringLiteral("Photos")); }
    QUrl catalogURL() const { return QUrl::fromLocalFile(catalogPath); }

    // Takes a copy, since it changes the root folder's path. The catalog needs at least one root
    // folder: first() must not be called on an empty list.
    void write(lightroomfixture::Catalog catalog) {
        QDir(dir.path()).mkpath(QStringLiteral("Photos"));
        catalog.rootFolders.first().absolutePath = photosPath() + u'/';
        for (const auto &image : catalog.images) {
            QFile photo(QDir(photosPath()).filePath(image.originalFilename.toString()));
            // The contents differ by image, "photo uuid-1" for the first, so a photo can be
            // recognized wherever it ends up.
            if (photo.open(QIODevice::WriteOnly))
                photo.write("photo " + image.idGlobal.toByteArray());
        }
        catalogPath = lightroomfixture::writeCatalog(dir.path(), QStringLiteral("Work"), catalog);
        // ASSERT_FALSE returns from the function on failure, which gtest does not allow in a
        // constructor. That is why the work is done in this void method.
        ASSERT_FALSE(catalogPath.isEmpty());
        originalBytes = readAll(catalogPath);
    }

    // An item of the catalog for the image `imageID`.
    std::shared_ptr<KTTestOperationItem> item(qint64 imageID) const {
        auto result = std::make_shared<KTTestOperationItem>();
        result->source = KTMediaSource::Lightroom;
        result->libraryID = 7;
        result->libraryURL = catalogURL();
        result->version = QStringLiteral("3.0");
        result->versionID = imageID;
        // The path comes from the ID without a look into the catalog, so an ID that the catalog
        // lacks gives an item whose photo does not exist.
        result->path = QDir(photosPath()).filePath(QStringLiteral("IMG_%1.JPG").arg(imageID));
        result->title = QStringLiteral("IMG_%1.JPG").arg(imageID);
        return result;
    }
    KTOperationItemList items(std::initializer_list<qint64> imageIDs) const {
        KTOperationItemList list;
        for (qint64 id : imageIDs) list.push_back(item(id));
        return list;
    }
};

// Answers every question with `button`, and records the questions.
struct AnsweringDelegate : KTFileOperationDelegate {
    QString button = QStringLiteral("Skip");
    std::vector<KTFileOperationAlert> alerts;
    int finished = 0;

    void fileOperationDidStart(KTFileOperation &) override {}
    void fileOperationIsProcessingItem(KTFileOperation &,
                                       const std::shared_ptr<KTOperationItem> &) override {}
    void fileOperationDidFinish(KTFileOperation &) override { ++finished; }
    KTFileOperationAlertAnswer fileOperationAnswerAlert(
        KTFileOperation &, const KTFileOperationAlert &alert) override {
        alerts.push_back(alert);
        // The title must match exactly. If the alert has no such button, indexOf gives -1 as the
        // answer, so `button` has to be one that the expected alert offers.
        return {int(alert.buttonTitles.indexOf(button)), false};
    }
};

// One request through a file manager of its own, waited for to its end.
struct CatalogRun {
    // Declared before the manager, which gets its address, and so destroyed after it.
    KTCountingSleepInhibitor inhibitor;
    KTFileManager manager{&inhibitor};
    AnsweringDelegate delegate;
    // Empty until the completion handler runs, which tells "not finished yet" from "finished with
    // no items".
    std::optional<KTOperationItemList> processed;

    CatalogRun() { ktfileops::registerLightroomOperationImpl(); }

    KTFileOperation::CompletionHandler completion() {
        // The handler keeps a pointer to this object, which must therefore outlive the operation.
        return [this](const KTOperationItemList &items) { processed = items; };
    }
    bool finish(const std::shared_ptr<KTFileOperation> &operation) {
        // No operation means that the manager started nothing, so the EXPECT_TRUE in trash or move
        // reports it.
        if (!operation) return false;
        operation->setDelegate(&delegate);
        // Waits for both signals, whichever comes first. Neither is reset, so a second request on
        // the same object would appear finished at once; use a new CatalogRun for it.
        return processEventsUntil([this] { return processed.has_value() && delegate.finished; });
    }
    KTOperationItemList trash(const KTOperationItemList &items,
                              KTFileOperation::ItemCheck check = {}) {
        EXPECT_TRUE(finish(manager.asyncMoveItemsToTrash(items, completion(), std::move(check))));
        // If the wait failed, the result is an empty list and the test goes on with the failure
        // recorded.
        return processed.value_or(KTOperationItemList());
    }
    KTOperationItemList move(const KTOperationItemList &items, const QString &folder) {
        EXPECT_TRUE(
            finish(manager.asyncMoveItems(items, QUrl::fromLocalFile(folder), completion())));
        return processed.value_or(KTOperationItemList());
    }
};

// The rows of a query on the catalog, each a list of its columns.
inline QList<QVariantList> rows(const QString &catalogPath, const QString &sql,
                                const QVariantList &values = {}) {
    QList<QVariantList> result;
    const auto database = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(catalogPath));
    KTError error;
    if (!database->openReadOnly(true, &error)) {
        // Records a failure without stopping the test, so an empty result can mean a failed query
        // as well as one without rows.
        ADD_FAILURE() << "cannot open " << catalogPath.toStdString() << ": " << error;
        return result;
    }
    std::optional<KTSQLiteResultSet> results = database->executeQuery(sql, values, &error);
    if (!results) {
        ADD_FAILURE() << sql.toStdString() << ": " << error;
        return result;
    }
    while (results->next() == KTSQLResultSetStatus::Row) {
        QVariantList row;
        for (int i = 0; i < results->numberOfColumns(); ++i)
            row.append(results->objectForColumnIndex(i));
        result.append(row);
    }
    results->close();
    return result;
}

inline QVariant value(const QString &catalogPath, const QString &sql,
                      const QVariantList &values = {}) {
    const QList<QVariantList> found = rows(catalogPath, sql, values);
    // Takes the first column of the last row. No rows give an invalid QVariant, so a missing
    // variable differs from an empty string.
    return found.isEmpty() ? QVariant() : found.last().value(0);
}

inline QVariant variable(const QString &catalogPath, const QString &name) {
    return value(catalogPath,
                 QStringLiteral("SELECT value FROM Adobe_variablesTable WHERE name = ?"), {name});
}

inline bool integrityOK(const QString &catalogPath) {
    // SQLite answers with the single row "ok" or with rows that describe the damage. A catalog
    // that cannot be opened gives an empty string here and so counts as not intact.
    return value(catalogPath, QStringLiteral("PRAGMA integrity_check")).toString() == "ok";
}

// Where the working copy of the catalog is made.
inline QString workingCopyPath(const QUrl &catalogURL) {
    return KTPathManager::defaultManager()
        .temporaryFileURLAppropriateForURL(catalogURL)
        .toLocalFile();
}

}  // namespace lightroomtest
