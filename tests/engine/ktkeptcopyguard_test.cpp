#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "engine/ktcomparedfiles.h"
#include "engine/ktkeptcopyguard.h"
#include "engine/ktrequestgroup.h"
#include "items/ktimage.h"
#include "support/testutils.h"

// Named, not anonymous: the tests are compiled in batches with others.
namespace keptcopyguardtest {

using ItemList = KTRequestGroup::ItemList;

// A photo file of `bytes` bytes at `path` and its record, read from the file as a scan reads it.
std::shared_ptr<KTImage> photo(qint64 id, const QString &path, int bytes = 100) {
    EXPECT_TRUE(testutils::writeFile(path, QByteArray(bytes, 'x')));
    auto item = KTImage::imageWithID(id);
    item->setMediaSource(KTMediaSource::FileSystem);
    item->setFilePath(path);
    item->reloadFileAttributes();
    EXPECT_TRUE(item->fileSize().has_value());
    return item;
}

KTRequestGroup::GroupList groups(std::initializer_list<ItemList> lists) {
    KTRequestGroup::GroupList made;
    for (const ItemList &items : lists) made.append(KTRequestGroup::groupWithItems(items));
    return made;
}

// What another program does to the kept copy after the comparison.
struct KeptChange {
    const char *name;
    std::function<void(const QString &kept, const QString &leaving)> change;
    bool stillKept;
};

// The files of `items` as the disk gives them now, as a comparison notes them.
std::shared_ptr<const KTComparedFiles> notedFromDisk(const ItemList &items) {
    KTComparedFiles::Files files;
    for (const auto &item : items) {
        if (const auto file = KTComparedFiles::fileAtPath(item->filePath()))
            files.insert(item.get(), *file);
    }
    return std::make_shared<const KTComparedFiles>(std::move(files));
}

// The kept copy is held as the comparison found it on disk, whatever its record says: here the
// record of a list restored at launch, older than the file another program touched meanwhile.
TEST(KTKeptCopyGuardTest, AMarkedPhotoGoesOnlyWhileItsKeptCopyIsOnDiskAsCompared) {
    const QDateTime compared = QDateTime::fromSecsSinceEpoch(1'600'000'000);
    const KeptChange changes[] = {
        {"untouched", [](const QString &, const QString &) {}, true},
        {"gone", [](const QString &kept, const QString &) { QFile::remove(kept); }, false},
        {"renamed away",
         [](const QString &kept, const QString &) { QFile::rename(kept, kept + ".moved"); }, false},
        {"another size, same date",
         [&](const QString &kept, const QString &) {
             testutils::writeFile(kept, QByteArray(101, 'x'));
             testutils::setModificationTime(kept, compared);
         },
         false},
        {"same size, another date",
         [&](const QString &kept, const QString &) {
             testutils::setModificationTime(kept, compared.addMSecs(1));
         },
         false},
        // The leaving photo's own file, though the name, size and date are as compared.
        {"a hard link to the marked photo",
         [&](const QString &kept, const QString &leaving) {
             testutils::setModificationTime(leaving, compared);
             QFile::remove(kept);
             ASSERT_EQ(::link(QFile::encodeName(leaving).constData(),
                              QFile::encodeName(kept).constData()),
                       0);
         },
         false},
        {"a symbolic link to the marked photo",
         [&](const QString &kept, const QString &leaving) {
             testutils::setModificationTime(leaving, compared);
             QFile::remove(kept);
             QFile::link(leaving, kept);
         },
         false},
    };
    for (const KeptChange &change : changes) {
        SCOPED_TRACE(change.name);
        QTemporaryDir dir;
        const QString leavingPath = dir.filePath("a.jpg");
        const QString keptPath = dir.filePath("a copy.jpg");
        auto leaving = photo(1, leavingPath);
        auto kept = photo(2, keptPath);
        ASSERT_TRUE(testutils::setModificationTime(keptPath, compared));
        kept->setFileModificationDate(compared.addSecs(-3600));

        KTKeptCopyGuard guard(groups({{leaving, kept}}), {leaving}, notedFromDisk({leaving, kept}));
        change.change(keptPath, leavingPath);
        EXPECT_EQ(guard.allows(*leaving), change.stillKept);
        EXPECT_EQ(guard.heldItems(), change.stillKept ? ItemList{} : ItemList{leaving});
    }
}

TEST(KTKeptCopyGuardTest, EachGroupThatKeepsPhotosMustStillKeepOne) {
    QTemporaryDir dir;
    auto path = [&](const char *name) { return dir.filePath(QString::fromLatin1(name)); };
    // Whole: every photo goes, the user's choice. Alone: in no group.
    auto whole1 = photo(1, path("w1.jpg"));
    auto whole2 = photo(2, path("w2.jpg"));
    auto alone = photo(3, path("alone.jpg"));
    // One kept copy of two gone is enough.
    auto twoKept = photo(4, path("t.jpg"));
    auto keptGone = photo(5, path("t gone.jpg"));
    auto keptThere = photo(6, path("t there.jpg"));
    // In two groups, one of which lost its kept copy.
    auto twoGroups = photo(7, path("g.jpg"));
    auto firstKept = photo(8, path("g first.jpg"));
    auto secondKept = photo(9, path("g second.jpg"));
    // The kept copies are library items: one without a file to examine, one that has one.
    auto byLibrary = photo(10, path("l.jpg"));
    auto libraryItem = KTImage::imageWithID(11);
    libraryItem->setMediaSource(KTMediaSource::IPhoto);
    auto byFileRecord = photo(12, path("f.jpg"));
    auto pathless = KTImage::imageWithID(13);
    pathless->setMediaSource(KTMediaSource::FileSystem);

    KTKeptCopyGuard guard(groups({{whole1, whole2},
                                  {twoKept, keptGone, keptThere},
                                  {twoGroups, firstKept},
                                  {secondKept, twoGroups},
                                  {byLibrary, libraryItem},
                                  {byFileRecord, pathless}}),
                          {whole1, whole2, alone, twoKept, twoGroups, byLibrary, byFileRecord});
    QFile::remove(whole2->filePath());
    QFile::remove(keptGone->filePath());
    QFile::remove(secondKept->filePath());

    EXPECT_TRUE(guard.allows(*whole1));
    EXPECT_TRUE(guard.allows(*alone));
    EXPECT_TRUE(guard.allows(*twoKept));
    EXPECT_TRUE(guard.allows(*byLibrary));
    EXPECT_FALSE(guard.allows(*twoGroups));
    EXPECT_FALSE(guard.allows(*byFileRecord));
    // Asked again (a Try Again): still held, and named once, with the copies found wanting.
    EXPECT_FALSE(guard.allows(*twoGroups));
    EXPECT_EQ(guard.heldItems(), (ItemList{twoGroups, byFileRecord}));
    ASSERT_EQ(guard.held().size(), 2);
    EXPECT_EQ(guard.held()[0].keptCopies, ItemList{secondKept});
    EXPECT_EQ(guard.held()[1].keptCopies, ItemList{pathless});

    // A kept copy that comes back as it was lets the photo go.
    ASSERT_TRUE(testutils::writeFile(path("g second.jpg"), QByteArray(100, 'x')));
    ASSERT_TRUE(
        testutils::setModificationTime(path("g second.jpg"), secondKept->fileModificationDate()));
    EXPECT_TRUE(guard.allows(*twoGroups));
}

}  // namespace keptcopyguardtest
