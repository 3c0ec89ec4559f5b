#include "views/review/ktinfopanelsectionview.h"

#include <QImage>

#include <gtest/gtest.h>

// A section lying below another draws a separator along its top row; the topmost section draws
// none, and both fill with the side panel's grey.
TEST(KTInfoPanelSectionView, DrawsTheTopLineOnlyBelowTheTopOfItsParent) {
    struct Case {
        const char *name;
        int y;
        int topGrey;
    };
    const Case cases[] = {
        {"topmost", 0, 36},
        {"below another", 40, 64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget parent;
        parent.resize(100, 100);
        KTInfoPanelSectionView section(&parent);
        section.setGeometry(0, c.y, 100, 30);
        QImage image(100, 30, QImage::Format_RGB32);
        section.render(&image);
        // White 0.25 for the line, 0.14 for the fill, give or take the rounding.
        EXPECT_NEAR(qRed(image.pixel(50, 0)), c.topGrey, 1);
        EXPECT_NEAR(qRed(image.pixel(50, 15)), 36, 1);
    }
}
