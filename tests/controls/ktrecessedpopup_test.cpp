#include "controls/ktrecessedpopup.h"

#include <QCursor>
#include <QEnterEvent>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/ktcolors.h"

namespace {

// The alpha of the background left of the title, over a transparent image.
int backgroundAlpha(KTRecessedPopup &popup) {
    QImage image(popup.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    popup.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.pixelColor(3, popup.height() / 2).alpha();
}

void enter(KTRecessedPopup &popup) {
    QEnterEvent event(QPointF(5, 5), popup.mapToGlobal(QPointF(5, 5)),
                      popup.mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(&popup, &event);
}

void leave(KTRecessedPopup &popup) {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(&popup, &event);
}

TEST(KTRecessedPopupTest, ItsBackgroundShowsOnlyWhileThePointerIsOverIt) {
    QWidget window;
    window.resize(200, 60);
    auto *popup = new KTRecessedPopup(&window);
    popup->addItems({QStringLiteral("Name"), QStringLiteral("Date")});
    popup->setGeometry(10, 10, 120, 19);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCursor::setPos(window.mapToGlobal(QPoint(190, 55)));

    EXPECT_EQ(backgroundAlpha(*popup), 0);
    enter(*popup);
    EXPECT_TRUE(popup->isMouseIn());
    EXPECT_EQ(backgroundAlpha(*popup), 255);
    leave(*popup);
    EXPECT_EQ(backgroundAlpha(*popup), 0);

    // A choice from the menu takes the background away although the pointer is still over it;
    // the enter Qt sends as the menu closes does not bring it back, only leaving and coming
    // back does.
    enter(*popup);
    QCursor::setPos(popup->mapToGlobal(QPoint(5, 5)));
    popup->showPopup();
    popup->hidePopup();
    EXPECT_FALSE(popup->isMouseIn());
    EXPECT_EQ(backgroundAlpha(*popup), 0);
    enter(*popup);
    EXPECT_EQ(backgroundAlpha(*popup), 0);
    leave(*popup);
    enter(*popup);
    EXPECT_EQ(backgroundAlpha(*popup), 255);

    // A menu closed with the pointer elsewhere leaves the next enter to count.
    popup->showPopup();
    QCursor::setPos(window.mapToGlobal(QPoint(190, 55)));
    popup->hidePopup();
    enter(*popup);
    EXPECT_EQ(backgroundAlpha(*popup), 255);
}

}  // namespace
