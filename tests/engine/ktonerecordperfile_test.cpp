#include "engine/ktonerecordperfile.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "comparatorrun.h"
#include "engineitems.h"
#include "support/metadatafixtures.h"

using comparatorrun::ComparisonRun;
using engineitems::ids;

namespace {

using CompareKind = KTCompareSettings::CompareKind;
using CompareMethod = KTCompareSettings::CompareMethod;

// A folder "photos" holding one dated photo, and a copy of it in "elsewhere": one file on disk
// that other paths can be made to reach, and a real copy of it.
struct OneFile {
    QTemporaryDir root;
    QString folder = root.filePath(QStringLiteral("photos"));
    QString photo = QDir(folder).filePath(QStringLiteral("photo.jpg"));
    QString copy = root.filePath(QStringLiteral("elsewhere/photo.jpg"));

    OneFile() {
        metadatafixtures::FixtureImage fixture;
        fixture.size = QSize(160, 120);
        fixture.exif = {
            {QStringLiteral("Exif.Photo.DateTimeOriginal"), QStringLiteral("2014:07:01 12:00:00")}};
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(QDir().mkpath(QFileInfo(copy).path()));
        EXPECT_TRUE(metadatafixtures::writeJPEG(photo, fixture));
        EXPECT_TRUE(QFile::copy(photo, copy));
    }
};

// A second path to the photo of `files`, made in the way of one fixture kind; empty on failure.
struct SecondPath {
    const char *name;
    std::function<QString(const OneFile &)> make;
};

const SecondPath kSecondPaths[] = {
    {"the same path (as two libraries naming one master give it)",
     [](const OneFile &files) { return files.photo; }},
    {"a hard link",
     [](const OneFile &files) {
         const QString link = QDir(files.folder).filePath(QStringLiteral("linked.jpg"));
         return ::link(QFile::encodeName(files.photo).constData(),
                       QFile::encodeName(link).constData()) == 0
                    ? link
                    : QString();
     }},
    {"a folder reached through a symbolic link",
     [](const OneFile &files) {
         const QString alias = files.root.filePath(QStringLiteral("alias"));
         return QFile::link(files.folder, alias) ? QDir(alias).filePath(QStringLiteral("photo.jpg"))
                                                 : QString();
     }},
};

struct Kind {
    const char *name;
    std::function<void(KTCompareSettings &)> choose;
};

const Kind kKinds[] = {
    {"duplicates", [](KTCompareSettings &s) { s.setCompareToFindKind(CompareKind::Duplicates); }},
    {"similar by bitmap",
     [](KTCompareSettings &s) {
         s.setCompareToFindKind(CompareKind::SimilarPhotos);
         s.setSimilarCompareMethod(CompareMethod::Bitmap);
     }},
    {"similar by histogram",
     [](KTCompareSettings &s) {
         s.setCompareToFindKind(CompareKind::SimilarPhotos);
         s.setSimilarCompareMethod(CompareMethod::Histogram);
     }},
    {"series of shots",
     [](KTCompareSettings &s) { s.setCompareToFindKind(CompareKind::SeriesOfShots); }},
};

// The displayed groups of a comparison of `kind` over the files at `paths` (file ids 1, 2, …),
// as sorted lists of file ids; with `sameNameOnly`, only photos of the same name are compared.
QList<QList<qint64>> groupsOf(const Kind &kind, const QStringList &paths,
                              bool sameNameOnly = false) {
    KTRequestGroup::ItemList items;
    for (const QString &path : paths)
        items.append(comparatorrun::itemForFile(items.size() + 1, path));
    ComparisonRun run(items);
    kind.choose(run.settings());
    run.settings().setDuplicateOnlyTheSameName(sameNameOnly);
    run.settings().setSimilarOnlyTheSameName(sameNameOnly);
    run.settings().setCaptureDateOnlyTheSameName(sameNameOnly);
    EXPECT_TRUE(run.perform());
    auto groups = ids(run.results->sortedGroups());
    for (auto &group : groups) std::sort(group.begin(), group.end());
    std::sort(groups.begin(), groups.end());
    return groups;
}

KTRequestGroup::ItemList itemsAt(const QStringList &paths) {
    KTRequestGroup::ItemList items;
    for (const QString &path : paths) {
        auto item = engineitems::image(items.size() + 1);
        item->setFilePath(path);
        items.append(item);
    }
    return items;
}

// The groups left of `groups` when each file keeps one record, as file ids.
QList<QList<qint64>> keptOf(const KTRequestGroup::GroupList &groups, int workers) {
    return ids(ktengine::groupsWithOneRecordPerFile(groups, workers));
}

}  // namespace

// Removing one of two records of a file frees nothing and loses the other: no kind of comparison
// may offer them as each other's copies. A real copy still groups with one of them.
TEST(KTComparator, NeverGroupsTwoRecordsOfOneFile) {
    for (const SecondPath &second : kSecondPaths) {
        OneFile files;
        const QString other = second.make(files);
        ASSERT_FALSE(other.isEmpty()) << second.name;
        for (const Kind &kind : kKinds) {
            SCOPED_TRACE(std::string(kind.name) + ", " + second.name);
            EXPECT_EQ(groupsOf(kind, {files.photo, other}), QList<QList<qint64>>());
            // The copy groups with the record of the smaller id, never with both.
            EXPECT_EQ(groupsOf(kind, {files.photo, other, files.copy}),
                      (QList<QList<qint64>>{{1, 3}}));
        }
    }
}

