/*
 * Checks a wrapper that stands between a browser and a photo item: which answers it keeps, when it
 * asks the item again and which states it passes straight through. The fixture pairs a fake item
 * with a wrapper; tests change the fake behind the wrapper's back and use its request counters to
 * tell a kept answer from a fresh one. Titles, subtitles and icons are kept until a null value,
 * another item or, for the subtitle, a new mask empties them, while marks and similar states are
 * read at the time of the call.
 */
#include "browser/ktbrowseritem.h"

#include <memory>

#include <gtest/gtest.h>

#include "foundation/ktindexset.h"
#include "support/ktfakebrowseritem.h"

namespace {

class KTBrowserItemTest : public ::testing::Test {
protected:
    // Runs after the wrapper has been made, so these texts reach it only because it asks for them
    // at the first request and not on construction.
    KTBrowserItemTest() {
        item->title = QStringLiteral("IMG_0001.JPG");
        item->maskedSubtitle = QStringLiteral("masked");
    }

    // Has to stay declared above the wrapper: members are initialised in order of declaration, and
    // the wrapper is built from this one.
    std::shared_ptr<KTFakeBrowserItem> item = std::make_shared<KTFakeBrowserItem>();
    std::shared_ptr<KTBrowserItem> wrapper = KTBrowserItem::itemWithRepresentedObject(item);
};

TEST_F(KTBrowserItemTest, ExistsOnlyAroundAnItem) {
    EXPECT_EQ(KTBrowserItem::itemWithRepresentedObject(nullptr), nullptr);

    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->representedObject(), item);
    // A new wrapper starts with this mask, which is why the fake's subtitles below end in "/42".
    EXPECT_EQ(wrapper->subtitleMask(), 42);
    EXPECT_FALSE(wrapper->isImported());
    EXPECT_EQ(wrapper->badgeNumber(), 0u);
    EXPECT_EQ(wrapper->browserIndex(), KTNotFound);

    // A wrapper never loses its item.
    wrapper->setRepresentedObject(nullptr);
    EXPECT_EQ(wrapper->representedObject(), item);
}

TEST_F(KTBrowserItemTest, KeepsTheTextsAndIconOfTheFirstRequest) {
    item->icon = QImage(4, 4, QImage::Format_ARGB32);
    EXPECT_EQ(wrapper->browserItemTitle(), QStringLiteral("IMG_0001.JPG"));
    EXPECT_EQ(wrapper->browserItemSubtitle(), QStringLiteral("masked/42"));
    EXPECT_EQ(wrapper->browserItemIcon().size(), QSize(4, 4));

    // The item changes after the first request, yet the old answers must come back and the
    // counters stay at 1.
    item->title = QStringLiteral("renamed");
    item->maskedSubtitle = QStringLiteral("changed");
    item->icon = QImage();
    EXPECT_EQ(wrapper->browserItemTitle(), QStringLiteral("IMG_0001.JPG"));
    EXPECT_EQ(wrapper->browserItemSubtitle(), QStringLiteral("masked/42"));
    EXPECT_FALSE(wrapper->browserItemIcon().isNull());
    EXPECT_EQ(item->titleRequests, 1);
    EXPECT_EQ(item->maskedSubtitleRequests, 1);
    EXPECT_EQ(item->iconRequests, 1);

    // A value set replaces the cache; a null one empties it, so the item is asked again.
    wrapper->setBrowserItemTitle(QStringLiteral("shown"));
    EXPECT_EQ(wrapper->browserItemTitle(), QStringLiteral("shown"));
    wrapper->setBrowserItemTitle(QString());
    EXPECT_EQ(wrapper->browserItemTitle(), QStringLiteral("renamed"));
    // Emptying the title's cache has left the subtitle's alone; it needs a null value of its own
    // before "changed" shows.
    wrapper->setBrowserItemSubtitle(QString());
    EXPECT_EQ(wrapper->browserItemSubtitle(), QStringLiteral("changed/42"));
    // The item has no icon at this point. Its null answer must not be kept, or the 2 × 2 icon
    // given to it next would never show.
    wrapper->setBrowserItemIcon(QImage());
    EXPECT_TRUE(wrapper->browserItemIcon().isNull());
    item->icon = QImage(2, 2, QImage::Format_ARGB32);
    EXPECT_EQ(wrapper->browserItemIcon().size(), QSize(2, 2));
    wrapper->setBrowserItemIcon(QImage(3, 3, QImage::Format_ARGB32));
    EXPECT_EQ(wrapper->browserItemIcon().size(), QSize(3, 3));

    // A copy keeps the caches apart from the original's.
    KTBrowserItem copy(*wrapper);
    // Both wrappers share one item, but the copy must hold on to the 3 × 3 icon and the title
    // "renamed" that were cached when it was made.
    wrapper->setBrowserItemIcon(QImage());
    wrapper->setBrowserItemTitle(QStringLiteral("original"));
    EXPECT_EQ(copy.representedObject(), item);
    EXPECT_EQ(copy.browserItemIcon().size(), QSize(3, 3));
    EXPECT_EQ(copy.browserItemTitle(), QStringLiteral("renamed"));
}

