#include "items/ktrecordsofonephoto.h"

#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "support/ktfakelibrary.h"

namespace {

struct UserChoices {
    bool locked = false;
    bool marked = false;
    std::optional<int> label;
};

// How a catalog holds two records of a.jpg, the one saved first (id 1) and the other (id 2).
enum class Twice {
    // Read: root D/DCIM twice, the first record in the first root.
    RootsOfOnePath,
    // Read: root D, whose DCIM holds the second record, and root D/DCIM with the first.
    RootInAnotherRootsTree,
    // Read: one library twice, a record of one item in each.
    LibrariesOfOnePath,
    // Take-back: the first record in a held root taken back, the second in a listed root of that
    // path.
    TakenBackRoot,
    // Take-back: the first record plain in the held root taken back, the second the library's in
    // the listed root.
    TakenBackBesideALibraryRecord,
    // Read: one folder holds the first record plain and the second the library's.
    PlainBesideALibraryRecord,
    // Read: the first record plain in a root, the second the library's in a second root of that
    // path (a library added while the root was held).
    LibraryRecordInASecondRoot,
    // Read: the first record the library's in a root, the second plain in a second root.
    PlainRecordInASecondRoot,
    // Read: the first record plain in a root, the second the library's in no folder (its
    // masters' folder was not found when it was added), its path its item's.
    LibraryRecordInNoFolder,
};

constexpr const char *kDCIM = "/D/DCIM";

std::shared_ptr<KTFolder> rootAt(qint64 id, const QString &path) {
    auto folder = KTFolder::folderWithID(id);
    folder->setFolderPath(path);
    folder->setFolderName(path.section(QLatin1Char('/'), -1));
    return folder;
}

std::shared_ptr<KTImage> recordOfAJpg(qint64 id, const UserChoices &choices) {
    auto image = KTImage::imageWithID(id);
    image->setFileName(QStringLiteral("a.jpg"));
    image->setLocked(choices.locked);
    image->setMarked(choices.marked);
    image->setFileLabel(choices.label);
    return image;
}

// The library's record of item 7.
void giveToLibrary(const std::shared_ptr<KTFakeLibrary> &library,
                   const std::shared_ptr<KTImage> &image) {
    library->addFile(image);
    image->setParentLibraryItemID(7);
}

std::shared_ptr<KTFakeLibrary> libraryAt(qint64 id) {
    auto library = std::make_shared<KTFakeLibrary>();
    library->id = id;
    library->path = QStringLiteral("/L/Work.lrcat");
    return library;
}

struct Merged {
    KTCatalogMerge merge;
    // What holds the records, kept alive for the checks.
    KTFolderList roots;
    KTLibraryList libraries;
};

// Holds the two records as `twice` says and merges them as the read or the take-back does.
Merged holdAndMerge(Twice twice, const std::shared_ptr<KTImage> &first,
                    const std::shared_ptr<KTImage> &second) {
    KTFolderList roots{rootAt(1, kDCIM), rootAt(2, kDCIM)};
    KTLibraryList libraries;
    std::function<bool(const KTFolder &)> mayJoin;
    switch (twice) {
        case Twice::RootsOfOnePath:
            roots[0]->addFile(first);
            roots[1]->addFile(second);
            break;
        case Twice::RootInAnotherRootsTree: {
            roots[0] = rootAt(1, QStringLiteral("/D"));
            auto dcim = KTFolder::folderWithID(3);
            dcim->setFolderName(QStringLiteral("DCIM"));
            dcim->setFolderPath(kDCIM);
            roots[0]->addFolder(dcim);
            dcim->addFile(second);
            roots[1]->addFile(first);
            break;
        }
        case Twice::LibrariesOfOnePath: {
            const auto one = libraryAt(1);
            const auto other = libraryAt(2);
            giveToLibrary(one, first);
            giveToLibrary(other, second);
            libraries = {one, other};
            roots[0]->addFile(first);
            roots[0]->addFile(second);
            break;
        }
        case Twice::TakenBackBesideALibraryRecord: {
            const auto library = libraryAt(1);
            giveToLibrary(library, second);
            libraries = {library};
            [[fallthrough]];
        }
        case Twice::TakenBackRoot: {
            // The listed roots come first, as the take-back hands them over.
            roots[0]->addFile(second);
            roots[1]->addFile(first);
            const KTFolder *taken = roots[1].get();
            mayJoin = [taken](const KTFolder &root) { return &root == taken; };
            break;
        }
        case Twice::PlainBesideALibraryRecord: {
            const auto library = libraryAt(1);
            giveToLibrary(library, second);
            libraries = {library};
            roots[0]->addFile(first);
            roots[0]->addFile(second);
            break;
        }
        case Twice::LibraryRecordInASecondRoot:
        case Twice::PlainRecordInASecondRoot: {
            const auto library = libraryAt(1);
            const bool secondIsTheLibrarys = twice == Twice::LibraryRecordInASecondRoot;
            giveToLibrary(library, secondIsTheLibrarys ? second : first);
            libraries = {library};
            roots[0]->addFile(first);
            roots[1]->addFile(second);
            break;
        }
        case Twice::LibraryRecordInNoFolder: {
            const auto library = libraryAt(1);
            giveToLibrary(library, second);
            libraries = {library};
            roots[0]->addFile(first);
            first->setFilePath(QString(kDCIM) + "/a.jpg");
            second->setFilePath(QString(kDCIM) + "/a.jpg");
            break;
        }
    }
    if (mayJoin) {
        KTCatalogMerge merge = ktitems::mergeRootsOfOnePlace(roots, mayJoin);
        merge.append(
            ktitems::mergeLibrariesOfOnePlace(libraries, [](const auto &) { return false; }));
        return {merge, roots, libraries};
    }
    // As a read merges.
    KTCatalogMerge merge = ktitems::mergeRootsOfOnePlace(roots);
    merge.append(ktitems::mergeLibrariesOfOnePlace(libraries));
    // Then, the libraries read, their records have their items' paths.
    merge.append(ktitems::pairPlainAndLibraryRecords(roots, libraries));
    return {merge, roots, libraries};
}

}  // namespace

