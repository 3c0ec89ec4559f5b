/*
 * Checks how photo lists are sorted, described in status lines and matched by location, by running
 * tables of cases over small hand-built lists. Helpers build the photos from a few values, a
 * function under test sorts or filters them, and the outcome is reduced to file identifiers, so
 * that one list comparison covers both membership and order. The location tests share a fixture
 * whose folders, albums and projects have closely similar names, so a match that is too loose
 * picks up an extra identifier. The expected lists depend on what the fixtures hold, so a photo
 * added or altered there has to be traced through the tables that read it.
 */
#include "views/ktitemlistsupport.h"

#include <algorithm>
#include <optional>

#include <QDateTime>
#include <QLocale>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include "foundation/ktfilesize.h"
#include "items/ktfileinfo.h"
#include "items/ktitemcontainer.h"
#include "platform/ktnotificationcenter.h"
#include "support/ktfakelibrary.h"

namespace {

using namespace ktitemlist;

QList<qint64> ids(const KTImageList &items) {
    QList<qint64> result;
    for (const auto &item : items) result.append(item->fileID());
    return result;
}

// Takes the list by value, so that the caller's expected order stays as it was.
QList<qint64> reversed(QList<qint64> list) {
    std::reverse(list.begin(), list.end());
    return list;
}

// One photo with the values the sorts read; a missing date or size stays unset.
struct PhotoSpec {
    // The tests fill these by position: {7, title, nullopt, 50} gives a photo with no date and a
    // size of 50, and the rest at their defaults. A field put in the middle would shift the values
    // behind it in those rows.
    qint64 id;
    QString title;
    std::optional<QDateTime> date = std::nullopt;
    std::optional<quint64> size = std::nullopt;
    // Width and height of zero make a photo without dimensions, which comes first when sorting by
    // them in ascending order. Orientation 1 means the stored width and height are also the
    // displayed ones.
    qint64 width = 0, height = 0, orientation = 1;
};

std::shared_ptr<KTImage> photo(const PhotoSpec &spec) {
    auto image = KTImage::imageWithID(spec.id);
    image->setFileName(spec.title);
    // A date is set only when the spec has one, while the size is handed on as an optional, so an
    // empty one reaches the image as a missing size and not as 0.
    if (spec.date) image->setFileCreationDate(*spec.date);
    image->setFileSize(spec.size);
    image->setMediaType(KTMediaType::Image);
    image->updateFileInfo([&](KTFileInfo &info) {
        info.setWidth(spec.width);
        info.setHeight(spec.height);
        info.setOrientation(spec.orientation);
    });
    return image;
}

std::shared_ptr<KTImage> titled(qint64 id, const QString &title) { return photo({id, title}); }

// A fixed moment in UTC keeps the dates independent of the time zone and daylight saving rules of
// the machine running the tests. The next two are derived from it and must stay below it, because
// constants in one source file are initialized from top to bottom.
const QDateTime kDay1(QDate(2014, 7, 1), QTime(9, 0), Qt::UTC);
const QDateTime kDay2 = kDay1.addDays(1);
const QDateTime kDay3 = kDay1.addDays(2);

// Listed out of identifier order, so that a tie kept in the incoming order shows.
KTImageList sortFixture() {
    // The values collide so that ties have to be settled: 5 and 1 share date and size, 2 and 7
    // share the title and the missing date, 2 and 1 share the dimensions. As 5 is listed before 1,
    // a sort that merely kept the incoming order on a tie would give 5, 1 where the tables expect
    // 1, 5.
    return {
        photo({5, QStringLiteral("IMG 10"), kDay2, 300, 4000, 3000}),
        photo({2, QStringLiteral("img 2"), std::nullopt, 100, 3000, 4000}),
        // Stored on its side: 2000 × 4000 shown as 4000 × 2000.
        photo({9, QStringLiteral("IMG 2"), kDay1, std::nullopt, 2000, 4000, 6}),
        photo({1, QStringLiteral("Beach"), kDay2, 300, 3000, 4000}),
        photo({7, QStringLiteral("img 2"), std::nullopt, 50}),
        photo({3, QString(), kDay3, 100, 6000, 100}),
    };
}

TEST(KTItemListSortTest, EachKindBothDirectionsTiesByIdentifier) {
    // The dimension row shows the rules together: 7 has no size, 1 and 2 are both 3000 × 4000 and
    // fall back to the identifier, then 9 comes as 4000 × 2000 before 5 with 4000 × 3000, and 3 is
    // last with width 6000 despite its height of 100. If the orientation of 9 were ignored, its
    // width would be 2000 and it would move ahead of 1.
    const struct {
        int kind;
        QList<qint64> ascending;
    } cases[] = {
        {SortByDateAdded, {1, 2, 3, 5, 7, 9}},
        // Missing dates first.
        {SortByDate, {2, 7, 9, 1, 5, 3}},
        // Case-insensitive and numeric; "IMG 2" and "img 2" differ only in case and keep an
        // order of their own; the two "img 2" by identifier.
        {SortByTitle, {3, 1, 9, 2, 7, 5}},
        // Missing size first.
        {SortByFileSize, {9, 7, 2, 3, 1, 5}},
        // Width first, height only between equal widths; no size counts as 0 × 0.
        {SortByDimensions, {7, 1, 2, 9, 5, 3}},
        // Values this version does not know order by identifier.
        {7, {1, 2, 3, 5, 7, 9}},
        {-1, {1, 2, 3, 5, 7, 9}},
    };
    const KTImageList items = sortFixture();
    // Comparing with the full reversal catches a descending sort that turns only the key around.
    // By date such a sort would give 3, 1, 5, 9, 2, 7, with ties still ascending, while the
    // reversal of the row is 3, 5, 1, 9, 7, 2.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(ids(sortedItems(items, c.kind, true)), c.ascending);
        // Descending reverses everything, the identifier ties included.
        EXPECT_EQ(ids(sortedItems(items, c.kind, false)), reversed(c.ascending));
    }
}

