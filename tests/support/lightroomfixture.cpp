/*
 * Writes Lightroom-style SQLite catalogs for tests and makes up large ones from counts.
 * syntheticCatalog only fills a Catalog in memory; writeCatalog creates the tables in a fresh file
 * and copies the lists of such a Catalog into them within one transaction. Writer holds the
 * database handle and one failure flag: after the first error its later calls do nothing, so
 * writeCatalog needs to check just once, at the end.
 */
#include "support/lightroomfixture.h"

#include <functional>

#include <QDir>
#include <QFile>

#include <sqlite3.h>

namespace lightroomfixture {

namespace {

// Columns without a type keep a value as it was bound, so a pick of 1.0 stays a real number.
// id_local is INTEGER PRIMARY KEY and thus SQLite's row id: it must be unique within its table,
// and SQLite assigns one when an insert leaves it out.
const char *const kSchema[] = {
    "CREATE TABLE AgLibraryRootFolder (id_local INTEGER PRIMARY KEY, id_global, absolutePath, "
    "name, relativePathFromCatalog)",
    "CREATE TABLE AgLibraryFolder (id_local INTEGER PRIMARY KEY, id_global, pathFromRoot, "
    "rootFolder INTEGER)",
    "CREATE TABLE AgLibraryFile (id_local INTEGER PRIMARY KEY, id_global, folder INTEGER, "
    "originalFilename)",
    "CREATE TABLE Adobe_images (id_local INTEGER PRIMARY KEY, id_global, captureTime, "
    "colorLabels, fileFormat, fileHeight, fileWidth, pick, rating, rootFile INTEGER)",
    "CREATE TABLE AgLibraryKeyword (id_local INTEGER PRIMARY KEY, id_global, name)",
    "CREATE TABLE AgLibraryKeywordImage (id_local INTEGER PRIMARY KEY, image INTEGER, "
    "tag INTEGER)",
    // The tables the writer edits, with the columns its positional inserts fill.
    "CREATE TABLE Adobe_variablesTable (id_local INTEGER PRIMARY KEY, id_global, name, type, "
    "value)",
    "CREATE TABLE AgLibraryCollection (id_local INTEGER PRIMARY KEY, creationId, genealogy, "
    "imageCount, name, parent INTEGER, systemOnly)",
    "CREATE TABLE AgLibraryCollectionContent (id_local INTEGER PRIMARY KEY, collection INTEGER, "
    "content, owningModule)",
    "CREATE TABLE AgLibraryCollectionImage (id_local INTEGER PRIMARY KEY, collection INTEGER, "
    "image INTEGER, pick, positionInCollection)",
};

// These change how SQLite finds rows, not which rows a query matches, so a test can use the same
// data with and without them.
const char *const kIndexes[] = {
    "CREATE INDEX index_AgLibraryFolder_rootFolder ON AgLibraryFolder(rootFolder, pathFromRoot)",
    "CREATE INDEX index_AgLibraryFile_folder ON AgLibraryFile(folder)",
    "CREATE INDEX index_Adobe_images_rootFile ON Adobe_images(rootFile)",
    "CREATE INDEX index_AgLibraryKeywordImage_image ON AgLibraryKeywordImage(image)",
};

// Owns the connection. Closing it rolls back an open transaction, so a failure before COMMIT
// leaves no half-filled tables behind.
class Writer {
public:
    explicit Writer(const QString &path) {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            m_ok = false;
    }
    // Needed after a failed open as well, since SQLite usually hands out a handle even then;
    // closing a null handle does nothing.
    ~Writer() { sqlite3_close(m_db); }

    bool ok() const { return m_ok; }