// Two records of one photo made one: which stays, and that it carries the lock, the mark and
// the label the user set on either (the label of the one that stays where both have one), and
// is written again when it took on anything.
TEST(KTRecordsOfOnePhotoTest, TheRecordKeptCarriesTheUserChoicesOfBoth) {
    const struct {
        const char *name;
        Twice twice;
        UserChoices first, second;
        // 1 or 2: the id of the record that stays.
        qint64 kept;
        UserChoices carried;
    } cases[] = {
        {"roots of one path, the other's lock and label",
         Twice::RootsOfOnePath,
         {},
         {true, false, 3},
         1,
         {true, false, 3}},
        // Locked to be kept in one, marked to go in the other: the lock is the safer choice.
        {"roots of one path, each its own choice",
         Twice::RootsOfOnePath,
         {true, false, 2},
         {false, true, 5},
         1,
         {true, false, 2}},
        {"roots of one path, no label against a label",
         Twice::RootsOfOnePath,
         {false, false, 0},
         {false, false, 4},
         1,
         {false, false, 4}},
        {"roots of one path, nothing to carry",
         Twice::RootsOfOnePath,
         {true, false, 1},
         {},
         1,
         {true, false, 1}},
        {"a root inside another root's tree",
         Twice::RootInAnotherRootsTree,
         {},
         {false, true, 6},
         1,
         {false, true, 6}},
        {"libraries of one path",
         Twice::LibrariesOfOnePath,
         {},
         {false, true, 1},
         1,
         {false, true, 1}},
        {"a take-back keeps the listed record",
         Twice::TakenBackRoot,
         {false, true, 7},
         {false, false, 2},
         2,
         {false, true, 2}},
        {"a take-back beside a library's record",
         Twice::TakenBackBesideALibraryRecord,
         {true, false, 4},
         {},
         2,
         {true, false, 4}},
        {"a plain record beside the library's in one folder",
         Twice::PlainBesideALibraryRecord,
         {false, true, 2},
         {},
         2,
         {false, true, 2}},
        {"the library's record in a second root",
         Twice::LibraryRecordInASecondRoot,
         {true, false, 5},
         {false, false, std::nullopt},
         2,
         {true, false, 5}},
        {"a plain record in a second root",
         Twice::PlainRecordInASecondRoot,
         {},
         {true, false, 3},
         1,
         {true, false, 3}},
        {"the library's record in no folder",
         Twice::LibraryRecordInNoFolder,
         {true, false, 2},
         {false, false, 5},
         2,
         {true, false, 5}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto first = recordOfAJpg(1, c.first);
        const auto second = recordOfAJpg(2, c.second);
        const auto [merge, roots, libraries] = holdAndMerge(c.twice, first, second);
        const auto &kept = c.kept == 1 ? first : second;
        const auto &dropped = c.kept == 1 ? second : first;
        EXPECT_EQ(merge.droppedFiles, KTImageList{dropped});
        EXPECT_FALSE(dropped->parentFolder());
        EXPECT_TRUE(kept->parentFolder());
        EXPECT_EQ(kept->isLocked(), c.carried.locked);
        EXPECT_EQ(kept->isMarked(), c.carried.marked);
        EXPECT_EQ(kept->fileLabel().value_or(0), c.carried.label.value_or(0));
        const UserChoices &own = c.kept == 1 ? c.first : c.second;
        const bool tookOn = own.locked != c.carried.locked || own.marked != c.carried.marked ||
                            own.label.value_or(0) != c.carried.label.value_or(0);
        EXPECT_EQ(merge.filesToWriteAgain().contains(kept),
                  tookOn || merge.movedFiles.contains(kept));
    }
}

// A photo locked in one record and marked in the other, by every way a catalog holds two records
// of it and either way round: the record that stays is locked and not marked, and is written
// again when it was the marked one. Marked, Trash Marked would take the photo locked to be kept.
TEST(KTRecordsOfOnePhotoTest, ALockInOneRecordAndAMarkInTheOtherLeaveThePhotoLockedOnly) {
    const struct {
        const char *name;
        Twice twice;
    } shapes[] = {
        {"roots of one path", Twice::RootsOfOnePath},
        {"a root inside another root's tree", Twice::RootInAnotherRootsTree},
        {"libraries of one path", Twice::LibrariesOfOnePath},
        {"a take-back", Twice::TakenBackRoot},
        {"a take-back beside a library's record", Twice::TakenBackBesideALibraryRecord},
        {"a plain record beside the library's", Twice::PlainBesideALibraryRecord},
        {"the library's record in a second root", Twice::LibraryRecordInASecondRoot},
        {"a plain record in a second root", Twice::PlainRecordInASecondRoot},
    };
    for (const auto &shape : shapes) {
        for (const bool firstLocked : {true, false}) {
            SCOPED_TRACE(std::string(shape.name) +
                         (firstLocked ? ", the first locked" : ", the second locked"));
            const auto first = recordOfAJpg(1, {firstLocked, !firstLocked, std::nullopt});
            const auto second = recordOfAJpg(2, {!firstLocked, firstLocked, std::nullopt});
            const auto [merge, roots, libraries] = holdAndMerge(shape.twice, first, second);
            ASSERT_EQ(merge.droppedFiles.size(), 1);
            const auto &dropped = merge.droppedFiles.first();
            const auto &kept = dropped == first ? second : first;
            EXPECT_TRUE(kept->isLocked());
            EXPECT_FALSE(kept->isMarked());
            EXPECT_EQ(kept->fileFlags(), KTFile::kLockedFlag);
            const bool wasMarked = kept == (firstLocked ? second : first);
            EXPECT_EQ(merge.filesToWriteAgain().contains(kept),
                      wasMarked || merge.movedFiles.contains(kept));
        }
    }
}

// Flags other than the lock and the mark are the kept record's own; a record with no choices
// leaves the kept one as it is.
TEST(KTRecordsOfOnePhotoTest, OnlyTheLockAndTheMarkAreCarried) {
    const auto kept = KTImage::imageWithID(1);
    const auto dropped = KTImage::imageWithID(2);
    kept->setFileFlags(16);
    dropped->setFileFlags(32 | KTFile::kLockedFlag);
    EXPECT_TRUE(ktitems::carryUserChoices(*dropped, *kept));
    EXPECT_EQ(kept->fileFlags(), 16 | KTFile::kLockedFlag);
    EXPECT_FALSE(ktitems::carryUserChoices(*KTImage::imageWithID(3), *kept));
    EXPECT_EQ(kept->fileFlags(), 16 | KTFile::kLockedFlag);
}
