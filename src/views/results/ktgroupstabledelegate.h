#pragma once

#include <QColor>
#include <QStyledItemDelegate>

class KTGroupThumbnails;

// Paints a row of the groups table without a widget: the selection fill, the group's picture
// (asking for it when it has none yet, with the empty-photo picture in its place), the title and
// two subtitles, the count badge on the right and the separator line at the bottom.
//
// The separator runs across the whole row when this row or the next one is selected, and is
// inset 4 points on each side otherwise; the last row draws none while the list scrolls (it
// would stick to the bottom of the content, not of the view).
//
// GUI thread only. The thumbnails are not owned and outlive the delegate.
class KTGroupsTableDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 80;

    explicit KTGroupsTableDelegate(KTGroupThumbnails &thumbnails, QObject *parent = nullptr);

    // The row colours; `emphasized` while the table has the keyboard focus.
    static QColor backgroundColorSelected(bool emphasized);
    static QColor separatorColor();
    static QColor separatorColorSelected(bool emphasized);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    KTGroupThumbnails &m_thumbnails;
};