// A file under two names (a hard link) stands in the group of each name when only photos of the
// same name are compared: a real copy of either name is found, and the file is never grouped with
// itself.
TEST(KTComparator, FindsTheCopiesOfEachNameOfAHardLinkedFile) {
    OneFile files;
    const QString link = QDir(files.folder).filePath(QStringLiteral("linked.jpg"));
    ASSERT_EQ(
        ::link(QFile::encodeName(files.photo).constData(), QFile::encodeName(link).constData()), 0);
    const QString linkCopy = files.root.filePath(QStringLiteral("another/linked.jpg"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(linkCopy).path()));
    ASSERT_TRUE(QFile::copy(files.photo, linkCopy));
    for (const Kind &kind : kKinds) {
        SCOPED_TRACE(kind.name);
        EXPECT_EQ(groupsOf(kind, {files.photo, link, files.copy, linkCopy}, true),
                  (QList<QList<qint64>>{{1, 3}, {2, 4}}));
        EXPECT_EQ(groupsOf(kind, {files.photo, link}, true), QList<QList<qint64>>());
    }
}

// The record kept for a file decides what the groups can do with it: a locked record keeps the
// file out of reach of marking; a marked one leaves its mark to the groups.
TEST(KTOneRecordPerFile, KeepsTheLockedThenTheMarkedThenTheFirstNumberedRecord) {
    OneFile files;
    struct Case {
        const char *name;
        // Records of the photo, followed by one of its copy.
        int photoRecords;
        std::function<void(KTRequestGroup::ItemList &)> change;
        QList<QList<qint64>> kept;
    };
    const Case cases[] = {
        {"plain records", 3, [](KTRequestGroup::ItemList &) {}, {{1, 4}}},
        {"listed out of number order",
         3,
         [](KTRequestGroup::ItemList &items) { std::reverse(items.begin(), items.end()); },
         {{4, 1}}},
        {"the last one locked, the middle one marked",
         3,
         [](KTRequestGroup::ItemList &items) {
             items[2]->setLocked(true);
             items[1]->setMarked(true);
         },
         {{3, 4}}},
        {"the middle one marked",
         3,
         [](KTRequestGroup::ItemList &items) { items[1]->setMarked(true); },
         {{2, 4}}},
        // One item object listed twice stays once.
        {"one record listed twice",
         3,
         [](KTRequestGroup::ItemList &items) { items[1] = items[0]; },
         {{1, 4}}},
        // Enough records that several threads examine them: the locked and the marked record
        // lie in other runs of paths than the first.
        {"many records, one marked and a later one locked",
         300,
         [](KTRequestGroup::ItemList &items) {
             items[150]->setMarked(true);
             items[280]->setLocked(true);
         },
         {{281, 301}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList paths;
        for (int i = 0; i < c.photoRecords; ++i) paths.append(files.photo);
        paths.append(files.copy);
        KTRequestGroup::ItemList items = itemsAt(paths);
        c.change(items);
        for (const int workers : {1, 4})
            EXPECT_EQ(keptOf({KTRequestGroup::groupWithItems(items)}, workers), c.kept);
    }
}

// Each group keeps one record of a file on its own: a file may stand in several groups, and a
// group that holds one record of each file stays as it was.
TEST(KTOneRecordPerFile, KeepsOneRecordOfAFileInEachGroup) {
    OneFile files;
    const KTRequestGroup::ItemList items = itemsAt({files.photo, files.copy, files.photo});
    const auto first = KTRequestGroup::groupWithItems({items[0], items[1]});
    const auto second = KTRequestGroup::groupWithItems({items[2], items[1]});
    const auto both = KTRequestGroup::groupWithItems({items[2], items[0], items[1]});
    const auto alone = KTRequestGroup::groupWithItems({items[2], items[0]});
    const auto kept = ktengine::groupsWithOneRecordPerFile({first, second, both, alone}, 1);
    EXPECT_EQ(ids(kept), (QList<QList<qint64>>{{1, 2}, {3, 2}, {1, 2}}));
    ASSERT_EQ(kept.size(), 3);
    EXPECT_EQ(kept[0], first);
    EXPECT_EQ(kept[1], second);
}

// Records whose file cannot be examined have no identity to share: they are compared as before.
// So are those of a comparison cancelled before their files were examined.
TEST(KTOneRecordPerFile, KeepsRecordsWhoseFileCannotBeExamined) {
    OneFile files;
    const QString missing = files.root.filePath(QStringLiteral("gone.jpg"));
    const auto group =
        KTRequestGroup::groupWithItems(itemsAt({QString(), QString(), missing, missing}));
    EXPECT_EQ(keptOf({group}, 2), (QList<QList<qint64>>{{1, 2, 3, 4}}));

    const auto twins = KTRequestGroup::groupWithItems(itemsAt({files.photo, files.photo}));
    const auto kept = ktengine::groupsWithOneRecordPerFile({twins}, 2, [] { return true; });
    EXPECT_EQ(ids(kept), (QList<QList<qint64>>{{1, 2}}));
}
