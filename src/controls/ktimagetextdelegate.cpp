/*
 * Paints item view cells that carry an icon and places their editors. paint() works in layers: the
 * style's panel with background and selection, then the icon, then the elided text. iconRect() and
 * textRect() fix the geometry for both painting and editing, so an open editor lies where the text
 * was. Cells without an icon go to the base class.
 */
#include "controls/ktimagetextdelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QIcon>
#include <QPainter>

namespace {

QIcon iconOf(const QModelIndex &index) {
    return qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
}

// A default QSize is invalid and gives 16 by 16, whereas 0 by 0 counts as valid and is kept.
QSize iconSizeOf(const QStyleOptionViewItem &option) {
    return option.decorationSize.isValid() ? option.decorationSize : QSize(16, 16);
}

}  // namespace

KTImageTextDelegate::KTImageTextDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QRect KTImageTextDelegate::iconRect(const QRect &cell, const QSize &iconSize) {
    return QRect(cell.topLeft() + QPoint(4, 2), iconSize);
}

QRect KTImageTextDelegate::textRect(const QRect &cell, const QSize &iconSize) {
    const QRect icon = iconRect(cell, iconSize);
    // For a cell of 200 by 20 at 0, 0 and a 16 by 16 icon, left is 4 + 16 + 2 = 22, so the text
    // rectangle starts at 22, 1 and is 178 wide.
    const int left = icon.x() + icon.width() + 2;
    return QRect(left, icon.y() - 1, cell.x() + cell.width() - left, cell.height());
}

void KTImageTextDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const {
    const QIcon icon = iconOf(index);
    if (icon.isNull() || !option.rect.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QSize size = iconSizeOf(option);
    // The row's own background and selection first, without its icon.
    QStyleOptionViewItem text = option;
    // Fills in the text, its alignment and the background from the model, which the code below
    // relies on.
    initStyleOption(&text, index);
    text.features &= ~QStyleOptionViewItem::HasDecoration;
    text.icon = QIcon();
    text.decorationSize = QSize();
    const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &text, painter, option.widget);

    const bool selected = option.state & QStyle::State_Selected;
    icon.paint(painter, iconRect(option.rect, size), Qt::AlignCenter,
               selected ? QIcon::Selected : QIcon::Normal);

    text.rect = textRect(option.rect, size);
    text.showDecorationSelected = false;
    // The background is drawn already; only the text follows.
    text.backgroundBrush = Qt::NoBrush;
    painter->save();
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(
        text.rect, int(text.displayAlignment) | Qt::TextSingleLine,
        option.fontMetrics.elidedText(text.text, text.textElideMode, text.rect.width()));
    painter->restore();
}

void KTImageTextDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                               const QModelIndex &index) const {
    if (iconOf(index).isNull()) {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        return;
    }
    editor->setGeometry(textRect(option.rect, iconSizeOf(option)));
}
