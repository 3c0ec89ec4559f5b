/*
 * Turns the rows of a Lightroom catalog into albums and items. A reader that lives for one call
 * loads the root folders, compiles three statements it reuses from folder to folder, and grows
 * each root's tree from a work list, reading a folder's images as it is placed. The finished trees
 * are flattened into one item map, and keywords are attached last, through that map, to the same
 * item objects the albums hold. Root paths are settled first because folder and file paths are
 * built on them; under a root without a path the folders remain but their images are skipped.
 */
#include "libraries/lightroom/ktlightroomcatalogtree.h"

#include <cmath>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include "foundation/ktpathutils.h"
#include "foundation/ktsqlitedatabase.h"
#include "foundation/ktsqlitepreparedstatement.h"
#include "foundation/ktsqliteresultset.h"
#include "foundation/ktuttype.h"
#include "imaging/ktimageloading.h"
#include "items/ktlibrarymanager.h"
#include "libraries/ktlibrary.h"
#include "libraries/ktlibraryalbum.h"
#include "libraries/ktlibraryitem.h"
#include "platform/ktlogging.h"
#include "platform/ktvolumes.h"

namespace ktlibraries {

namespace {

const QString kRootFoldersSQL = QStringLiteral(
    " SELECT   id_local,   absolutePath,   name,   relativePathFromCatalog FROM "
    "AgLibraryRootFolder ORDER BY name ASC");
// The join gives one row per image record, so a file with two records in Adobe_images yields two
// items with the same path and different ids. The pick condition leaves out negative values, and
// also rows whose pick is NULL, because a comparison with NULL is not true.
const QString kFolderImagesSQL = QStringLiteral(
    " SELECT   ai.id_local,   ai.id_global,   ai.colorLabels,   ai.fileFormat,   ai.fileHeight,  "
    " ai.fileWidth,   ai.rating,   ai.pick,   alf.originalFilename FROM AgLibraryFile alf   "
    "INNER JOIN Adobe_images ai ON alf.id_local = ai.rootFile WHERE alf.folder = ?   AND ai.pick "
    ">= 0.0 ORDER BY ai.captureTime ASC");
// Images lying directly in the root belong to folder rows whose pathFromRoot is NULL or empty, so
// the parameter is the root's id and the subquery finds those rows. The selected columns must stay
// the same as in kFolderImagesSQL: itemsOfFolder() reads both results through one list of names.
const QString kRootImagesSQL = QStringLiteral(
    " SELECT   ai.id_local,   ai.id_global,   ai.colorLabels,   ai.fileFormat,   ai.fileHeight,  "
    " ai.fileWidth,   ai.rating,   ai.pick,   alf.originalFilename FROM AgLibraryFile alf   "
    "INNER JOIN Adobe_images ai ON alf.id_local = ai.rootFile WHERE alf.folder IN (     SELECT "
    "id_local     FROM AgLibraryFolder     WHERE rootFolder = ? AND (pathFromRoot IS NULL OR "
    "pathFromRoot = '')   )   AND ai.pick >= 0.0 ORDER BY ai.captureTime ASC");
// The parameters are the root's id, a pattern of paths to take and a pattern of paths to leave
// out.
const QString kChildFoldersSQL = QStringLiteral(
    " SELECT   id_local,   pathFromRoot FROM AgLibraryFolder WHERE rootFolder = ?   AND "
    "(pathFromRoot LIKE ? AND NOT (pathFromRoot LIKE ?)) ORDER BY pathFromRoot ASC");
const QString kKeywordsSQL = QStringLiteral(" SELECT   id_local,   name FROM AgLibraryKeyword");
const QString kImageKeywordsSQL =
    QStringLiteral(" SELECT   image,   tag FROM AgLibraryKeywordImage");

// The columns of one result set by position, looked up once. A column the result lacks reads as
// NULL: catalogs of other versions may differ.
class KTRow {
public:
    // Keeps a reference to the result set, which has to outlive this object. Nothing is read from
    // a record yet: value() asks the result set for its current one, so a single KTRow made before
    // the loop serves each step of it.
    KTRow(const KTSQLiteResultSet &results, std::initializer_list<const char *> names)
        : m_results(results) {
        for (const char *name : names) {
            const QString column = QLatin1String(name);
            m_indexes.append(results.hasColumn(column) ? results.columnIndexForName(column) : -1);
        }
    }
    // The value of the n-th name given; invalid for NULL or a missing column.
    QVariant value(int n) const {
        // A position beyond the names given also falls back to -1 and so reads as NULL.
        const int index = m_indexes.value(n, -1);
        return index < 0 ? QVariant() : m_results.objectForColumnIndex(index);
    }

private:
    const KTSQLiteResultSet &m_results;
    QList<int> m_indexes;
};

// SQLite types values per record rather than per column, so an id or a size may arrive as a real
// number. It is then cut toward zero, 3.9 to 3. Text and NULL give no value.
std::optional<qint64> integerValue(const QVariant &value) {
    if (value.typeId() == QMetaType::LongLong) return value.toLongLong();
    if (value.typeId() == QMetaType::Double) {
        const double number = value.toDouble();
        // The limit lies a little below the largest qint64, about 9.22e18, because converting a
        // double outside the target range is undefined behaviour. NaN and infinity are refused for
        // the same reason.
        if (std::isfinite(number) && std::abs(number) < 9.0e18) return qint64(number);
    }
    return std::nullopt;
}

std::optional<double> numberValue(const QVariant &value) {
    if (value.typeId() == QMetaType::LongLong) return double(value.toLongLong());
    if (value.typeId() == QMetaType::Double) return value.toDouble();
    return std::nullopt;
}

// A null string means that the column held no text. rootFolderPath(), rootFolders() and
// keywordNames() test for it with isNull(), so keep it distinct from an empty string.
QString textValue(const QVariant &value) {
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// Compares the exact text, so "red" or a label with custom wording gives no label.
std::optional<int> labelForColorLabels(const QString &text) {
    static const QHash<QString, int> labels{{QStringLiteral("Red"), 1},
                                            {QStringLiteral("Yellow"), 3},
                                            {QStringLiteral("Green"), 4},
                                            {QStringLiteral("Blue"), 5},
                                            {QStringLiteral("Purple"), 6}};
    const auto it = labels.constFind(text);
    if (it == labels.cend()) return std::nullopt;
    return *it;
}

// The format stored in the catalog decides first, so "JPG" gives Image whatever the path looks
// like. Other values, a missing one included, fall back to the type identifier of the path. On
// NotDetermined itemsOfFolder() skips the image.
KTMediaType mediaTypeFor(const QString &fileFormat, const QString &masterPath) {
    static const QStringList images{QStringLiteral("JPG"), QStringLiteral("RAW"),
                                    QStringLiteral("DNG"), QStringLiteral("PSD"),
                                    QStringLiteral("TIFF")};
    if (images.contains(fileFormat)) return KTMediaType::Image;
    if (fileFormat == QLatin1String("VIDEO")) return KTMediaType::Movie;
    const QString identifier = KTUTType::identifierForPath(masterPath);
    if (identifier.isEmpty()) return KTMediaType::NotDetermined;
    return ktimaging::mediaTypeOfTypeIdentifier(identifier);
}

// A root folder's path on this machine. The catalog stores the path of the Mac that wrote it:
// a catalog moved with its photos finds them through relativePathFromCatalog, and a folder on
// an external disk ("/Volumes/<name>/…") through the place that disk is mounted here.
QString rootFolderPath(const QVariant &absolutePath, const QVariant &relativePathFromCatalog,
                       const QString &catalogFolder) {
    QString path = textValue(absolutePath);
    if (!path.isEmpty()) path = QDir::cleanPath(path);
    const QString relative = textValue(relativePathFromCatalog);
    if (!relative.isNull()) {
        // With the catalog in "/home/x/LR" and the relative path "../Photos/", the candidate is
        // "/home/x/Photos". It wins over a different stored path as soon as it is a directory,
        // even if the stored path exists too.
        const QString candidate = QDir::cleanPath(catalogFolder + u'/' + relative);
        if (candidate != path && QFileInfo(candidate).isDir()) return candidate;
    }
    static const QString kVolumes = QStringLiteral("/Volumes/");
    if (path.startsWith(kVolumes) && !QFileInfo::exists(path)) {
        // For "/Volumes/Photos/2020" the prefix has 9 characters and end is 15, so the name is
        // "Photos" and "/2020" is appended to the mount point. Without a further slash end is -1,
        // and the rest of the path is the name.
        const qsizetype end = path.indexOf(u'/', kVolumes.size());
        const QString name = path.mid(kVolumes.size(), end < 0 ? -1 : end - kVolumes.size());
        const QString mountPoint = ktplatform::mountPointForVolumeName(name);
        if (!mountPoint.isEmpty()) {
            const QString candidate = mountPoint + (end < 0 ? QString() : path.mid(end));
            if (QFileInfo::exists(candidate)) return candidate;
        }
    }
    // The stored path is returned even when nothing exists there, so the albums of an absent disk
    // still appear. It may also be empty, which the callers further down have to handle.
    return path;
}

// A folder below a root, its path kept with the trailing slash as in "2020/Rome/". KTFolderRows
// files this row under its parent's path without the slash, "2020", and top-level folders under
// the empty string.
struct KTFolderRow {
    qint64 id = 0;
    QString pathFromRoot;
};
using KTFolderRows = QHash<QString, QList<KTFolderRow>>;

// Meant for a single read(): m_placedFolders is not cleared, so a second run would take the
// folders for already placed. The database is held by reference and must outlive the reader.
class KTCatalogReader {
public:
    KTCatalogReader(KTSQLiteDatabase &database, const std::shared_ptr<KTLibrary> &library)
        : m_database(database), m_library(library), m_type(library->libraryType().value_or(0)) {}

    std::optional<KTLibraryTree> read(KTError *error) {
        std::optional<KTLibraryAlbumMap> roots = rootFolders(error);
        if (!roots) return std::nullopt;
        // Compiled once for all folders; a statement that does not compile leaves every folder
        // without what it would read.
        m_folderImages = m_database.prepareStatement(kFolderImagesSQL);
        m_rootImages = m_database.prepareStatement(kRootImagesSQL);
        m_childFolders = m_database.prepareStatement(kChildFoldersSQL);
        KTMutableLibraryItemMap items;
        // The albums are shared pointers, so fillFolderTree() fills them in place and the root map
        // itself needs no change. nestedItems() walks what that call has built, so the two steps
        // cannot trade places.
        for (const QString &key : *roots) {
            const std::shared_ptr<KTLibraryAlbum> root = roots->value(key);
            fillFolderTree(root);
            for (const auto &item : nestedItems(root)) items.setObject(item, *item->versionID());
        }
        // Runs after the last root so that the two keyword queries are made once for the whole
        // catalog.
        addKeywords(items);
        return KTLibraryTree{items.copy(), *roots};
    }

private:
    std::optional<KTLibraryAlbumMap> rootFolders(KTError *error) {
        std::optional<KTSQLiteResultSet> results =
            m_database.executeQuery(kRootFoldersSQL, {}, error);
        if (!results) return std::nullopt;
        // relativePathFromCatalog counts from the folder holding the catalog file, not from the
        // file itself.
        const QString catalogFolder = QFileInfo(m_library->libraryPath()).path();
        const KTRow row(*results, {"id_local", "absolutePath", "name", "relativePathFromCatalog"});
        KTMutableLibraryAlbumMap roots;
        KTSQLResultSetStatus status;
        while ((status = results->next(error)) == KTSQLResultSetStatus::Row) {
            const std::optional<qint64> id = integerValue(row.value(0));
            if (!id) continue;
            const auto album = KTLibraryAlbum::makeAlbum(QString::number(*id), m_library);
            const QString name = textValue(row.value(2));
            album->setTitle(name);
            album->setAbsolutePath(rootFolderPath(row.value(1), row.value(3), catalogFolder));
            // The root's relative path is its name, whereas the paths of the folders below start
            // inside the root and do not contain that name. This is why foldersOfFolder() gets a
            // null folder for the root instead of looking up its relative path.
            album->setRelativePath(name.isNull() ? QStringLiteral("") : name);
            setIcons(*album);
            roots.setObject(album, album->uuid());
        }
        results->close();
        // The loop ends on the last row and on an error alike. After an error the roots read so
        // far are dropped, so a partial list is not taken for the whole catalog.
        if (status == KTSQLResultSetStatus::Error) return std::nullopt;
        return roots.copy();
    }

    void setIcons(KTLibraryNode &node) const {
        node.setIcon(KTLibraryManager::albumImageForType(m_type, false));
        node.setIconSelected(KTLibraryManager::albumImageForType(m_type, true));
    }

    // Fills the root's items and its whole folder tree. A work list rather than recursion: a
    // catalog may nest folders deeper than the thread's stack would allow.
    void fillFolderTree(const std::shared_ptr<KTLibraryAlbum> &root) {
        // A statement that failed or did not compile becomes an empty map here, and the rest of
        // the tree is still read.
        root->setItems(itemsOfFolder(nullptr, *root).value_or(KTLibraryItemMap()));
        const std::optional<KTFolderRows> rows = folderRowsOfRoot(*root);
        // The null entry stands for the root. A folder's items are read when it is placed under
        // its parent, its subfolders only when it is taken off this list.
        std::vector<std::shared_ptr<KTLibraryAlbum>> pending{nullptr};
        // Once the step budget is used up the tree stays incomplete. KTLightroomParser::readTree()
        // tests the same budget afterwards and discards the result.
        while (!pending.empty() && !m_database.stepBudgetExhausted()) {
            const std::shared_ptr<KTLibraryAlbum> folder = pending.back();
            pending.pop_back();
            const KTLibraryAlbumMap children =
                rows ? foldersOfFolder(folder.get(), *root, *rows) : KTLibraryAlbumMap();
            (folder ? *folder : *root).setAlbums(children);
            for (const QString &key : children) {
                const std::shared_ptr<KTLibraryAlbum> child = children.value(key);
                child->setItems(itemsOfFolder(child.get(), *root).value_or(KTLibraryItemMap()));
                pending.push_back(child);
            }
        }
    }

    // A null folder means the root itself. That choice also changes what the bound id refers to: a
    // row of AgLibraryRootFolder for the root statement, a row of AgLibraryFolder for the other
    // one.
    std::optional<KTLibraryItemMap> itemsOfFolder(const KTLibraryAlbum *folder,
                                                  const KTLibraryAlbum &root) {
        const KTLibraryAlbum &place = folder ? *folder : root;
        const std::shared_ptr<KTSQLitePreparedStatement> &statement =
            folder ? m_folderImages : m_rootImages;
        if (!statement) return std::nullopt;
        statement->bindParameters({place.uuid()});
        KTSQLiteResultSet results = statement->executeQuery();
        const KTRow row(results, {"id_local", "id_global", "colorLabels", "fileFormat",
                                  "fileHeight", "fileWidth", "rating", "pick", "originalFilename"});
        const QString base = place.absolutePath();
        KTMutableLibraryItemMap items;
        bool loggedNoBase = false;
        KTSQLResultSetStatus status;
        while ((status = results.next()) == KTSQLResultSetStatus::Row) {
            const QString fileName = textValue(row.value(8));
            const std::optional<qint64> id = integerValue(row.value(0));
            // An empty name would make the folder itself the item's file.
            if (fileName.isEmpty() || !id) continue;
            // Without a folder path no file path can be built. The flag limits the warning to one
            // per folder, however many images it holds.
            if (base.isEmpty()) {
                if (!loggedNoBase)
                    qCWarning(lcLibraries).noquote()
                        << "Skipped the items of a catalog folder without a path:"
                        << place.relativePath();
                loggedNoBase = true;
                continue;
            }
            const std::optional<QString> masterPath = ktfoundation::pathInsideBase(base, fileName);
            // The second test catches a name that resolves to the folder itself, such as ".",
            // which does not leave the base but is no file in it either.
            if (!masterPath || *masterPath == QDir::cleanPath(base)) {
                qCWarning(lcLibraries).noquote()
                    << "Skipped a catalog image whose file name leaves its folder:" << fileName;
                continue;
            }
            const KTMediaType mediaType = mediaTypeFor(textValue(row.value(3)), *masterPath);
            if (mediaType == KTMediaType::NotDetermined) continue;
            auto item = KTLibraryItem::itemWithLibrary(m_library.get());
            if (!item) continue;
            const QString uuid = textValue(row.value(1));
            // Master and version share their ids because one image row describes both. The version
            // id matters most: read() uses it as the map key, and addKeywords() matches it against
            // the image column of the keyword table.
            item->setMasterUUID(uuid);
            item->setVersionUUID(uuid);
            item->setMasterID(id);
            item->setVersionID(id);
            item->setMasterPath(*masterPath);
            item->setMasterName(fileName);
            item->setVersionName(fileName);
            item->setProjectUUID(place.uuid());
            item->setProjectPath(place.relativePath());
            item->setImageHeight(integerValue(row.value(4)));
            item->setImageWidth(integerValue(row.value(5)));
            item->setLabel(labelForColorLabels(textValue(row.value(2))));
            item->setRating(integerValue(row.value(6)));
            // A pick of 1 sets the flag and 0 leaves it off. Negative picks are already filtered
            // out by both image queries, which is why rejected can be a constant below.
            item->setFlagged(numberValue(row.value(7)).value_or(0) > 0);
            item->setHidden(false);
            item->setRejected(false);
            // A Lightroom master always lies outside the catalog.
            item->setReferenced(true);
            item->setMediaType(mediaType);
            item->setMediaSource(KTMediaSource(m_type));
            items.setObject(item, *id);
        }
        // The statement is shared between folders, so its result is closed before the next folder
        // binds a new id.
        results.close();
        if (status == KTSQLResultSetStatus::Error) return std::nullopt;
        return items.copy();
    }

    // The folder rows of a root that can be a folder at all (a name of at least one character,
    // ending with "/"), by the parent's relative path, each list in the order of pathFromRoot.
    // One run of the child-folder statement with patterns that take every level: run once per
    // folder, its LIKE would read every folder row of the root each time.
    std::optional<KTFolderRows> folderRowsOfRoot(const KTLibraryAlbum &root) {
        if (!m_childFolders) return std::nullopt;
        // "%/" takes "2020/" and "2020/Rome/" alike, and the empty second pattern excludes no path
        // that ends with a slash. Rows with an empty path, whose images the root statement reads,
        // do not match and so form no nameless subfolder.
        m_childFolders->bindParameters({root.uuid(), QStringLiteral("%/"), QStringLiteral("")});
        KTSQLiteResultSet results = m_childFolders->executeQuery();
        const KTRow row(results, {"id_local", "pathFromRoot"});
        KTFolderRows rows;
        KTSQLResultSetStatus status;
        while ((status = results.next()) == KTSQLResultSetStatus::Row) {
            const std::optional<qint64> id = integerValue(row.value(0));
            const QString pathFromRoot = textValue(row.value(1));
            if (!id || !pathFromRoot.endsWith(u'/')) continue;
            const QString relativePath = pathFromRoot.chopped(1);
            const qsizetype slash = relativePath.lastIndexOf(u'/');
            // An empty name: "/" alone, or a level ending in "//".
            if (slash == relativePath.size() - 1) continue;
            // "2020/Rome/" becomes "2020/Rome" with the slash at 4 and is filed under "2020";
            // "2020/" has no slash left and is filed under the empty string. Appending keeps the
            // order of the query within each list.
            rows[slash < 0 ? QString() : relativePath.left(slash)].append({*id, pathFromRoot});
        }
        results.close();
        if (status == KTSQLResultSetStatus::Error) return std::nullopt;
        return rows;
    }

    // The folders exactly one level below the folder (or the root), as the child-folder
    // statement run for that folder answers them, from the root's rows.
    KTLibraryAlbumMap foldersOfFolder(const KTLibraryAlbum *folder, const KTLibraryAlbum &root,
                                      const KTFolderRows &rows) {
        const QString parent = folder ? folder->relativePath() : QString();
        // The extra 1 is the slash after the parent: for "2020" the prefix is 5, which leaves
        // "Rome/" of "2020/Rome/" and, after chopping, the title "Rome".
        const qsizetype prefixSize = parent.isEmpty() ? 0 : parent.size() + 1;
        KTMutableLibraryAlbumMap folders;
        for (const KTFolderRow &folderRow : rows.value(parent)) {
            // If two rows both say "2020/", each looks up the same list of subfolders. The one
            // expanded first gets them, and the other finds their ids here.
            if (m_placedFolders.contains(folderRow.id)) continue;
            const QString &pathFromRoot = folderRow.pathFromRoot;
            const QString name = pathFromRoot.mid(prefixSize);
            const QString relativePath = pathFromRoot.chopped(1);
            QString absolutePath;
            // A root without a path still gets its folders, with an empty absolute path that later
            // makes itemsOfFolder() skip their images.
            if (!root.absolutePath().isEmpty()) {
                // Resolved against the root and not the parent, because pathFromRoot already
                // contains the levels in between.
                const std::optional<QString> inside =
                    ktfoundation::pathInsideBase(root.absolutePath(), relativePath);
                if (!inside) {
                    qCWarning(lcLibraries).noquote()
                        << "Skipped a catalog folder that leaves its root folder:" << pathFromRoot;
                    // The folders below this one are lost with it, since only placed folders are
                    // put on the work list.
                    continue;
                }
                absolutePath = *inside;
            }
            const auto album = KTLibraryAlbum::makeAlbum(QString::number(folderRow.id), m_library);
            album->setTitle(name.chopped(1));
            album->setAbsolutePath(absolutePath);
            album->setRelativePath(relativePath);
            setIcons(*album);
            folders.setObject(album, album->uuid());
            m_placedFolders.insert(folderRow.id);
        }
        return folders.copy();
    }

    // The root's items, then those of its folders depth first, each once.
    static std::vector<std::shared_ptr<KTLibraryItem>> nestedItems(
        const std::shared_ptr<KTLibraryAlbum> &root) {
        std::vector<std::shared_ptr<KTLibraryItem>> result;
        std::vector<std::shared_ptr<KTLibraryAlbum>> stack{root};
        while (!stack.empty()) {
            const std::shared_ptr<KTLibraryAlbum> node = stack.back();
            stack.pop_back();
            const KTLibraryItemMap items = node->items();
            for (const qint64 key : items) result.push_back(items.value(key));
            const KTLibraryAlbumMap albums = node->albums();
            // Pushed in reverse because the stack hands back the last entry first: with children A
            // and B, A and the folders inside it come out before B.
            for (qint64 i = albums.count() - 1; i >= 0; --i)
                stack.push_back(albums.objectAtIndex(i).value());
        }
        return result;
    }

    // Keywords are optional, so the error stays local. A failed query gives an empty table, and an
    // error midway keeps the names read up to then.
    QHash<qint64, QString> keywordNames() {
        QHash<qint64, QString> names;
        KTError error;
        std::optional<KTSQLiteResultSet> results =
            m_database.executeQuery(kKeywordsSQL, {}, &error);
        if (!results) return names;
        const KTRow row(*results, {"id_local", "name"});
        while (results->next(&error) == KTSQLResultSetStatus::Row) {
            const std::optional<qint64> id = integerValue(row.value(0));
            const QString name = textValue(row.value(1));
            if (id && !name.isNull()) names.insert(*id, name);
        }
        return names;
    }

    // Maps an image's id_local to its keyword ids, in the order the rows arrive. Errors are
    // treated as in keywordNames().
    QHash<qint64, QList<qint64>> keywordsOfImages() {
        QHash<qint64, QList<qint64>> tags;
        KTError error;
        std::optional<KTSQLiteResultSet> results =
            m_database.executeQuery(kImageKeywordsSQL, {}, &error);
        if (!results) return tags;
        const KTRow row(*results, {"image", "tag"});
        while (results->next(&error) == KTSQLResultSetStatus::Row) {
            const std::optional<qint64> image = integerValue(row.value(0));
            const std::optional<qint64> tag = integerValue(row.value(1));
            if (image && tag) tags[*image].append(*tag);
        }
        return tags;
    }

    // Joins the two tables in memory, which spares a query per image. If either is empty there is
    // nothing to attach, and the items keep their keywords unset.
    void addKeywords(const KTMutableLibraryItemMap &items) {
        const QHash<qint64, QString> names = keywordNames();
        const QHash<qint64, QList<qint64>> tags = keywordsOfImages();
        if (names.isEmpty() || tags.isEmpty()) return;
        for (const qint64 versionID : items) {
            const auto it = tags.constFind(versionID);
            if (it == tags.cend()) continue;
            QStringList keywords;
            for (const qint64 tag : *it) {
                // A tag without a known name gives an empty string and is left out.
                const QString name = names.value(tag);
                if (!name.isEmpty()) keywords.append(name);
            }
            if (!keywords.isEmpty()) items.value(versionID)->setKeywords(keywords);
        }
    }

    KTSQLiteDatabase &m_database;
    const std::shared_ptr<KTLibrary> m_library;
    // 0 when the library has no type; picks the album icons and becomes the media source of the
    // items.
    const qint64 m_type;
    // The three statements are null until read() compiles them, and stay null if that fails. Their
    // users test for it and answer std::nullopt.
    std::shared_ptr<KTSQLitePreparedStatement> m_folderImages;
    std::shared_ptr<KTSQLitePreparedStatement> m_rootImages;
    std::shared_ptr<KTSQLitePreparedStatement> m_childFolders;
    // Every folder row goes into the tree once: rows that repeat a path would otherwise each
    // take in the folders below them, again at every level.
    QSet<qint64> m_placedFolders;
};

}  // namespace

std::optional<KTLibraryTree> lightroomCatalogTree(KTSQLiteDatabase &database,
                                                  const std::shared_ptr<KTLibrary> &library,
                                                  KTError *error) {
    return KTCatalogReader(database, library).read(error);
}

}  // namespace ktlibraries
