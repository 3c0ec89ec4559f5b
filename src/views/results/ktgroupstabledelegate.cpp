/*
 * Draws a group's row from the record that the model's rowAt() builds for it. paint() places the
 * picture on the left and the badge on the right first, then gives the title and subtitles the
 * width left between them and elides them to it. The picture comes from the shared thumbnails, and
 * a missing one is requested in the middle of painting. The view's focus and selection choose the
 * fill and separator colours.
 */
#include "views/results/ktgroupstabledelegate.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QScrollBar>

#include "controls/ktinterfaceimages.h"
#include "controls/ktsystemfonts.h"
#include "views/results/ktgroupstablemodel.h"
#include "views/results/ktgroupthumbnails.h"

namespace {

// QColor takes the hue as a fraction of the full circle: 212 / 360 = 0.5889.
constexpr double kHue = 0.5888888888888889;  // 212°
constexpr double kSaturation = 0.5;
constexpr qreal kMargin = 8;
constexpr qreal kPictureSide = KTGroupThumbnails::kSidePoints;

// The rectangle of `size` fitted into `box` keeping its aspect, centred.
QRectF fittedRect(const QSizeF &size, const QRectF &box) {
    // An empty size has no aspect to keep, so the whole box is used.
    if (size.isEmpty()) return box;
    // For example, 300 by 200 in a box of 60 by 60 becomes 60 by 40, with 10 left free above and
    // below.
    const QSizeF fitted = size.scaled(box.size(), Qt::KeepAspectRatio);
    return QRectF(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2,
                  fitted.width(), fitted.height());
}

// paint() also asks about the row after the last one, so a row outside the model counts as not
// selected.
bool isRowSelected(const QAbstractItemView *view, const QModelIndex &index, int row) {
    if (!view || !view->selectionModel() || row < 0 || row >= index.model()->rowCount())
        return false;
    return view->selectionModel()->isRowSelected(row, index.parent());
}

}  // namespace

KTGroupsTableDelegate::KTGroupsTableDelegate(KTGroupThumbnails &thumbnails, QObject *parent)
    : QStyledItemDelegate(parent), m_thumbnails(thumbnails) {}

QColor KTGroupsTableDelegate::backgroundColorSelected(bool emphasized) {
    // Without focus the saturation is 0, which gives a plain grey. The selected separator is a
    // little brighter than the fill in both cases (0.5 over 0.4, 0.4375 over 0.35), so the line
    // still shows on it.
    return emphasized ? QColor::fromHsvF(kHue, kSaturation, 0.4) : QColor::fromHsvF(0, 0, 0.35);
}

QColor KTGroupsTableDelegate::separatorColor() { return QColor::fromRgbF(0.25, 0.25, 0.25); }

QColor KTGroupsTableDelegate::separatorColorSelected(bool emphasized) {
    return emphasized ? QColor::fromHsvF(kHue, kSaturation, 0.5) : QColor::fromHsvF(0, 0, 0.4375);
}

void KTGroupsTableDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const {
    const auto *model = qobject_cast<const KTGroupsTableModel *>(index.model());
    if (!model) return;
    const KTGroupsTableRow row = model->rowAt(index.row());
    // The early returns all come before save(), which keeps the painter's save and restore calls
    // paired.
    if (!row.group) return;
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    const bool emphasized = view && view->hasFocus();
    const QRectF bounds = option.rect;

    painter->save();
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    if (selected) painter->fillRect(bounds, backgroundColorSelected(emphasized));

    const QRectF pictureBox(bounds.left() + kMargin,
                            bounds.top() + (bounds.height() - kPictureSide) / 2, kPictureSide,
                            kPictureSide);
    const QImage picture = KTGroupThumbnails::imageForGroup(row.group.get());
    if (picture.isNull()) {
        // A row painted again before its picture is there asks again. The substitute is fitted as
        // a 3:2 shape: the full width of the picture box and two thirds of its height.
        m_thumbnails.requestImageForGroup(row.group);
        ktcontrols::interfaceImage(QStringLiteral("EmptyPhoto"))
            .drawRepresentation(*painter,
                                fittedRect({kPictureSide, kPictureSide * 2 / 3}, pictureBox),
                                QRectF(), QPainter::CompositionMode_SourceOver, 1.0);
    } else {
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(fittedRect(picture.size(), pictureBox), picture);
    }

    const QSizeF badgeSize = ktcontrols::numbersBadgeSize(row.counts);
    const QRectF badge(bounds.right() - kMargin - badgeSize.width(),
                       bounds.top() + (bounds.height() - badgeSize.height()) / 2, badgeSize.width(),
                       badgeSize.height());
    ktcontrols::drawNumbersBadge(*painter, badge, row.counts);

    const qreal textLeft = pictureBox.right() + kMargin;
    // In a narrow row the badge can reach the picture; the clamp keeps the text width from going
    // negative.
    const qreal textWidth = std::max<qreal>(0, badge.left() - kMargin - textLeft);
    const QFont titleFont = ktcontrols::systemFontOfSize(ktcontrols::kSystemFontSize);
    const QFont subtitleFont = ktcontrols::systemFontOfSize(ktcontrols::kSmallSystemFontSize);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF subtitleMetrics(subtitleFont);
    // One title line and two subtitle lines, centred in the row as one block; y then moves down
    // line by line.
    const qreal textHeight = titleMetrics.height() + 2 * subtitleMetrics.height();
    qreal y = bounds.top() + (bounds.height() - textHeight) / 2;
    painter->setFont(titleFont);
    painter->setPen(QColor::fromRgbF(0.95, 0.95, 0.95));
    painter->drawText(QRectF(textLeft, y, textWidth, titleMetrics.height()), Qt::AlignLeft,
                      titleMetrics.elidedText(row.title, Qt::ElideRight, textWidth));
    y += titleMetrics.height();
    painter->setFont(subtitleFont);
    painter->setPen(QColor::fromRgbF(0.6, 0.6, 0.6));
    for (const QString &text : {row.subtitle, row.subtitle2}) {
        painter->drawText(QRectF(textLeft, y, textWidth, subtitleMetrics.height()), Qt::AlignLeft,
                          subtitleMetrics.elidedText(text, Qt::ElideRight, textWidth));
        y += subtitleMetrics.height();
    }

    const int rowIndex = index.row();
    const bool isLast = rowIndex + 1 >= index.model()->rowCount();
    const bool scrolls = view && view->verticalScrollBar()->maximum() > 0;
    // Without a view the list counts as not scrolling, so the last row gets its line.
    if (!isLast || !scrolls) {
        // The row's last point row, filled rather than stroked, so that the line covers exactly
        // that row whatever the painter's rounding.
        const QRect row = option.rect;
        if (selected || isRowSelected(view, index, rowIndex + 1))
            painter->fillRect(QRect(row.left(), row.bottom(), row.width(), 1),
                              separatorColorSelected(emphasized));
        else
            painter->fillRect(QRect(row.left() + 4, row.bottom(), row.width() - 8, 1),
                              separatorColor());
    }
    painter->restore();
}

QSize KTGroupsTableDelegate::sizeHint(const QStyleOptionViewItem &option,
                                      const QModelIndex &) const {
    // The width is taken over from the option; the height is the same for each row, whatever its
    // content.
    return QSize(option.rect.width(), kRowHeight);
}