    void exec(const QString &sql) {
        if (m_ok &&
            sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            m_ok = false;
    }

    // Inserts one row per call of `values`.
    void insert(const char *sql, int rows, const std::function<QVariantList(int)> &values) {
        if (!m_ok) return;
        sqlite3_stmt *statement = nullptr;
        // Prepared even when `rows` is 0, so a statement that does not fit the schema fails for an
        // empty list too.
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            m_ok = false;
            return;
        }
        for (int row = 0; row < rows && m_ok; ++row) {
            const QVariantList list = values(row);
            // Parameters count from 1, list entries from 0. Each list needs one value per question
            // mark: a reset keeps the old bindings, so a missing value would repeat that of the
            // row before.
            for (int i = 0; i < list.size(); ++i) bind(statement, i + 1, list[i]);
            if (sqlite3_step(statement) != SQLITE_DONE) m_ok = false;
            sqlite3_reset(statement);
        }
        // Reached after a failed row too; a statement left open would make sqlite3_close refuse to
        // close the connection.
        sqlite3_finalize(statement);
    }

private:
    static void bind(sqlite3_stmt *statement, int n, const QVariant &value) {
        // The type held in the QVariant picks the SQLite type. A null QString still counts as a
        // QString and is stored as empty text; an invalid QVariant, or a type not listed such as
        // bool, becomes NULL.
        switch (value.typeId()) {
            case QMetaType::QString: {
                const QByteArray text = value.toString().toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the bytes now, because `text` is gone before
                // the statement is stepped.
                sqlite3_bind_text(statement, n, text.constData(), int(text.size()),
                                  SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::Double:
                sqlite3_bind_double(statement, n, value.toDouble());
                break;
            case QMetaType::Int:
            case QMetaType::LongLong:
                sqlite3_bind_int64(statement, n, value.toLongLong());
                break;
            default:
                sqlite3_bind_null(statement, n);
                break;
        }
    }

    sqlite3 *m_db = nullptr;
    bool m_ok = true;
};

}  // namespace

QString writeCatalog(const QString &folder, const QString &name, const Catalog &catalog) {
    const QString path = QDir(folder).filePath(name + QStringLiteral(".lrcat"));
    // An earlier catalog has to go first, as CREATE TABLE fails on a table that exists.
    QFile::remove(path);
    // mkpath also creates `folder` when it is missing, which SQLite would not do, and succeeds
    // when the directory is already there. A catalog named Trip gets "Trip Previews.lrdata" beside
    // "Trip.lrcat".
    if (!QDir(folder).mkpath(name + QStringLiteral(" Previews.lrdata"))) return {};
    Writer writer(path);
    // A single transaction spares SQLite a separate commit for each row, which would be slow for
    // large catalogs.
    writer.exec(QStringLiteral("BEGIN"));
    for (const char *sql : kSchema) writer.exec(QLatin1String(sql));
    if (catalog.withIndexes) {
        for (const char *sql : kIndexes) writer.exec(QLatin1String(sql));
    }
    writer.insert(
        "INSERT INTO AgLibraryRootFolder (id_local, id_global, absolutePath, name, "
        "relativePathFromCatalog) VALUES (?, ?, ?, ?, ?)",
        int(catalog.rootFolders.size()), [&](int i) {
            const RootFolder &root = catalog.rootFolders[i];
            return QVariantList{root.id, QStringLiteral("root-%1").arg(root.id), root.absolutePath,
                                root.name, root.relativePathFromCatalog};
        });
    writer.insert(
        "INSERT INTO AgLibraryFolder (id_local, id_global, pathFromRoot, rootFolder) VALUES (?, "
        "?, ?, ?)",
        int(catalog.folders.size()), [&](int i) {
            const Folder &f = catalog.folders[i];
            return QVariantList{f.id, QStringLiteral("folder-%1").arg(f.id), f.pathFromRoot,
                                f.rootFolder};
        });
    writer.insert(
        "INSERT INTO AgLibraryFile (id_local, id_global, folder, originalFilename) VALUES (?, ?, "
        "?, ?)",
        int(catalog.images.size()), [&](int i) {
            const Image &image = catalog.images[i];
            // Each image yields a file row here and an Adobe_images row below, both with its id:
            // image 100 becomes file 100 and image 100, whose rootFile is 100.
            return QVariantList{image.id, QStringLiteral("file-%1").arg(image.id), image.folder,
                                image.originalFilename};
        });
    writer.insert(
        "INSERT INTO Adobe_images (id_local, id_global, captureTime, colorLabels, fileFormat, "
        "fileHeight, fileWidth, pick, rating, rootFile) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        int(catalog.images.size()), [&](int i) {
            const Image &image = catalog.images[i];
            return QVariantList{image.id,          image.idGlobal,   image.captureTime,
                                image.colorLabels, image.fileFormat, image.fileHeight,
                                image.fileWidth,   image.pick,       image.rating,
                                image.id};
        });
    writer.insert("INSERT INTO AgLibraryKeyword (id_local, id_global, name) VALUES (?, ?, ?)",
                  int(catalog.keywords.size()), [&](int i) {
                      const Keyword &keyword = catalog.keywords[i];
                      return QVariantList{keyword.id, QStringLiteral("keyword-%1").arg(keyword.id),
                                          keyword.name};
                  });
    // id_local is left out, so SQLite numbers the links itself.
    writer.insert("INSERT INTO AgLibraryKeywordImage (image, tag) VALUES (?, ?)",
                  int(catalog.keywordImages.size()), [&](int i) {
                      const KeywordImage &link = catalog.keywordImages[i];
                      return QVariantList{link.image, link.tag};
                  });
    writer.insert("INSERT INTO Adobe_variablesTable (id_global, name, value) VALUES (?, ?, ?)",
                  int(catalog.variables.size()), [&](int i) {
                      const Variable &variable = catalog.variables[i];
                      return QVariantList{QStringLiteral("variable-%1").arg(i), variable.name,
                                          variable.value};
                  });
    writer.insert(
        "INSERT INTO AgLibraryCollection (id_local, creationId, genealogy, name, systemOnly) "
        "VALUES (?, 'com.adobe.ag.library.collection', ?, ?, 0.0)",
        int(catalog.collections.size()), [&](int i) {
            const Collection &collection = catalog.collections[i];
            return QVariantList{collection.id, QStringLiteral("/%1").arg(collection.id),
                                collection.name};
        });
    writer.insert(
        "INSERT INTO AgLibraryCollectionImage (id_local, collection, image, pick) VALUES (?, ?, "
        "?, 0.0)",
        int(catalog.collectionImages.size()), [&](int i) {
            const CollectionImage &row = catalog.collectionImages[i];
            return QVariantList{row.id, row.collection, row.image};
        });
    // Runs once the rows are in, so it can alter them, and before COMMIT, so a failure here
    // discards the whole content.
    for (const QString &sql : catalog.extraSQL) writer.exec(sql);
    writer.exec(QStringLiteral("COMMIT"));
    return writer.ok() ? path : QString();
}

Catalog syntheticCatalog(const QString &rootPath, int itemCount, int folderCount) {
    Catalog catalog;
    catalog.rootFolders.append({1, rootPath + u'/', QStringLiteral("Photos"), {}});
    catalog.folders.append({1, 1, QStringLiteral("")});
    // Years of months: one folder per year holding up to twelve month folders.
    int nextID = 2;
    QList<qint64> leaves;
    // folderCount includes the root folder, id 1. With 15, id 2 is 2000/, ids 3 to 14 are 2000/01/
    // to 2000/12/, and id 15 is 2001/, a year without months that gets no images.
    for (int year = 0; nextID <= folderCount; ++year) {
        const QString yearPath = QStringLiteral("%1/").arg(2000 + year);
        catalog.folders.append({nextID++, 1, yearPath});
        for (int month = 1; month <= 12 && nextID <= folderCount; ++month) {
            leaves.append(nextID);
            catalog.folders.append(
                {nextID++, 1,
                 QStringLiteral("%1%2/").arg(yearPath).arg(month, 2, 10, QLatin1Char('0'))});
        }
    }
    // With a folderCount of 2 or less there is no month folder, so the images go into the root
    // folder. The list must not stay empty, as its size is a divisor below.
    if (leaves.isEmpty()) leaves.append(1);
    for (int k = 1; k <= 20; ++k) catalog.keywords.append({k, QStringLiteral("keyword %1").arg(k)});
    catalog.images.reserve(itemCount);
    catalog.keywordImages.reserve(itemCount * 2);
    for (int i = 0; i < itemCount; ++i) {
        Image image;
        image.id = 100 + i;
        image.idGlobal = QStringLiteral("image-%1").arg(i);
        // Deals the images out in turn: with leaves 3 and 4, images 0, 1 and 2 go to folders 3, 4
        // and 3.
        image.folder = leaves[i % leaves.size()];
        image.originalFilename = QStringLiteral("IMG_%1.JPG").arg(i, 6, 10, QLatin1Char('0'));
        // Remainders make the values predictable from the index: image 70 has rating 4, is picked
        // and is labelled Red.
        image.rating = qint64(i % 6);
        image.pick = i % 10 == 0 ? 1.0 : 0.0;
        image.colorLabels = i % 7 == 0 ? QStringLiteral("Red") : QStringLiteral("");
        // Only the seconds vary, so images 0 and 60 share a capture time.
        image.captureTime =
            QStringLiteral("2012-01-01T00:00:%1").arg(i % 60, 2, 10, QLatin1Char('0'));
        catalog.images.append(image);
        catalog.keywordImages.append({image.id, qint64(1 + i % 20)});
        // The shift by 7 keeps the second keyword different from the first: image 0 gets 1 and 8,
        // image 13 gets 14 and 1.
        catalog.keywordImages.append({image.id, qint64(1 + (i + 7) % 20)});
    }
    return catalog;
}

}  // namespace lightroomfixture