TEST_F(KTBrowserItemTest, AnotherItemEmptiesTheCachesAndTheSameItemKeepsThem) {
    EXPECT_EQ(wrapper->browserItemTitle(), QStringLiteral("IMG_0001.JPG"));
    item->title = QStringLiteral("renamed");
    // Setting the item it already has must not count as a change: the title stays the cached one
    // although the item has been renamed.
    wrapper->setRepresentedObject(item);
    EXPECT_EQ(wrapper->browserItemTitle(), QStringLiteral("IMG_0001.JPG"));

    auto other = std::make_shared<KTFakeBrowserItem>();
    other->title = QStringLiteral("other");
    other->subtitle = QStringLiteral("fixed");
    wrapper->setRepresentedObject(other);
    EXPECT_EQ(wrapper->representedObject(), other);
    EXPECT_EQ(wrapper->browserItemTitle(), QStringLiteral("other"));
    EXPECT_EQ(wrapper->browserItemSubtitle(), QStringLiteral("fixed"));
    // The item's own subtitle comes first; the masked one is not even asked for when that exists.
    EXPECT_EQ(other->maskedSubtitleRequests, 0);
}

// A null value means "ask again" to the setter, so an empty answer has to be told apart from it.
// Each wrapper is read twice here, and counters of 1 show that the empty text was kept after the
// first read.
TEST_F(KTBrowserItemTest, EmptyOrNullMaskedSubtitleIsEmptyNotNull) {
    for (const QString &masked : {QStringLiteral(""), QString()}) {
        auto quiet = std::make_shared<KTFakeBrowserItem>();
        quiet->maskedSubtitle = masked;
        const auto quietWrapper = KTBrowserItem::itemWithRepresentedObject(quiet);
        EXPECT_TRUE(quietWrapper->browserItemSubtitle().isEmpty());
        EXPECT_FALSE(quietWrapper->browserItemSubtitle().isNull());
        EXPECT_EQ(quiet->subtitleRequests, 1);
        EXPECT_EQ(quiet->maskedSubtitleRequests, 1);
    }
}

TEST_F(KTBrowserItemTest, SubtitlesOutsideASCIIComeBackUnchanged) {
    // Month names and units of other languages, and a character outside the basic plane.
    const QString text = QStringLiteral("1 d\u00E9c. 2014  6000\u00D74000  2,3 Mo \U0001F4F7");
    item->maskedSubtitle = text;
    EXPECT_EQ(wrapper->browserItemSubtitle(), text + QStringLiteral("/42"));
    // A subtitle set from outside takes the place of the cached one and has to survive as
    // faithfully as one from the item.
    wrapper->setBrowserItemSubtitle(QStringLiteral("\u4E03\u6708"));
    EXPECT_EQ(wrapper->browserItemSubtitle(), QStringLiteral("\u4E03\u6708"));
}

TEST_F(KTBrowserItemTest, OnlyANewMaskRebuildsTheSubtitle) {
    EXPECT_EQ(wrapper->browserItemSubtitle(), QStringLiteral("masked/42"));
    // Setting the mask it already has keeps the cache, so the counter stays at 1. The new mask 8 |
    // 32 = 40 empties it, and the next read makes the second request.
    wrapper->setSubtitleMask(42);
    EXPECT_EQ(wrapper->browserItemSubtitle(), QStringLiteral("masked/42"));
    EXPECT_EQ(item->maskedSubtitleRequests, 1);

    wrapper->setSubtitleMask(8 | 32);
    EXPECT_EQ(wrapper->subtitleMask(), 40);
    EXPECT_EQ(wrapper->browserItemSubtitle(), QStringLiteral("masked/40"));
    EXPECT_EQ(item->maskedSubtitleRequests, 2);
}

TEST_F(KTBrowserItemTest, ReadsStatesThroughAndPreviewsUnderTheBrowserTitle) {
    item->previewTitle = QStringLiteral("preview title");
    item->previewURL = QUrl::fromLocalFile(QStringLiteral("/photos/IMG_0001.JPG"));
    item->uuid = QStringLiteral("17");
    item->info = QStringLiteral("info");
    item->label = 3;
    item->mediaType = KTMediaType::Movie;
    item->mediaSource = KTMediaSource::Aperture;

    // The item's own preview title is set to something else above and must lose to the browser
    // title.
    EXPECT_EQ(wrapper->previewItemTitle(), QStringLiteral("IMG_0001.JPG"));
    EXPECT_EQ(wrapper->previewItemURL(), item->previewURL);
    EXPECT_EQ(wrapper->browserItemUUID(), QStringLiteral("17"));
    EXPECT_EQ(wrapper->infoStringWithMask(6), QStringLiteral("info"));
    EXPECT_EQ(item->lastInfoMask, 6);
    // A mask passed in the call applies to that call in place of the wrapper's 42.
    EXPECT_EQ(wrapper->browserItemSubtitleWithMask(2), QStringLiteral("masked/2"));
    EXPECT_EQ(wrapper->browserItemLabel(), 3);
    EXPECT_EQ(wrapper->browserItemMediaType(), KTMediaType::Movie);
    EXPECT_EQ(wrapper->browserItemMediaSource(), KTMediaSource::Aperture);

    // Marks and locks show at the next request, without a new wrapper.
    EXPECT_FALSE(wrapper->isBrowserItemMarked());
    item->marked = true;
    item->locked = true;
    item->missing = true;
    EXPECT_TRUE(wrapper->isBrowserItemMarked());
    EXPECT_TRUE(wrapper->isBrowserItemLocked());
    EXPECT_TRUE(wrapper->isBrowserItemMissing());
    EXPECT_FALSE(wrapper->isBrowserItemHidden());
}

}  // namespace
