/*
 * Feeds a browser view with items made on demand and logs the calls the view makes, so that a test
 * can check both what is shown and what was asked. A test fills in the group sizes and the
 * optional fields first, lets the view call the overrides, and then reads the counters and lists.
 * The delegate works the same way for notices, but gives nothing back to the view. Nothing here
 * clears the logs, so a test that looks at one step alone must reset them or compare with earlier
 * values.
 */
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QImage>
#include <QString>

#include "browser/ktbrowsergroup.h"
#include "browser/ktbrowseritem.h"
#include "browser/ktbrowserviewdatasource.h"
#include "browser/ktbrowserviewdelegate.h"
#include "support/ktfakebrowseritem.h"

// A data source of fake items whose group sizes the test sets. Item j of group g has the
// identity "<prefix>g<g>-<j>"; `configure` may change each fake item before it is wrapped.
// It records what the browser asked.
struct KTFakeBrowserDataSource : KTBrowserViewDataSource {
    // The entry at position g is the item count of group g, and the length of the list is the
    // number of groups.
    std::vector<qint64> groupCounts;
    QString prefix = QStringLiteral("item-");
    // May be left empty. It runs after the identity and title are set, so it can replace either; a
    // new identity does not change the title.
    std::function<void(KTFakeBrowserItem &, qint64 index, qint64 groupIndex)> configure;
    QString emptyMessage;
    QImage emptyImage;

    // Counts requests, not distinct items: asking twice for one place adds two.
    qint64 itemRequests = 0;
    std::vector<qint64> updatedGroups;
    std::vector<std::pair<qint64, qint64>> updatedItems;  // flat index, group

    qint64 numberOfGroupsInBrowserView(KTBrowserView *) override {
        return qint64(groupCounts.size());
    }
    qint64 browserViewNumberOfItemsInGroup(KTBrowserView *, qint64 groupIndex) override {
        // An index outside the list, negative ones included, makes at() throw instead of reading
        // past the end.
        return groupCounts.at(size_t(groupIndex));
    }
    std::shared_ptr<KTBrowserItem> browserViewItemAtIndex(KTBrowserView *, qint64 index,
                                                          qint64 groupIndex) override {
        ++itemRequests;
        auto item = std::make_shared<KTFakeBrowserItem>();
        // With the default prefix, item 4 of group 1 is "item-g1-4". A repeated request builds a
        // new object with the same identity, unless configure changes it.
        item->uuid = prefix + QStringLiteral("g%1-%2").arg(groupIndex).arg(index);
        item->title = item->uuid;
        if (configure) configure(*item, index, groupIndex);
        return KTBrowserItem::itemWithRepresentedObject(item);
    }
    void browserViewUpdateGroup(KTBrowserView *, KTBrowserGroup &group,
                                qint64 groupIndex) override {
        updatedGroups.push_back(groupIndex);
        group.setTitle(QStringLiteral("Group %1").arg(groupIndex));
    }
    void browserViewUpdateItem(KTBrowserView *, KTBrowserItem &, qint64 index,
                               qint64 groupIndex) override {
        updatedItems.emplace_back(index, groupIndex);
    }
    QString messageStringForEmptyBrowserView(KTBrowserView *, QImage *image,
                                             KTTextAttributes *) override {
        // The caller's image is left untouched when no picture is set; when one is set, the
        // pointer must be valid.
        if (!emptyImage.isNull()) *image = emptyImage;
        return emptyMessage;
    }
};

// Counts the browser's notices.
struct KTRecordingBrowserDelegate : KTBrowserViewDelegate {
    int selectionChanges = 0;
    int scaleChanges = 0;
    // Entries stay in order of arrival, and a repeated click on one cell is listed again.
    std::vector<qint64> doubleClicked;
    std::vector<qint64> rightClicked;
    int backgroundRightClicks = 0;

    void browserViewScaleDidChange(KTBrowserView *) override { ++scaleChanges; }
    void browserViewSelectionDidChange(KTBrowserView *) override { ++selectionChanges; }
    void browserViewBackgroundWasRightClickedWithEvent(KTBrowserView *, QMouseEvent *) override {
        ++backgroundRightClicks;
    }
    void browserViewCellWasDoubleClickedAtIndex(KTBrowserView *, qint64 index) override {
        doubleClicked.push_back(index);
    }
    void browserViewCellWasRightClickedAtIndex(KTBrowserView *, qint64 index,
                                               QMouseEvent *) override {
        rightClicked.push_back(index);
    }
};
