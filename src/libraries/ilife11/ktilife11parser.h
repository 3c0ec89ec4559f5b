#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "libraries/ilife11/ktilife11records.h"
#include "libraries/ilife11/ktilife11versioninfo.h"
#include "libraries/ktlibraryalbum.h"
#include "libraries/ktlibraryitem.h"
#include "libraries/ktlibraryparser.h"
#include "platform/kterror.h"

class KTSQLiteDatabase;

// The reader of iPhoto 9.3 and later and Aperture 3.3 and later libraries: three SQLite
// databases inside the library package (library, image proxies, properties), read with one query
// per table into records, joined in memory, turned into library items and a tree of albums.
// KTIPhoto9Parser and KTAperture3Parser change the versions' statement and the top of the tree
// for the older versions.
//
// The databases are another program's files: they are opened read-only with SQLite's hardening,
// and every path the library names stays inside the folder it is joined to.
//
// Ownership: made by its maker with its connections open; it keeps its library and closes the
// connections when destroyed. Threads: one read per parser; parseLibrary runs on the calling
// thread, parseLibraryAsync reads on the worker pool at default priority and delivers on the GUI
// thread.
class KTILife11Parser : public KTLibraryParser,
                        public std::enable_shared_from_this<KTILife11Parser> {
public:
    // The makers registered for the three reader classes: null, with `*error` set, without a
    // library or when a database cannot be opened.
    static std::shared_ptr<KTLibraryParser> makeParser(const std::shared_ptr<KTLibrary> &library,
                                                       KTError *error);
    ~KTILife11Parser() override;

    std::optional<KTLibraryTree> parseLibrary(KTError *error) override;
    void parseLibraryAsync(std::function<void(KTLibraryParseResult)> completion) override;

    // The reading sequence: every table into the record maps, then volumes, master paths and
    // the folder tree. False with the failing query's error; the maps filled so far stay.
    bool readDatabase(KTError *error);
    // Where each volume is mounted: by its disk's UUID, else by its name.
    void updateVolumeURLs();
    // Each master's file: under its volume (referenced), under "Masters" (managed), else from
    // its alias.
    void updateMasterPaths();
    // Hands every folder its child folders, albums and versions.
    void buildFolderTreeHierarchy();

    // The item of a version whose master has a path; null otherwise.
    std::shared_ptr<KTLibraryItem> newLibraryItemFromVersion(const KTILife11Version *version,
                                                             const KTILife11Master *master) const;
    void buildVersionIDToLibraryItemMap();
    void fetchAllItems(KTMutableLibraryItemMap &items) const;
    void buildAlbumUUIDToLibraryAlbumMap();

    // Album nodes.
    std::shared_ptr<KTLibraryAlbum> libraryProjectFromFolder(const KTILife11Folder &folder,
                                                             const QString &rootPath) const;
    std::shared_ptr<KTLibraryAlbum> libraryFolderFromFolder(const KTILife11Folder &folder,
                                                            const QString &rootPath) const;
    // Filling a node; the node's uuid is a folder's or an album's.
    std::shared_ptr<KTLibraryAlbum> fetchFolderWithUUID(const QString &uuid,
                                                        const QString &title = QString());
    std::shared_ptr<KTLibraryAlbum> fetchAlbumWithUUID(const QString &uuid,
                                                       const QString &title = QString());
    void fetchFoldersOfFolder(KTLibraryAlbum &node);
    void fetchProjectsOfFolder(KTLibraryAlbum &node);
    void fetchAlbumsOfFolder(KTLibraryAlbum &node);
    void fetchItemsForAlbum(KTLibraryAlbum &node);
    void fetchItemsForFolder(KTLibraryAlbum &node);
    // Items by date and albums by title, down the whole subtree.
    static void sortAllItemsInAlbum(KTLibraryNode &node);

    // The databases and their statements.
    bool openConnections(KTError *error);
    void closeConnections();
    std::shared_ptr<KTSQLiteDatabase> libraryDatabase() const { return m_libraryDatabase; }
    std::shared_ptr<KTSQLiteDatabase> imageProxiesDatabase() const {
        return m_imageProxiesDatabase;
    }
    QString fetchAlbumsQuery() const;
    QString fetchFoldersQuery() const;
    QString fetchMastersQuery() const;
    virtual QString fetchVersionsQuery() const;
    bool fetchAlbumUUIDToAlbumMap(QHash<QString, qint64> &albumUUIDToAlbumID,
                                  KTILife11AlbumMap &albumIDToAlbumMap, KTError *error);
    bool fetchFolderUUIDToFolderMap(KTILife11FolderMap &folders, KTError *error);
    bool fetchMasterIDToMasterMap(KTILife11MasterMap &masters, KTError *error);
    bool fetchVersionIDToVersionMap(KTILife11VersionMap &versions, KTError *error);
    bool fetchPathsForVersions(KTILife11VersionMap &versions, KTError *error);
    bool fetchVersionIDToAlbumIDs(QHash<qint64, QList<qint64>> &versionIDToAlbumIDs,
                                  QHash<qint64, QList<qint64>> &albumIDToVersionIDs,
                                  KTError *error);
    bool fetchVolumeUUIDToVolumeMap(KTILife11VolumeMap &volumes, KTError *error);
    bool fetchKeywordIDToKeywordMap(QHash<qint64, QString> &keywords, KTError *error);
    bool fetchVersionIDToKeywordIDsMap(QHash<qint64, QList<qint64>> &keywordIDs, KTError *error);
    // The numeric metadata of the versions, by version id; not part of a parse.
    bool fetchVersionIDToVersionInfoMap(QHash<qint64, KTILife11VersionInfo> &infos, KTError *error);

    // The records of the last read.
    const KTILife11AlbumMap &albums() const { return m_albumIDToAlbumMap; }
    const KTILife11FolderMap &folders() const { return m_folderUUIDToFolderMap; }
    const KTILife11MasterMap &masters() const { return m_masterIDToMasterMap; }
    const KTILife11VersionMap &versions() const { return m_versionIDToVersionMap; }
    const KTILife11VolumeMap &volumes() const { return m_volumeUUIDToVolumeMap; }

protected:
    explicit KTILife11Parser(std::shared_ptr<KTLibrary> library);

    template <typename Parser>
    static std::shared_ptr<KTLibraryParser> make(const std::shared_ptr<KTLibrary> &library,
                                                 KTError *error);

    // The top entries of the tree, in order.
    virtual void fetchTopFolders(KTMutableLibraryAlbumMap &top);

    qint64 libraryKind() const;
    // Sets a node's icons from one of the library manager's icon operations.
    void setIcons(KTLibraryNode &node, QImage (*icon)(qint64, bool)) const;

private:
    // Reads, then builds items and tree; the tree is empty after a failure.
    bool readAndBuild(KTLibraryTree &tree, KTError *error);
    void resetState();
    // Folders on the way down from the top, so a parent cycle in the table ends.
    bool enterFolder(const QString &uuid);
    void leaveFolder(const QString &uuid);

    std::shared_ptr<KTSQLiteDatabase> m_libraryDatabase;
    std::shared_ptr<KTSQLiteDatabase> m_imageProxiesDatabase;
    std::shared_ptr<KTSQLiteDatabase> m_propertiesDatabase;

    KTILife11AlbumMap m_albumIDToAlbumMap;
    QHash<QString, qint64> m_albumUUIDToAlbumMap;
    KTILife11FolderMap m_folderUUIDToFolderMap;
    KTILife11MasterMap m_masterIDToMasterMap;
    KTILife11VersionMap m_versionIDToVersionMap;
    KTILife11VolumeMap m_volumeUUIDToVolumeMap;
    KTMutableLibraryItemMap m_versionIDToLibraryItemMap;
    KTMutableLibraryAlbumMap m_albumUUIDToLibraryAlbumMap;

    QSet<QString> m_foldersOnPath;
};

// iPhoto 9.0 to 9.2: events and albums are two views of one folder, and Last Import stands at
// the top.
class KTIPhoto9Parser : public KTILife11Parser {
public:
    static std::shared_ptr<KTLibraryParser> makeParser(const std::shared_ptr<KTLibrary> &library,
                                                       KTError *error);

protected:
    using KTILife11Parser::KTILife11Parser;
    void fetchTopFolders(KTMutableLibraryAlbumMap &top) override;

    friend class KTILife11Parser;
};

// Aperture 3.0 to 3.2: the versions table names its master by uuid only and keeps no time zone;
// the projects' children stand at the top.
class KTAperture3Parser : public KTILife11Parser {
public:
    static std::shared_ptr<KTLibraryParser> makeParser(const std::shared_ptr<KTLibrary> &library,
                                                       KTError *error);
    QString fetchVersionsQuery() const override;

protected:
    using KTILife11Parser::KTILife11Parser;
    void fetchTopFolders(KTMutableLibraryAlbumMap &top) override;

    friend class KTILife11Parser;
};

namespace ktlibraries {

// Registers the makers of the three iPhoto 9 and Aperture 3 readers.
void registerILife11ParserMakers();

}  // namespace ktlibraries
