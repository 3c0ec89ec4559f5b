/*
 * Lays a drop view over a container and uses mouse clicks and hand-built drag events to check
 * which of the two receives them. While the view is hidden, the container accepts drops on its
 * behalf; once the view is solid, it is shown and accepts them itself. A counting delegate answers
 * the drag calls, so a test can compare the acceptance the sender sees with the calls that got
 * through. The last tests follow the registered types and the container's own acceptDrops setting
 * as delegates and views come and go.
 */
#include "views/ktoverlaydroppableview.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

const QString kFiles = QStringLiteral("text/uri-list");

// Takes file drags: answers `operation` and takes the drop as `takesDrop` says, counting calls.
class FileDropDelegate : public KTOverlayDroppableViewDelegate {
public:
    // The count shows whether the view asks again for types it already holds.
    QStringList draggedTypesForOverlayView(KTOverlayDroppableView &) override {
        ++typeRequests;
        return {kFiles};
    }
    Qt::DropAction overlayViewDraggingEntered(KTOverlayDroppableView &,
                                              const QDropEvent &) override {
        ++entered;
        return operation;
    }
    Qt::DropAction overlayViewDraggingUpdated(KTOverlayDroppableView &,
                                              const QDropEvent &) override {
        ++updated;
        return operation;
    }
    bool overlayViewPerformDragOperation(KTOverlayDroppableView &, const QDropEvent &) override {
        ++drops;
        return takesDrop;
    }

    // By default a drag is answered as a copy and the drop is taken; a test changes these before
    // it sends the drag.
    Qt::DropAction operation = Qt::CopyAction;
    bool takesDrop = true;
    int typeRequests = 0;
    int entered = 0;
    int updated = 0;
    int drops = 0;
};

// A delegate that answers nothing of its own.
class SilentDelegate : public KTOverlayDroppableViewDelegate {};

// A container with a button below a drop view that covers all of it.
struct Palette {
    Palette() {
        // The tests click and drop at (100, 75), the middle of this 200 by 150 area. That point
        // lies inside the button, which covers x 20 to 179 and y 20 to 129, so a click there shows
        // whether the view let it through.
        container.resize(200, 150);
        button = new QPushButton(QStringLiteral("Below"), &container);
        button->setGeometry(20, 20, 160, 110);
        // Created after the button and so stacked above it; in the other order a solid view would
        // not cover the button.
        drop = new KTOverlayDroppableView(&container);
        drop->setGeometry(container.rect());
        container.show();
        // Showing the container creates the native window whose handle the tests click on; the
        // wait lets it appear first.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&container));
    }

    QWidget container;
    // Both are children of `container`, which deletes them. A test may still delete `drop` sooner,
    // because a QObject leaves its parent when it is destroyed.
    QPushButton *button;
    KTOverlayDroppableView *drop;
};

std::unique_ptr<QMimeData> fileDrag() {
    auto data = std::make_unique<QMimeData>();
    // setUrls() makes the data report the text/uri-list format, the one FileDropDelegate asks for.
    data->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/Photos Library.photoslibrary"))});
    return data;
}

// Sends an enter, a move and a drop to `target`; their acceptance and the drop's action.
struct DragResult {
    bool entered, moved, dropped;
    Qt::DropAction dropAction;
};
// Sends the events directly, with no platform drag behind them. The entering has to come first,
// since Qt passes the move and the drop on to the widget that accepted it.
DragResult drag(QWidget *target, const QMimeData &data) {
    const QPoint at(100, 75);
    // Offering three actions makes the action read back a real choice: the tests expect LinkAction
    // from one delegate and CopyAction from another.
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(at, actions, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &drop);
    return {enter.isAccepted(), move.isAccepted(), drop.isAccepted(), drop.dropAction()};
}

TEST(KTOverlayDroppableViewTest, TransparentViewLetsClicksThroughWhileItsContainerTakesDrops) {
    Palette p;
    FileDropDelegate delegate;
    delegate.operation = Qt::LinkAction;
    p.drop->setDelegate(&delegate);
    QSignalSpy clicks(p.button, &QPushButton::clicked);

    EXPECT_FALSE(p.drop->isVisible());
    // The click goes to the window, not to a chosen widget, so Qt itself finds the visible child
    // under the point. A click sent straight to the button would prove nothing about the cover.
    QTest::mouseClick(p.container.windowHandle(), Qt::LeftButton, {}, QPoint(100, 75));
    EXPECT_EQ(clicks.count(), 1);

    // The container is where a drag over the palette lands.
    EXPECT_TRUE(p.container.acceptDrops());
    const DragResult result = drag(&p.container, *fileDrag());
    EXPECT_TRUE(result.entered);
    EXPECT_TRUE(result.moved);
    EXPECT_TRUE(result.dropped);
    EXPECT_EQ(result.dropAction, Qt::LinkAction);
    EXPECT_EQ(delegate.entered, 1);
    EXPECT_EQ(delegate.updated, 1);
    EXPECT_EQ(delegate.drops, 1);
}

