/*
 * Checks where the delegate puts a cell's icon, text and editor, and which icon picture it paints.
 * Layout is checked through the static iconRect() and textRect(), and painting by sampling pixels
 * next to the icon's corner. The cell starts at x 10, so a position that ignored the cell's origin
 * would show up.
 */
#include "controls/ktimagetextdelegate.h"

#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

namespace {

// The pixmap has the decoration size used below, so the icon is not scaled.
QPixmap filled(const QColor &color) {
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return pixmap;
}

// A row that shows a red picture, and a green one while it is selected.
struct OneRow {
    OneRow() {
        QIcon icon;
        icon.addPixmap(filled(Qt::red), QIcon::Normal);
        icon.addPixmap(filled(Qt::green), QIcon::Selected);
        auto *item = new QStandardItem(icon, QStringLiteral("Holiday"));
        model.appendRow(item);
        // This row has no icon and serves the editor check for a cell without a picture.
        model.appendRow(new QStandardItem(QStringLiteral("Plain")));
    }
    QStandardItemModel model;
};

QImage painted(const KTImageTextDelegate &delegate, const QModelIndex &index, bool selected) {
    QStyleOptionViewItem option;
    option.rect = QRect(10, 0, 200, 20);
    option.decorationSize = QSize(16, 16);
    option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
    QImage image(220, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    delegate.paint(&painter, option, index);
    return image;
}

TEST(KTImageTextDelegateTest, TheIconSitsAtFourTwoAndShowsItsSelectedPictureWhenSelected) {
    OneRow row;
    KTImageTextDelegate delegate;
    EXPECT_EQ(KTImageTextDelegate::iconRect(QRect(10, 0, 200, 20), QSize(16, 16)),
              QRect(14, 2, 16, 16));
    // The text starts 2 pixels after the icon, at 14 + 16 + 2 = 32, and keeps the cell's right
    // edge: 210 - 32 = 178 wide.
    EXPECT_EQ(KTImageTextDelegate::textRect(QRect(10, 0, 200, 20), QSize(16, 16)),
              QRect(32, 1, 178, 20));
    const QModelIndex index = row.model.index(0, 0);
    // Column 15 is just inside the icon, which starts at 14; column 13, sampled below, is just
    // outside it.
    EXPECT_EQ(painted(delegate, index, false).pixelColor(15, 3), QColor(Qt::red));
    EXPECT_EQ(painted(delegate, index, true).pixelColor(15, 3), QColor(Qt::green));
    EXPECT_EQ(painted(delegate, index, false).pixelColor(13, 3).alpha(), 0);

    // The editor covers the text only; a row without a picture edits over its whole cell.
    QLineEdit editor;
    QStyleOptionViewItem option;
    option.rect = QRect(10, 0, 200, 20);
    option.decorationSize = QSize(16, 16);
    delegate.updateEditorGeometry(&editor, option, index);
    EXPECT_EQ(editor.geometry(), QRect(32, 1, 178, 20));
    delegate.updateEditorGeometry(&editor, option, row.model.index(1, 0));
    EXPECT_EQ(editor.geometry().left(), 10);
}

}  // namespace