TEST(KTItemListSortTest, TitlesCompareNumbersByValueAndIgnoreCase) {
    // The C locale's collation knows neither option; titles must sort the same under it.
    const QLocale original;
    // The default locale belongs to the whole process, so the guard below must put the old one
    // back however this test ends; otherwise later tests would run under the C locale.
    QLocale::setDefault(QLocale::c());
    const auto restore = qScopeGuard([&] { QLocale::setDefault(original); });
    const KTImageList items{titled(1, QStringLiteral("A10")),     titled(2, QStringLiteral("a2")),
                            titled(3, QStringLiteral("file100")), titled(4, QStringLiteral("B")),
                            titled(5, QStringLiteral("file9")),   titled(6, QStringLiteral("a")),
                            titled(7, QStringLiteral("file10"))};
    // In words: a, a2, A10, B, file9, file10, file100. Plain character order would put A10 and B
    // ahead of a, and file10 and file100 ahead of file9.
    EXPECT_EQ(ids(sortedItems(items, SortByTitle, true)), (QList<qint64>{6, 2, 1, 4, 5, 7, 3}));
}

TEST(KTItemListSortTest, OddTitlesStillSortToOneTotalOrder) {
    // Names read from disks in other encodings: replacement characters, a lone surrogate, a
    // NUL, digit runs beyond 64 bits, accents, emoji, an empty name.
    const QString loneSurrogate = QString(QChar(0xD800)) + QStringLiteral("x");
    const QStringList titles{QStringLiteral("\uFFFD\uFFFD.jpg"),
                             loneSurrogate,
                             QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
                             QStringLiteral("99999999999999999999999"),
                             QStringLiteral("100000000000000000000000"),
                             QStringLiteral("café"),
                             QStringLiteral("cafe"),
                             QStringLiteral("CAFÉ"),
                             QStringLiteral("😀 party"),
                             QString(),
                             QStringLiteral("a02"),
                             QStringLiteral("a2")};
    KTImageList items;
    // Identifiers start at 1, so the title at index i belongs to photo i + 1. The two long digit
    // runs at indexes 3 and 4 are therefore photos 4 and 5, which the last check looks up; a title
    // inserted before them changes those numbers.
    for (qsizetype i = 0; i < titles.size(); ++i) items.append(titled(i + 1, titles[i]));
    KTImageList shuffled = items;
    std::reverse(shuffled.begin(), shuffled.end());
    // Reversing twelve photos gives 12 to 1, and rotating by five makes that 7, 6, 5, 4, 3, 2, 1,
    // 12, 11, 10, 9, 8. This is neither the original order nor its mirror image, so a result that
    // depends on the input order is likely to differ.
    std::rotate(shuffled.begin(), shuffled.begin() + 5, shuffled.end());

    // No full order is written down for these titles. The test asks only that the same photos give
    // the same order whatever order they arrive in, which fails if the comparison is inconsistent
    // or leaves two photos undecided.
    const QList<qint64> ascending = ids(sortedItems(items, SortByTitle, true));
    EXPECT_EQ(ids(sortedItems(shuffled, SortByTitle, true)), ascending);
    EXPECT_EQ(ids(sortedItems(shuffled, SortByTitle, false)), reversed(ascending));
    // The huge numbers still compare by value.
    EXPECT_LT(ascending.indexOf(4), ascending.indexOf(5));
}

