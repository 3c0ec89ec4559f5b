// A catalog that holds two records of one photo is read with one, which carries the lock, the
// mark and the label the user set on either, in its row as well, for every later launch.

#include <map>
#include <ostream>
#include <string>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/ktsqlitedatabase.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktlibraryinterface.h"
#include "items/ktlibrarymanager.h"
#include "librarymanagertest.h"
#include "support/ktfakelibrary.h"
#include "support/ktfakelibrarymodel.h"
#include "support/testutils.h"

namespace {

// A record's choices as its row holds them.
struct SavedChoices {
    qint64 flags = 0;
    int label = 0;
    bool ofALibrary = false;
    bool operator==(const SavedChoices &) const = default;
};

void PrintTo(const SavedChoices &row, std::ostream *out) {
    *out << "flags " << row.flags << ", label " << row.label
         << (row.ofALibrary ? ", of a library" : "");
}

class KTCatalogRecordsOfOnePhotoTest : public librarymanagertests::KTLibraryManagerTest {
protected:
    // A fresh catalog and a fresh folder at `relative`.
    QString startOver(const QString &relative) {
        QDir(m_dir.filePath(QStringLiteral("Database"))).removeRecursively();
        const QString path = m_dir.filePath(relative);
        QDir(path).removeRecursively();
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
    std::shared_ptr<KTImage> fileIn(KTLibraryManager &manager,
                                    const std::shared_ptr<KTFolder> &folder, const QString &name) {
        auto file = manager.createFileWithURL(
            QUrl::fromLocalFile(folder->folderPath() + QLatin1Char('/') + name));
        folder->addFile(file);
        return file;
    }
    std::shared_ptr<KTLibraryInterface> addLibrary(KTLibraryManager &manager) {
        const QString path = m_dir.filePath(QStringLiteral("Work.lrcat"));
        EXPECT_TRUE(testutils::writeFile(path, QByteArray("catalog")));
        auto library = manager.createLibraryWithURL(QUrl::fromLocalFile(path));
        EXPECT_NE(library, nullptr);
        if (library) manager.addLibraries({library}, true);
        return library;
    }
    // The catalog's file rows by file name, and how many there are.
    std::pair<std::map<std::string, SavedChoices>, int> rowsByName() {
        std::map<std::string, SavedChoices> rows;
        int count = 0;
        auto database = KTSQLiteDatabase::databaseWithURL(catalogURL());
        EXPECT_TRUE(database->openReadOnly(true));
        auto result = database->executeQuery(
            QStringLiteral("SELECT fileName, IFNULL(fileFlags, 0), IFNULL(fileLabel, 0), "
                           "parentLibraryID IS NOT NULL FROM DHFile"));
        while (result && result->next() == KTSQLResultSetStatus::Row) {
            ++count;
            rows[result->stringForColumnIndex(0).toStdString()] = {
                result->longLongForColumnIndex(1), result->intForColumnIndex(2),
                result->boolForColumnIndex(3)};
        }
        return {rows, count};
    }
    // The photos the manager lists, by file name, as their records hold them.
    static std::map<std::string, SavedChoices> listedByName(KTLibraryManager &manager) {
        std::map<std::string, SavedChoices> listed;
        for (const auto &file : manager.allFiles()) {
            const std::string name = file->fileName().toStdString();
            EXPECT_FALSE(listed.contains(name)) << name << " listed twice";
            listed[name] = {file->fileFlags().value_or(0), file->fileLabel().value_or(0),
                            file->parentLibraryID().has_value()};
        }
        return listed;
    }

    ScopedFakeLibraryModel m_model;
};

}  // namespace

// D/DCIM held twice, as a build that did not know it held the folder left it when the user
// added it again: the user, seeing each photo twice, locked p3, marked p4 and labelled p2 in
// the second place. The launch lists each photo once, with those choices, and writes them: the
// rows say the same, at this launch and the next.
TEST_F(KTCatalogRecordsOfOnePhotoTest, APlaceHeldTwiceKeepsTheChoicesMadeInEither) {
    const struct {
        const char *name;
        // The second place: the root again, the folder that holds it, or the library again.
        enum { Root, Parent, Library } second;
    } cases[] = {{"one path twice", decltype(cases[0].second)::Root},
                 {"a root inside another root's tree", decltype(cases[0].second)::Parent},
                 {"a library twice", decltype(cases[0].second)::Library}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dcim = startOver(QStringLiteral("D/DCIM"));
        const bool libraries = c.second == decltype(c.second)::Library;
        {
            auto manager = startManager();
            auto first = manager->createFolderWithURL(QUrl::fromLocalFile(dcim));
            KTFolderList folders{first};
            std::shared_ptr<KTFolder> second = first;
            if (c.second == decltype(c.second)::Root) {
                second = manager->createFolderWithURL(QUrl::fromLocalFile(dcim));
                folders.append(second);
            } else if (c.second == decltype(c.second)::Parent) {
                auto disk =
                    manager->createFolderWithURL(QUrl::fromLocalFile(QFileInfo(dcim).path()));
                second = manager->createFolderWithURL(QUrl::fromLocalFile(dcim));
                disk->addFolder(second);
                folders += {disk, second};
            }
            manager->addFolders(folders);
            const auto firstLibrary = libraries ? addLibrary(*manager) : nullptr;
            const auto secondLibrary = libraries ? addLibrary(*manager) : nullptr;
            KTImageList files;
            for (int place = 0; place < 2; ++place) {
                for (int i = 1; i <= 4; ++i) {
                    auto file = fileIn(*manager, place == 0 ? first : second,
                                       QStringLiteral("p%1.jpg").arg(i));
                    if (libraries) {
                        (place == 0 ? firstLibrary : secondLibrary)->addFile(file);
                        file->setParentLibraryItemID(i);
                    }
                    if (place == 1 && i == 2) file->setFileLabel(4);
                    if (place == 1 && i == 3) file->setLocked(true);
                    if (place == 1 && i == 4) file->setMarked(true);
                    files.append(file);
                }
            }
            manager->addFiles(files);
            manager->prepareToTerminate();
        }
        ASSERT_EQ(rowsByName().second, 8);
        const std::map<std::string, SavedChoices> chosen{
            {"p1.jpg", {0, 0, libraries}},
            {"p2.jpg", {0, 4, libraries}},
            {"p3.jpg", {KTFile::kLockedFlag, 0, libraries}},
            {"p4.jpg", {KTFile::kMarkedFlag, 0, libraries}}};
        const char *launches[] = {"the launch that merges, left without a save",
                                  "the next launch, left with the save of a quit",
                                  "the launch after"};
        for (const char *launch : launches) {
            SCOPED_TRACE(launch);
            auto manager = startManager();
            EXPECT_EQ(listedByName(*manager), chosen);
            // The merge writes what it changed itself.
            if (launch == launches[1]) {
                manager->updateFiles(manager->allFiles());
                manager->updateFolders(manager->allFolders());
                manager->updateLibraries(manager->allLibraries(), false);
            }
            manager->prepareToTerminate();
            EXPECT_EQ(rowsByName(), std::make_pair(chosen, 4));
        }
    }
}

// M listed plain, p1 locked and p2 labelled; while M was held, a library naming p1-p4 as its
// masters was added, and its records of them went into a second root for M, where the user
// marked p3 (and a build that merged the roots left both records in one folder), or, its
// masters' folder not found then, into no folder at all, however the library spells that folder.
// Read, each file is one record, the library's, with the plain record's lock and label and its
// own mark, in M.
TEST_F(KTCatalogRecordsOfOnePhotoTest, APlainAndALibraryRecordOfOneFileAreReadAsTheLibrarys) {
    const struct {
        const char *name;
        enum { SecondRoot, OneFolder, NoFolder } libraryRecords;
        // How the library spells its masters' folder, from M's path.
        QString spelling = {};
    } cases[] = {
        {"in a second root", decltype(cases[0].libraryRecords)::SecondRoot},
        {"in one folder", decltype(cases[0].libraryRecords)::OneFolder},
        {"in no folder", decltype(cases[0].libraryRecords)::NoFolder},
        {"in no folder, the masters spelled through a link",
         decltype(cases[0].libraryRecords)::NoFolder, QStringLiteral(" link")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString m = startOver(QStringLiteral("M"));
        const QString masters = m + c.spelling;
        if (!c.spelling.isEmpty()) {
            QFile::remove(masters);
            ASSERT_TRUE(QFile::link(m, masters));
        }
        m_model.model().items.clear();
        for (int i = 1; i <= 4; ++i) {
            auto item = std::make_shared<KTFakeLibraryItem>();
            item->master = masters + QStringLiteral("/p%1.jpg").arg(i);
            item->versionIDValue = i;
            m_model.model().items[i] = item;
        }
        {
            auto manager = startManager();
            auto plainRoot = manager->createFolderWithURL(QUrl::fromLocalFile(m));
            auto libraryRoot = plainRoot;
            KTFolderList roots{plainRoot};
            if (c.libraryRecords == decltype(c.libraryRecords)::SecondRoot) {
                libraryRoot = manager->createFolderWithURL(QUrl::fromLocalFile(m));
                roots.append(libraryRoot);
            }
            manager->addFolders(roots);
            KTImageList files;
            for (int i = 1; i <= 5; ++i) {
                auto file = fileIn(*manager, plainRoot, QStringLiteral("p%1.jpg").arg(i));
                if (i == 1) file->setLocked(true);
                if (i == 2) file->setFileLabel(6);
                files.append(file);
            }
            const auto library = addLibrary(*manager);
            for (int i = 1; i <= 4; ++i) {
                const QString name = QStringLiteral("p%1.jpg").arg(i);
                auto file = c.libraryRecords == decltype(c.libraryRecords)::NoFolder
                                ? manager->createFileWithURL(
                                      QUrl::fromLocalFile(masters + QLatin1Char('/') + name))
                                : fileIn(*manager, libraryRoot, name);
                library->addFile(file);
                file->setParentLibraryItemID(i);
                if (i == 3) file->setMarked(true);
                files.append(file);
            }
            manager->addFiles(files);
            manager->prepareToTerminate();
        }
        ASSERT_EQ(rowsByName().second, 9);
        const std::map<std::string, SavedChoices> chosen{{"p1.jpg", {KTFile::kLockedFlag, 0, true}},
                                                         {"p2.jpg", {0, 6, true}},
                                                         {"p3.jpg", {KTFile::kMarkedFlag, 0, true}},
                                                         {"p4.jpg", {0, 0, true}},
                                                         {"p5.jpg", {0, 0, false}}};
        for (int launch = 0; launch < 2; ++launch) {
            SCOPED_TRACE(launch == 0 ? "the launch that merges" : "the next launch");
            auto manager = startManager();
            EXPECT_EQ(listedByName(*manager), chosen);
            EXPECT_EQ(manager->numberOfFiles(), 5);
            const auto folder = manager->folderWithPath(m);
            ASSERT_TRUE(folder);
            EXPECT_EQ(folder->numberOfFiles(), 5);
            manager->prepareToTerminate();
            EXPECT_EQ(rowsByName(), std::make_pair(chosen, 5));
        }
    }
}

// D listed with its DCIM, and a second root for D/DCIM that was held (DCIM was away at launch),
// whose records lock a.jpg and mark b.jpg, a photo only it has. DCIM back and added again, the
// held root is taken back into D's tree: a.jpg stays the listed record, now locked, and b.jpg is
// listed, marked; the rows say so, and the next launch reads the same.
TEST_F(KTCatalogRecordsOfOnePhotoTest, ARootTakenBackIntoAListedTreeKeepsItsChoices) {
    const QString dcim = startOver(QStringLiteral("D/DCIM"));
    const QString disk = QFileInfo(dcim).path();
    qint64 listedID = 0;
    {
        auto manager = startManager();
        auto root = manager->createFolderWithURL(QUrl::fromLocalFile(disk));
        auto child = manager->createFolderWithURL(QUrl::fromLocalFile(dcim));
        root->addFolder(child);
        auto second = manager->createFolderWithURL(QUrl::fromLocalFile(dcim));
        manager->addFolders({root, child, second});
        auto listed = fileIn(*manager, child, QStringLiteral("a.jpg"));
        listedID = listed->fileID();
        auto locked = fileIn(*manager, second, QStringLiteral("a.jpg"));
        locked->setLocked(true);
        auto marked = fileIn(*manager, second, QStringLiteral("b.jpg"));
        marked->setMarked(true);
        manager->addFiles({listed, locked, marked});
        manager->prepareToTerminate();
    }
    ASSERT_TRUE(QDir().rename(dcim, dcim + QStringLiteral(" away")));
    const std::map<std::string, SavedChoices> chosen{{"a.jpg", {KTFile::kLockedFlag, 0, false}},
                                                     {"b.jpg", {KTFile::kMarkedFlag, 0, false}}};
    {
        auto manager = startManager();
        ASSERT_EQ(manager->numberOfFiles(), 1);
        ASSERT_TRUE(QDir().rename(dcim + QStringLiteral(" away"), dcim));
        EXPECT_FALSE(manager->takeBackHeldPlaces({dcim}).isEmpty());
        EXPECT_EQ(listedByName(*manager), chosen);
        EXPECT_TRUE(manager->fileWithID(listedID));
        manager->prepareToTerminate();
    }
    EXPECT_EQ(rowsByName(), std::make_pair(chosen, 2));
    auto manager = startManager();
    EXPECT_EQ(listedByName(*manager), chosen);
    manager->prepareToTerminate();
}

// D/DCIM held twice, as a build that did not know it held the folder left it: p2 locked in the
// first place and marked in the second, p3 the other way round, and p1's rows locked and marked,
// as a build that carried "locked if either was, marked if either was" wrote them. The launch
// lists each photo locked and not marked (the lock is the safer choice), and its save writes
// them so, for every later launch.
TEST_F(KTCatalogRecordsOfOnePhotoTest, APhotoLockedInOneRecordAndMarkedInAnotherIsReadLockedOnly) {
    const QString dcim = startOver(QStringLiteral("D/DCIM"));
    {
        auto manager = startManager();
        auto first = manager->createFolderWithURL(QUrl::fromLocalFile(dcim));
        auto second = manager->createFolderWithURL(QUrl::fromLocalFile(dcim));
        manager->addFolders({first, second});
        KTImageList files;
        for (int place = 0; place < 2; ++place) {
            for (int i = 1; i <= 3; ++i) {
                auto file =
                    fileIn(*manager, place == 0 ? first : second, QStringLiteral("p%1.jpg").arg(i));
                // p2 locked in the first place, p3 in the second; each marked in the other.
                if (i > 1 && (i == 2) == (place == 0))
                    file->setLocked(true);
                else if (i > 1)
                    file->setMarked(true);
                files.append(file);
            }
        }
        manager->addFiles(files);
        manager->prepareToTerminate();
    }
    {
        auto database = KTSQLiteDatabase::databaseWithURL(catalogURL());
        ASSERT_TRUE(database->openReadOnly(false));
        ASSERT_TRUE(database->executeUpdate(
            QStringLiteral("UPDATE DHFile SET fileFlags = 3 WHERE fileName = 'p1.jpg'")));
    }
    ASSERT_EQ(rowsByName().second, 6);
    const std::map<std::string, SavedChoices> chosen{{"p1.jpg", {KTFile::kLockedFlag, 0, false}},
                                                     {"p2.jpg", {KTFile::kLockedFlag, 0, false}},
                                                     {"p3.jpg", {KTFile::kLockedFlag, 0, false}}};
    for (const bool saved : {false, true}) {
        SCOPED_TRACE(saved ? "the launch after a save"
                           : "the launch that merges, left with a save");
        auto manager = startManager();
        EXPECT_EQ(listedByName(*manager), chosen);
        manager->updateFiles(manager->allFiles());
        manager->prepareToTerminate();
        EXPECT_EQ(rowsByName(), std::make_pair(chosen, 3));
    }
}
