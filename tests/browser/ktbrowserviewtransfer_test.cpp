// The browser's drops, pastes, drag picture and preview items, through the view.
#include <memory>

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "browser/ktbrowseritem.h"
#include "browser/ktbrowserview.h"
#include "ktfakebrowserdatasource.h"

namespace {

// Takes files when told to, and records what it was handed.
struct AddingDataSource : KTFakeBrowserDataSource {
    bool takesURLs = true;
    // Separate from takesURLs: that flag says whether files are wanted at all, while this one is
    // the result of an add that was actually tried.
    bool answer = true;
    QList<QList<QUrl>> added;

    bool acceptsItemsWithURLs() const override { return takesURLs; }
    bool browserViewAddItemsWithURLs(KTBrowserView *, const QList<QUrl> &urls) override {
        // Recorded before answering, so an add that is then refused still counts as one call.
        added.append(urls);
        return answer;
    }
};

// The data source is declared before the view, so it is destroyed after it and the view's pointer
// to it stays valid throughout.
struct TransferBrowser {
    AddingDataSource dataSource;
    KTBrowserView view;
    QTemporaryDir folder;

    TransferBrowser() {
        dataSource.groupCounts = {12};
        view.setFrameShape(QFrame::NoFrame);
        view.resize(1000, 800);
        view.setDataSource(&dataSource);
        view.show();
        view.reloadData();
    }
    // Only paths inside the temporary folder; no file is created there, so these tests compare
    // URLs and never read contents.
    QList<QUrl> files() const {
        return {QUrl::fromLocalFile(folder.filePath(QStringLiteral("a.jpg"))),
                QUrl::fromLocalFile(folder.filePath(QStringLiteral("b.jpg")))};
    }
    // A drag of `data` from another program enters, and then drops. (Who may drag what is
    // dropActionForDrag's rule, tested with the pasteboard functions.)
    std::pair<bool, bool> dragAndDrop(const QMimeData &data) {
        const QPointF at(50, 50);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(view.viewport(), &enter);
        const bool entered = enter.isAccepted() && enter.dropAction() == Qt::CopyAction;
        // The highlight has to agree with the answer to the enter event: on for an accepted drag,
        // off for a refused one.
        EXPECT_EQ(view.isHighlighted(), entered);
        // Sent even when the enter was refused, so the refusal cases also show that nothing
        // reaches the data source.
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(view.viewport(), &drop);
        EXPECT_FALSE(view.isHighlighted());
        return {entered, drop.isAccepted()};
    }
};

}  // namespace

