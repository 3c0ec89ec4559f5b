/*
 * Tests the scored links between images and the list of links each image keeps. One link object is
 * shared by the lists of both its images but does not keep those images alive, so tests hold the
 * images themselves. A lower score means a closer match and sorts first. Because the object is
 * shared, invalidating it from one side is seen from the other. The last test adds links to one
 * image from several threads at once.
 */
#include "items/ktimagelink.h"

#include <algorithm>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "items/ktimage.h"

namespace {

std::shared_ptr<KTImage> makeImage(qint64 id) { return KTImage::imageWithID(id); }

// Links the two items as a comparator does: one link object in both lists.
std::shared_ptr<KTImageLink> link(const std::shared_ptr<KTImage> &first,
                                  const std::shared_ptr<KTImage> &second, double score) {
    auto made = KTImageLink::linkWithImages(first, second, score);
    first->addLink(made);
    second->addLink(made);
    return made;
}

// Count and element come from separate calls, so use this only while no other thread changes the
// list: linkAtIndex answers null past the end, and the result is dereferenced at once.
std::vector<double> scoresOf(const KTImage &image) {
    std::vector<double> scores;
    for (qsizetype i = 0; i < image.numberOfLinks(); ++i)
        scores.push_back(image.linkAtIndex(i)->score());
    return scores;
}

}  // namespace

TEST(KTImageLinkTest, LinkedImageIsTheOtherEndOrNothing) {
    auto a = makeImage(1), b = makeImage(2), stranger = makeImage(3);
    // Added to neither list, as the ends and IDs come from the link alone.
    const auto made = KTImageLink::linkWithImages(a, b, 0.02);
    EXPECT_EQ(made->linkedImageToImage(a.get()), b);
    EXPECT_EQ(made->linkedImageToImage(b.get()), a);
    EXPECT_EQ(made->linkedImageToImage(stranger.get()), nullptr);
    EXPECT_EQ(made->linkedImageToImage(nullptr), nullptr);
    EXPECT_EQ(made->minImageID(), 1);
    EXPECT_EQ(made->maxImageID(), 2);
}

TEST(KTImageLinkTest, NeverHandsOutADeadItem) {
    auto a = makeImage(1);
    std::shared_ptr<KTImageLink> made;
    {
        // This block is the only owner of b, which is therefore destroyed at the closing brace.
        auto b = makeImage(2);
        made = link(a, b, 0.02);
    }
    // The link did not keep b alive, and a's list still holds the link.
    EXPECT_EQ(made->image2(), nullptr);
    EXPECT_EQ(made->linkedImageToImage(a.get()), nullptr);
    // The ID is read from the item, so it disappears with it.
    EXPECT_EQ(made->maxImageID(), std::nullopt);
    auto c = makeImage(3);
    // The walk over a's list meets the dead link and must pass over it, even at the loosest score.
    EXPECT_FALSE(a->isLinkedToItems({c.get()}, 1.0));
}

TEST(KTImageLinkTest, CompareOrdersByScore) {
    auto a = makeImage(1), b = makeImage(2);
    // A lower score compares as -1, which is what puts the best link first in a sorted list.
    const KTImageLink low(a, b, 0.01), high(a, b, 0.02), same(a, b, 0.01);
    EXPECT_EQ(low.compare(high), -1);
    EXPECT_EQ(high.compare(low), 1);
    EXPECT_EQ(low.compare(same), 0);
}

TEST(KTImageLinkListTest, LinksStaySortedBestFirst) {
    auto a = makeImage(1);
    // Keeps the partners alive, since the links do not.
    std::vector<std::shared_ptr<KTImage>> partners;
    for (double score : {0.03, 0.01, 0.02}) {
        partners.push_back(makeImage(qint64(partners.size()) + 10));
        link(a, partners.back(), score);
    }
    EXPECT_EQ(scoresOf(*a), (std::vector<double>{0.01, 0.02, 0.03}));
    // Three links make 0 to 2 the valid indexes; either side answers null.
    EXPECT_EQ(a->linkAtIndex(3), nullptr);
    EXPECT_EQ(a->linkAtIndex(-1), nullptr);
}

TEST(KTImageLinkListTest, AcceptsUpToTheTenthBestScore) {
    auto a = makeImage(1);
    std::vector<std::shared_ptr<KTImage>> partners;
    const auto addPartner = [&](double score) {
        partners.push_back(makeImage(qint64(partners.size()) + 10));
        link(a, partners.back(), score);
    };
    // Nine links leave a place free, so even 0.99 is welcome. Once the tenth is in at 0.05, that
    // score becomes the limit: an equal score still passes and 0.0500001 does not.
    for (int i = 0; i < 9; ++i) addPartner(0.01);
    EXPECT_TRUE(a->acceptsLinkWithScore(0.99)) << "fewer than ten links accept anything";

    addPartner(0.05);  // the tenth best
    struct Case {
        double score;
        bool accepted;
    };
    for (const Case &c : {Case{0.05, true}, Case{0.0500001, false}, Case{0.001, true}}) {
        SCOPED_TRACE(c.score);
        EXPECT_EQ(a->acceptsLinkWithScore(c.score), c.accepted);
    }

    // Accepted links join without pushing any out.
    addPartner(0.05);
    EXPECT_EQ(a->numberOfLinks(), 11);
}