TEST(KTItemListSortTest, ContainerSortsItemsOrMarkedItemsAndPostsTheOrder) {
    KTNotificationCenter center;
    KTItemContainer container(&center);
    int orderChanges = 0;
    // The observer counts the posted order changes through a reference to the local counter, so
    // the counter can be set back to zero later without registering again.
    center.addObserver(kKTContainerDidChangeOrderNotification, nullptr,
                       [&](const KTNotification &) { ++orderChanges; });
    const KTImageList items{photo({3, QStringLiteral("c"), {}, 30}),
                            photo({1, QStringLiteral("a"), {}, 10}),
                            photo({2, QStringLiteral("b"), {}, 20})};
    container.addItems(items);
    // Marking 1 before 3 gives the marked list an order opposite to that of the items, where 3
    // comes first. That makes it visible which of the two lists a sort has touched.
    container.markItems({items[1], items[0]});

    sortContainerItems(container, SortByFileSize, false);
    EXPECT_EQ(ids(container.items()), (QList<qint64>{3, 2, 1}));
    // Only the marked list moves, in the order of marking until now.
    EXPECT_EQ(ids(container.markedItems()), (QList<qint64>{1, 3}));
    // Descending titles turn the marked list from a, c into c, a, that is from 1, 3 into 3, 1. The
    // item list is checked again afterwards, and the count of 2 means one notice for each of the
    // two sorts.
    sortContainerMarkedItems(container, SortByTitle, false);
    EXPECT_EQ(ids(container.markedItems()), (QList<qint64>{3, 1}));
    EXPECT_EQ(ids(container.items()), (QList<qint64>{3, 2, 1}));
    EXPECT_EQ(orderChanges, 2);

    // Empty lists are left alone, without a notice.
    KTItemContainer empty(&center);
    // The marks are removed before the counter is reset, so that any notice caused by unmarking is
    // not counted against the two sorts that follow.
    container.unmarkAllItems();
    orderChanges = 0;
    sortContainerItems(empty, SortByTitle, true);
    sortContainerMarkedItems(container, SortByTitle, true);
    EXPECT_EQ(orderChanges, 0);
}

TEST(KTItemListTextTest, SortTitles) {
    const QStringList expected{QString(),
                               QStringLiteral("Sort by Date Added"),
                               QStringLiteral("Sort by Date"),
                               QStringLiteral("Sort by Title"),
                               QStringLiteral("Sort by File Size"),
                               QStringLiteral("Sort by Dimensions"),
                               QString()};
    // The loop goes one step beyond the known kinds at either end. Kind -1 reads entry 0 and kind
    // 5 reads entry 6, both empty, so an unknown kind must give an empty title instead of a
    // neighbour's text.
    for (int kind = -1; kind <= 5; ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(sortTitle(kind), expected[kind + 1]);
    }
}