TEST(KTBrowserViewTransfer, DroppedFilesReachTheDataSourceOnlyWhenItTakesThem) {
    struct Case {
        const char *name;
        bool allowsDrop;
        bool takesURLs;
        bool answer;
        bool entered;
        bool dropped;
        // Counts calls, not files: both URLs arrive in one list, so a drop that gets through gives
        // 1. The third case enters but adds 0, because the data source's unwillingness to take
        // files shows at the drop, not at the enter.
        qsizetype added;
    } cases[] = {
        {"taken", true, true, true, true, true, 1},
        {"data source refuses", true, true, false, true, false, 1},
        {"data source does not take files", true, false, true, true, false, 0},
        {"drops not allowed", false, true, true, false, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new browser for each case, so added starts empty and no highlight carries over.
        TransferBrowser browser;
        browser.view.setAllowsDrop(c.allowsDrop);
        browser.dataSource.takesURLs = c.takesURLs;
        browser.dataSource.answer = c.answer;
        QMimeData data;
        data.setUrls(browser.files());
        const auto [entered, dropped] = browser.dragAndDrop(data);
        EXPECT_EQ(entered, c.entered);
        EXPECT_EQ(dropped, c.dropped);
        // Fatal on a mismatch, since front() below must not be called on an empty list.
        ASSERT_EQ(browser.dataSource.added.size(), c.added);
        if (c.added) {
            EXPECT_EQ(browser.dataSource.added.front(), browser.files());
        }
    }
}

TEST(KTBrowserViewTransfer, DataWithoutFilesIsRefused) {
    TransferBrowser browser;
    QMimeData data;
    data.setText(QStringLiteral("not a file"));
    // The data does carry a URL, but not one of a local file, so having URLs is not enough to be
    // accepted.
    data.setUrls({QUrl(QStringLiteral("https://example.com/a.jpg"))});
    const auto [entered, dropped] = browser.dragAndDrop(data);
    EXPECT_FALSE(entered);
    EXPECT_FALSE(dropped);
    EXPECT_TRUE(browser.dataSource.added.isEmpty());
}

TEST(KTBrowserViewTransfer, PasteTakesFilesFromTheClipboardWhenTheDataSourceDoes) {
    TransferBrowser browser;
    // On the heap because the clipboard takes ownership in setMimeData().
    auto *data = new QMimeData;
    data->setUrls(browser.files());
    QApplication::clipboard()->setMimeData(data);
    EXPECT_TRUE(browser.view.canPaste());
    browser.view.paste();
    ASSERT_EQ(browser.dataSource.added.size(), 1);
    EXPECT_EQ(browser.dataSource.added.front(), browser.files());

    // The clipboard still holds the same files, so only the data source's answer can turn pasting
    // off; the count stays at 1 from the first paste.
    browser.dataSource.takesURLs = false;
    EXPECT_FALSE(browser.view.canPaste());
    browser.view.paste();
    EXPECT_EQ(browser.dataSource.added.size(), 1);

    // Copy needs a data source that writes and a selection.
    browser.view.selectIndex(3, false, false);
    // Item 3 is selected, so the missing half is a data source that writes.
    EXPECT_FALSE(browser.view.canCopy());
    // The clipboard is shared by the whole application, so the files must not stay there for later
    // tests.
    QApplication::clipboard()->clear();
}

TEST(KTBrowserViewTransfer, TheDragPictureIsTheCellUnselected) {
    TransferBrowser browser;
    browser.view.selectIndex(2, false, false);
    QPointF offset(-1, -1);
    const QImage image = browser.view.dragImageAtIndex(2, 3, &offset);
    ASSERT_FALSE(image.isNull());
    // The picture covers the cell frame, in whole pixels.
    const QSizeF frame = browser.view.cellFrameAtIndex(2).size();
    // Compared in device-independent units, so the scale of 3 drops out; rounding to whole pixels
    // may add up to one unit.
    EXPECT_NEAR(image.deviceIndependentSize().width(), frame.width(), 1);
    EXPECT_NEAR(image.deviceIndependentSize().height(), frame.height(), 1);
    // With 12 items, index 99 is past the end and gives a null image.
    EXPECT_TRUE(browser.view.dragImageAtIndex(99, 1, &offset).isNull());
    // Drawing the cell unselected must leave the real selection alone.
    EXPECT_TRUE(browser.view.selectionIndexes().contains(2));
}

TEST(KTBrowserViewTransfer, PreviewItemsAreThePrimarySelectionInOrder) {
    TransferBrowser browser;
    // Two single indexes with a gap, not a range: preview item 0 is browser item 4 and preview
    // item 1 is browser item 9.
    browser.view.setSelectionIndexes(KTIndexRangeSet{4, 9}, false, false);
    EXPECT_EQ(browser.view.numberOfPreviewItems(), 2);
    EXPECT_EQ(browser.view.previewItemAtIndex(0).get(), browser.view.itemAtIndex(4).get());
    EXPECT_EQ(browser.view.previewItemAtIndex(1).get(), browser.view.itemAtIndex(9).get());
    // Positions just outside 0 to 1 give null on both sides.
    EXPECT_EQ(browser.view.previewItemAtIndex(2), nullptr);
    EXPECT_EQ(browser.view.previewItemAtIndex(-1), nullptr);
}
