#include "views/review/ktpathcell.h"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace {

KTPathCell cellWithTitles(const QStringList &titles) {
    QList<KTPathComponent> components;
    for (const QString &title : titles) components.append({title, {}, {}, 0, {}});
    KTPathCell cell;
    cell.setPathComponents(components);
    return cell;
}

}  // namespace

// With room to spare every name is drawn whole, at every size the bar is drawn in: no name is
// shortened for the fraction of a pixel that its width was rounded by.
TEST(KTPathCell, NamesThatFitAreNotElided) {
    const QStringList titles = {"home",     "me",   "Other", "t3",           "Pictures", "Trip",
                                "Holidays", "2019", "May",   "IMG_0042.JPG", "Wii",      "fjord"};
    for (const qreal size : {9.0, 10.0, 11.0, 11.5, 12.0, 13.0}) {
        QFont font = QApplication::font();
        font.setPointSizeF(size);
        const KTPathCell cell = cellWithTitles(titles);
        EXPECT_EQ(cell.shownTitles(QRect(0, 0, 2000, 22), font), titles) << size;
        // Each component alone in a bar just its own width.
        for (const QString &title : titles) {
            const KTPathCell single = cellWithTitles({title});
            const int width = single.componentRects(QRect(0, 0, 2000, 22), font).first().width();
            EXPECT_EQ(single.shownTitles(QRect(0, 0, width, 22), font), QStringList{title})
                << size << " " << title.toStdString();
        }
    }
}

// Short of room, the leading folders give up width and are elided in the middle; the item stays
// whole.
TEST(KTPathCell, LeadingNamesAreElidedWhenShortOfRoom) {
    const QFont font = QApplication::font();
    const QStringList titles = {"A folder with a very long name", "Another long folder name",
                                "IMG_0042.JPG"};
    const KTPathCell cell = cellWithTitles(titles);
    const int whole = cell.componentRects(QRect(0, 0, 4000, 22), font).last().right() + 1;
    const QStringList shown = cell.shownTitles(QRect(0, 0, whole - 80, 22), font);
    ASSERT_EQ(shown.size(), 3);
    EXPECT_TRUE(shown[0].contains(QChar(0x2026))) << shown[0].toStdString();
    EXPECT_EQ(shown[2], titles[2]);

    // With the folders down to their icons, the item's name is elided within the bar.
    const QRect narrow(0, 0, 150, 22);
    const QStringList squeezed = cell.shownTitles(narrow, font);
    EXPECT_TRUE(squeezed[2].contains(QChar(0x2026))) << squeezed[2].toStdString();
    EXPECT_LE(cell.componentRects(narrow, font).last().right(), narrow.right());
}