TEST(KTImageLinkListTest, InvalidatedLinksAreDeadForBothItems) {
    auto a = makeImage(1), b = makeImage(2);
    const auto made = link(a, b, 0.02);
    ASSERT_DOUBLE_EQ(b->differenceWithItem(*a), 0.02);

    // Empties a's own list and marks the shared links invalid, but leaves b's list alone; b keeps
    // the dead link until it filters its list.
    a->invalidateLinks();
    EXPECT_EQ(a->numberOfLinks(), 0);
    ASSERT_EQ(b->numberOfLinks(), 1);
    EXPECT_EQ(b->linkAtIndex(0), made);
    EXPECT_EQ(made->score(), KTImageLink::kInvalidScore);
    // A dead link reads as no link rather than as an absurd distance.
    EXPECT_DOUBLE_EQ(b->differenceWithItem(*a), 1.0);
    EXPECT_DOUBLE_EQ(a->differenceWithItem(*b), 1.0);

    b->filterLinksUsingPredicate([](const KTImageLink &l) { return !l.isInvalid(); });
    EXPECT_EQ(b->numberOfLinks(), 0);
}

TEST(KTImageLinkListTest, DifferenceIsTheLinkScoreOrOne) {
    auto a = makeImage(1), b = makeImage(2), c = makeImage(3), d = makeImage(4);
    link(a, b, 0.04);
    link(a, c, 0.01);  // a has more links than b: the walk goes over b's list
    EXPECT_DOUBLE_EQ(a->differenceWithItem(*b), 0.04);
    EXPECT_DOUBLE_EQ(b->differenceWithItem(*a), 0.04);
    EXPECT_DOUBLE_EQ(a->differenceWithItem(*d), 1.0);
    EXPECT_DOUBLE_EQ(d->differenceWithItem(*c), 1.0);
}

TEST(KTImageLinkListTest, LinkedToEveryItemOfASetWithinTheScore) {
    auto a = makeImage(1), b = makeImage(2), c = makeImage(3), other = makeImage(4);
    auto stranger = makeImage(5);
    link(a, b, 0.02);
    link(a, other, 0.03);
    link(a, c, 0.04);
    struct Case {
        const char *name;
        QSet<const KTImage *> items;
        double maximumScore;
        bool linked;
    };
    // Being linked means that each item of the set has a link whose score is at most the maximum.
    // With 0.03 the set of b and c fails because c lies at 0.04, while 0.04 itself still passes.
    // An empty set answers false, and four items cannot be covered by three links.
    const Case cases[] = {
        {"empty set", {}, 1.0, false},
        {"both within", {b.get(), c.get()}, 0.04, true},
        {"one too far", {b.get(), c.get()}, 0.03, false},
        {"single best", {b.get()}, 0.02, true},
        {"unlinked member", {b.get(), stranger.get()}, 1.0, false},
        {"more items than links", {b.get(), c.get(), other.get(), a.get()}, 1.0, false},
    };
    for (const Case &c2 : cases) {
        SCOPED_TRACE(c2.name);
        EXPECT_EQ(a->isLinkedToItems(c2.items, c2.maximumScore), c2.linked);
    }
}

TEST(KTImageLinkListTest, ConcurrentAddsKeepTheListSorted) {
    constexpr int kThreads = 8;
    constexpr int kLinksPerThread = 200;
    auto hub = makeImage(0);
    // Sized before the threads start; each thread then appends to its own inner vector, so no lock
    // is needed here.
    std::vector<std::vector<std::shared_ptr<KTImage>>> partners(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLinksPerThread; ++i) {
                auto partner = makeImage(1 + t * kLinksPerThread + i);
                partners[size_t(t)].push_back(partner);
                // Scatters the scores below 0.1 in no sorted order: thread 0 starts with 0 and
                // 0.0919, thread 1 with 0.0729.
                const double score = double((i * 7919 + t * 104729) % 1000) / 10000.0;
                // The answer is ignored on purpose: the call is there to read the list while other
                // threads insert.
                hub->acceptsLinkWithScore(score);
                link(hub, partner, score);
            }
        });
    }
    for (auto &thread : threads) thread.join();

    const std::vector<double> scores = scoresOf(*hub);
    // All 1600 links are present, so addLink itself does not enforce the limit of ten.
    EXPECT_EQ(scores.size(), size_t(kThreads * kLinksPerThread));
    EXPECT_TRUE(std::is_sorted(scores.begin(), scores.end()));
}