TEST(KTOverlayDroppableViewTest, SolidViewTakesClicksPaintsTheControlColourAndTakesDrops) {
    Palette p;
    FileDropDelegate delegate;
    p.drop->setDelegate(&delegate);
    p.drop->setSolid(true);
    QSignalSpy clicks(p.button, &QPushButton::clicked);

    EXPECT_TRUE(p.drop->isVisible());
    QTest::mouseClick(p.container.windowHandle(), Qt::LeftButton, {}, QPoint(100, 75));
    EXPECT_EQ(clicks.count(), 0);
    // The grab draws the container with its children, and the button lies under the same pixel, so
    // finding the plain control colour there means the view was painted on top.
    const QImage picture = p.container.grab().toImage();
    EXPECT_EQ(picture.pixelColor(100, 75), p.drop->palette().color(QPalette::Button));

    // Drops are the view's own now, and the container no longer takes them.
    EXPECT_TRUE(p.drop->acceptDrops());
    EXPECT_FALSE(p.container.acceptDrops());
    const DragResult result = drag(p.drop, *fileDrag());
    EXPECT_TRUE(result.dropped);
    EXPECT_EQ(result.dropAction, Qt::CopyAction);
    EXPECT_EQ(delegate.drops, 1);

    p.drop->setSolid(false);
    EXPECT_FALSE(p.drop->isVisible());
    EXPECT_TRUE(p.container.acceptDrops());
}

TEST(KTOverlayDroppableViewTest, RefusedDragsAndDrops) {
    struct Case {
        const char *name;
        Qt::DropAction operation;
        bool takesDrop;
        bool fileDrag;
        bool entered, moved;
        // The sum of enter, update and drop calls: 3 when the whole sequence reached the delegate,
        // 1 when it ended at the entering. Type requests are not counted.
        int delegateCalls;
    };
    const Case cases[] = {
        // Qt sends nothing more to a target that refused the drag's entering.
        {"the delegate refuses the drag", Qt::IgnoreAction, true, true, false, false, 1},
        {"the delegate refuses the drop", Qt::CopyAction, false, true, true, true, 3},
        // The container's own handling sees a drag of another type; the delegate never does.
        {"a drag of another type", Qt::CopyAction, true, false, false, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Palette p;
        FileDropDelegate delegate;
        delegate.operation = c.operation;
        delegate.takesDrop = c.takesDrop;
        p.drop->setDelegate(&delegate);
        QMimeData text;
        text.setText(QStringLiteral("Holiday"));
        // The data made by fileDrag() lives until the end of this full expression, long enough for
        // the three events. Both branches are lvalues, so the QMimeData, which cannot be copied,
        // is passed by reference.
        const DragResult result = drag(&p.container, c.fileDrag ? *fileDrag() : text);
        EXPECT_EQ(result.entered, c.entered);
        EXPECT_EQ(result.moved, c.moved);
        EXPECT_FALSE(result.dropped);
        EXPECT_EQ(delegate.entered + delegate.updated + delegate.drops, c.delegateCalls);
    }
}

TEST(KTOverlayDroppableViewTest, DelegateWithoutAnswersRegistersNothingAndRefusesEveryDrag) {
    Palette p;
    SilentDelegate delegate;
    p.drop->setDelegate(&delegate);
    EXPECT_TRUE(p.drop->registeredDraggedTypes().isEmpty());
    EXPECT_FALSE(p.container.acceptDrops());
    const DragResult result = drag(&p.container, *fileDrag());
    EXPECT_FALSE(result.entered || result.moved || result.dropped);

    p.drop->setSolid(true);
    EXPECT_FALSE(p.drop->acceptDrops());
}

TEST(KTOverlayDroppableViewTest, SameDelegateKeepsItsTypesAndTheContainerGetsItsOwnSettingBack) {
    Palette p;
    FileDropDelegate delegate;
    p.drop->setDelegate(&delegate);
    // Setting the delegate that is already set must not ask for the types a second time, hence the
    // count of 1 below.
    p.drop->setDelegate(&delegate);
    EXPECT_EQ(delegate.typeRequests, 1);
    EXPECT_EQ(p.drop->registeredDraggedTypes(), QStringList{kFiles});

    p.drop->setDelegate(nullptr);
    EXPECT_TRUE(p.drop->registeredDraggedTypes().isEmpty());
    EXPECT_FALSE(p.container.acceptDrops());

    // A container that took drops before keeps taking them when the view goes.
    p.container.setAcceptDrops(true);
    {
        // Destroyed at the end of this block, before its parent. The container had already
        // accepted drops for itself, so the setting must go true, true, true and not be cleared
        // with the view.
        KTOverlayDroppableView second(&p.container);
        second.setDelegate(&delegate);
        EXPECT_TRUE(p.container.acceptDrops());
    }
    EXPECT_TRUE(p.container.acceptDrops());
    // Leaves `third` as the one drop view on the container. The setting starts at false this time,
    // so it must go false, true, false.
    delete p.drop;
    p.container.setAcceptDrops(false);
    {
        KTOverlayDroppableView third(&p.container);
        third.setDelegate(&delegate);
        EXPECT_TRUE(p.container.acceptDrops());
    }
    EXPECT_FALSE(p.container.acceptDrops());
}

}  // namespace