TEST(KTItemListTextTest, PhotoListStatusLine) {
    // The expected sizes come from the shared formatter, so the test pins where a size appears in
    // the line and not how it is written.
    const QString fiveMB = ktfoundation::fileSizeString(5'000'000);
    const QString total = ktfoundation::fileSizeString(80'000'000);
    // The rows fix which text wins. With a selection the line counts selected and marked photos
    // and drops the total, as in 3 of 10 with 2 marked; without one it gives the number of photos
    // and the total size. Each form has a row with a count of one, where the photo form must use
    // the singular. The filtered rows still pass marked counts and sizes, to show that these are
    // ignored.
    const struct {
        bool filter;
        quint64 shown, selected, marked, markedSize, totalSize;
        QString expected;
    } cases[] = {
        {false, 10, 3, 2, 5'000'000, 80'000'000,
         QStringLiteral("3 of 10 selected - 2 marked (%1)").arg(fiveMB)},
        {false, 10, 0, 0, 0, 80'000'000, QStringLiteral("10 photos - %1 on disk").arg(total)},
        {false, 1, 0, 0, 0, 80'000'000, QStringLiteral("1 photo - %1 on disk").arg(total)},
        {false, 1, 1, 1, 5'000'000, 80'000'000,
         QStringLiteral("1 of 1 selected - 1 marked (%1)").arg(fiveMB)},
        // Counts are plain numbers, without grouping.
        {false, 12345, 0, 0, 0, 80'000'000, QStringLiteral("12345 photos - %1 on disk").arg(total)},
        {false, 0, 0, 0, 0, 0, QStringLiteral("No photos")},
        // A filter leaves out the sizes, which belong to the whole list.
        {true, 4, 0, 2, 5'000'000, 80'000'000, QStringLiteral("Filtered: 4 photos")},
        {true, 4, 3, 2, 5'000'000, 80'000'000, QStringLiteral("Filtered: 3 of 4 selected")},
        {true, 1, 0, 0, 0, 80'000'000, QStringLiteral("Filtered: 1 photo")},
        {true, 0, 0, 2, 5'000'000, 80'000'000, QStringLiteral("Filtered: No photos")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(
            photoListStatusLine(c.filter, c.shown, c.selected, c.marked, c.markedSize, c.totalSize),
            c.expected);
    }
}

TEST(KTItemListTextTest, MarkedAndAllGroupsStatusLines) {
    // A size of zero is left out together with its dash, so one marked photo of size 0 reads just
    // "1 photo". In the line for all groups the marked part likewise disappears when nothing is
    // marked, while the number of groups stays and is singular for 1.
    const QString size = ktfoundation::fileSizeString(2'500'000);
    EXPECT_EQ(markedPhotosStatusLine(3, 0, 2'500'000), QStringLiteral("3 photos - %1").arg(size));
    EXPECT_EQ(markedPhotosStatusLine(3, 1, 2'500'000),
              QStringLiteral("1 of 3 selected - %1").arg(size));
    EXPECT_EQ(markedPhotosStatusLine(1, 0, 0), QStringLiteral("1 photo"));
    EXPECT_EQ(markedPhotosStatusLine(0, 0, 0), QStringLiteral("No photos"));

    EXPECT_EQ(allGroupsStatusLine(0, 0, 0, 0, 0), QStringLiteral("No photos"));
    EXPECT_EQ(allGroupsStatusLine(2, 0, 1, 0, 0), QStringLiteral("2 photos in 1 group"));
    EXPECT_EQ(allGroupsStatusLine(6, 2, 3, 2, 2'500'000),
              QStringLiteral("2 of 6 selected in 3 groups - 2 marked (%1)").arg(size));
}

// Files in a few folders, items of two libraries, and one item of a source not yet known.
struct LocationFixture {
    // Both libraries hold an item with the album "Albums/Trip" and the project "Projects/2014",
    // numbers 10 and 14. Only the library tells these two apart, so a match that compared the path
    // texts alone would return both.
    std::shared_ptr<KTFakeLibrary> trips = std::make_shared<KTFakeLibrary>();
    std::shared_ptr<KTFakeLibrary> other = std::make_shared<KTFakeLibrary>();
    KTImageList items;

    // Numbers 1 to 6 are files and 10 to 15 are library items. Number 3 lies in a folder that
    // merely begins like /photos/a, 4 in a sub-folder, 5 in a folder differing by case, and 6 in
    // the same folder but with an undetermined source. Of the library items only 10 has a file
    // path, and 15 has neither album nor project.
    LocationFixture() {
        trips->id = 1;
        trips->name = QStringLiteral("Trips Library");
        other->id = 2;
        file(1, QStringLiteral("/photos/a/x.jpg"));
        file(2, QStringLiteral("/photos/a/y.jpg"));
        file(3, QStringLiteral("/photos/ab/z.jpg"));
        file(4, QStringLiteral("/photos/a/sub/w.jpg"));
        file(5, QStringLiteral("/photos/A/v.jpg"));
        file(6, QStringLiteral("/photos/a/u.jpg"), KTMediaSource::NotDetermined);
        libraryItem(10, trips, QStringLiteral("Albums/Trip"), QStringLiteral("Projects/2014"),
                    QStringLiteral("/lib/Masters/10.jpg"));
        libraryItem(11, trips, QStringLiteral("Albums/Trip"), QStringLiteral("Projects/2015"));
        libraryItem(12, trips, QString(), QStringLiteral("Projects/2014"));
        libraryItem(13, trips, QStringLiteral("Albums/Trip/Day 1"), QStringLiteral("Projects/X"));
        libraryItem(14, other, QStringLiteral("Albums/Trip"), QStringLiteral("Projects/2014"));
        libraryItem(15, trips, QString(), QString());
    }

    void file(qint64 id, const QString &path, KTMediaSource source = KTMediaSource::FileSystem) {
        auto image = KTImage::imageWithID(id);
        image->setFilePath(path);
        image->setMediaSource(source);
        items.append(image);
    }
    // The album and project texts live in a record attached to the image, while membership of the
    // library comes from adding the image to it. Both are needed, since the location checks
    // compare the texts within one library.
    void libraryItem(qint64 id, const std::shared_ptr<KTFakeLibrary> &library, const QString &album,
                     const QString &project, const QString &path = {}) {
        auto record = std::make_shared<KTFakeLibraryItem>();
        record->albumPathText = album;
        record->projectPathText = project;
        auto image = KTImage::imageWithID(id);
        image->setRepresentedLibraryItem(record);
        image->setMediaSource(KTMediaSource::IPhoto);
        image->setFilePath(path);
        library->addFile(image);
        items.append(image);
    }
    // Expects a number that the constructor added, because the search result is used directly. The
    // first dereference gives the shared pointer, the second the image, which stays owned by the
    // list.
    const KTImage &item(qint64 id) const {
        return **std::find_if(items.cbegin(), items.cend(),
                              [id](const auto &image) { return image->fileID() == id; });
    }
};

TEST(KTItemListLocationTest, SameLocationAndItsName) {
    const LocationFixture f;
    // Number 10 selects 11 through the shared album and 12 through the shared project, yet 12 does
    // not select 11, as they share neither. Number 13 is in an album below "Albums/Trip" and is
    // not selected by 10, because this check wants the same album and does not descend. The name
    // is the last part of the folder or album path, or of the project path when there is no album.
    const struct {
        qint64 reference;
        QList<qint64> selected;
        QString name;
    } cases[] = {
        // The same folder only: not its sub-folders, not a folder whose name starts alike, not
        // one spelled in other case, not an item whose source is not known.
        {1, {1, 2}, QStringLiteral("a")},
        {4, {4}, QStringLiteral("sub")},
        {6, {}, QString()},
        // The same album, or the same project, of the same library.
        {10, {10, 11, 12}, QStringLiteral("Trip")},
        {12, {10, 12}, QStringLiteral("2014")},
        {13, {13}, QStringLiteral("Day 1")},
        {14, {14}, QStringLiteral("Trip")},
        // No album and no project: no location.
        {15, {}, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reference);
        const KTImage &reference = f.item(c.reference);
        QList<qint64> selected;
        // The reference is among the candidates too, so an item with a location finds itself, and
        // an empty result shows that 6 and 15 do not even match themselves.
        for (const auto &candidate : f.items) {
            if (isAtSameLocation(*candidate, reference)) selected.append(candidate->fileID());
        }
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(locationName(reference), c.name);
    }
    EXPECT_EQ(selectPhotosWithinTitle(QStringLiteral("Trip")),
              QStringLiteral("Select Photos within “Trip”"));
    EXPECT_EQ(selectPhotosWithinTitle(QString()), QStringLiteral("Select Photos within “”"));
    EXPECT_EQ(selectPhotosWithinTitle(std::nullopt), QStringLiteral("Select Photos within Folder"));
}

TEST(KTItemListLocationTest, PathBarSelection) {
    const LocationFixture f;
    // Builds only what the click itself carries; the values of the clicked item are added by the
    // next helper. The last row of the test uses this one alone, which leaves those values at
    // their defaults.
    const auto click = [](KTMediaSource source, int display, int tag, const QString &path,
                          const QString &represented = {}) {
        KTPathBarClick c;
        c.commonSource = source;
        c.displayType = display;
        c.componentTag = tag;
        c.componentPath = path;
        c.representedPath = represented;
        return c;
    };
    // Works on its own copy of the click and returns it with the item's paths filled in. The
    // library name is set for every row, although only the library component is expected to show
    // it.
    const auto fromItem = [](KTPathBarClick c, const QString &file, const QString &album,
                             const QString &project) {
        c.itemFilePath = file;
        c.itemAlbumPath = album;
        c.itemProjectPath = project;
        c.libraryName = QStringLiteral("Trips Library");
        return c;
    };
    const auto fs = KTMediaSource::FileSystem, iphoto = KTMediaSource::IPhoto,
               unknown = KTMediaSource::NotDetermined;
    const QString x = QStringLiteral("/photos/a/x.jpg");
    const QString trip = QStringLiteral("Albums/Trip"), p2014 = QStringLiteral("Projects/2014");
    // In these rows tag 1 is the item itself, which stands for its folder, album or project. For
    // library items at tag 1, display type 1 takes the album first and then the project, and
    // display type 0 takes the project. Unlike the same-location check, albums include what lies
    // below them: "Albums/Trip" gives 10, 11 and also 13 from "Day 1". The root row leaves out 10
    // although it has a file path, because a file system click takes only file system items.
    const struct {
        const char *what;
        KTPathBarClick click;
        QList<qint64> selected;
        QString name;
    } cases[] = {
        {"folder takes its sub-folders, not look-alike names",
         fromItem(click(fs, 0, 3, QStringLiteral("/photos/a")), x, {}, {}),
         {1, 2, 4},
         QStringLiteral("a")},
        {"the item itself stands for its folder",
         fromItem(click(fs, 0, 1, x), x, {}, {}),
         {1, 2, 4},
         QStringLiteral("a")},
        {"the root takes every file",
         fromItem(click(fs, 0, 3, QStringLiteral("/")), x, {}, {}),
         {1, 2, 3, 4, 5},
         QStringLiteral("/")},
        {"no URL, nothing", fromItem(click(fs, 0, 3, {}), x, {}, {}), {}, QString()},
        {"file paths of library items take any source",
         fromItem(click(iphoto, 2, 3, QStringLiteral("/lib")), {}, {}, {}),
         {10},
         QStringLiteral("lib")},
        {"unknown source", fromItem(click(unknown, 0, 1, x), x, {}, {}), {}, QString()},
        {"item by album",
         fromItem(click(iphoto, 1, 1, {}), {}, trip, p2014),
         {10, 11, 13},
         QStringLiteral("Trip")},
        {"item by project when it has no album",
         fromItem(click(iphoto, 1, 1, {}), {}, {}, p2014),
         {10, 12},
         QStringLiteral("2014")},
        {"item by project",
         fromItem(click(iphoto, 0, 1, {}), {}, trip, p2014),
         {10, 12},
         QStringLiteral("2014")},
        {"album component",
         fromItem(click(iphoto, 0, 2, {}, trip), {}, {}, {}),
         {10, 11, 13},
         QStringLiteral("Trip")},
        {"project component",
         fromItem(click(iphoto, 1, 3, {}, QStringLiteral("Projects/2015")), {}, {}, {}),
         {11},
         QStringLiteral("2015")},
        {"library component",
         fromItem(click(iphoto, 1, 4, {}), {}, {}, {}),
         {10, 11, 12, 13, 15},
         QStringLiteral("Trips Library")},
        {"item without album or project takes nothing",
         fromItem(click(iphoto, 1, 1, {}), {}, {}, {}),
         {},
         QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The click is first reduced to a selection, which is then asked about each photo. The
        // library is passed separately and is the first one here, so 14 must stay out although its
        // album and project texts match.
        const KTPathBarSelection selection = pathBarSelection(c.click);
        QList<qint64> selected;
        for (const auto &candidate : f.items) {
            if (isInPathBarSelection(selection, *candidate, f.trips.get()))
                selected.append(candidate->fileID());
        }
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(pathBarLocationName(c.click), c.name);
    }
    // A library selection needs the common item's library.
    const auto byLibrary = pathBarSelection(click(iphoto, 1, 4, {}));
    // The same kind of selection accepts 10 when its library is given, as the library row above
    // shows. With a null library it must match nothing rather than everything.
    EXPECT_FALSE(isInPathBarSelection(byLibrary, f.item(10), nullptr));
}

TEST(KTItemListLocationTest, PathBarMenuHidesEntries) {
    const auto fs = KTMediaSource::FileSystem, iphoto = KTMediaSource::IPhoto,
               aperture = KTMediaSource::Aperture, lightroom = KTMediaSource::Lightroom;
    // Three things decide, depending on the entry. Entries 298, 299, 300 and 304 are hidden
    // without a URL; 301, 302 and 303 depend on the component tag and the source, so 301 shows for
    // tag 1 of an iPhoto item but not for tag 2; 305 and 202 stay visible even without a URL. 303
    // is also expected to show without one, for tag 1 and Aperture.
    const struct {
        int menuTag;
        bool hasURL;
        int componentTag;
        KTMediaSource source;
        bool hidden;
    } cases[] = {
        {298, false, 1, fs, true},       {299, false, 1, fs, true},
        {300, false, 1, fs, true},       {304, false, 1, fs, true},
        {298, true, 2, iphoto, false},   {304, true, 1, fs, false},
        {301, true, 1, iphoto, false},   {301, true, 1, aperture, false},
        {301, true, 1, lightroom, true}, {301, true, 2, iphoto, true},
        {302, true, 1, iphoto, false},   {302, true, 1, aperture, true},
        {302, false, 4, iphoto, true},   {303, false, 1, aperture, false},
        {303, true, 1, iphoto, true},    {303, true, 3, aperture, true},
        {305, false, 2, fs, false},      {202, false, 1, fs, false},
    };
    for (const auto &c : cases) {
        // No single value names a row, so the trace joins all four inputs. The source is converted
        // to a number so that it can be printed.
        SCOPED_TRACE(testing::Message() << c.menuTag << " url " << c.hasURL << " tag "
                                        << c.componentTag << " source " << int(c.source));
        EXPECT_EQ(isPathBarMenuItemHidden(c.menuTag, c.hasURL, c.componentTag, c.source), c.hidden);
    }
}

}  // namespace
