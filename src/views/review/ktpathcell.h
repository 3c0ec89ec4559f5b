#pragma once

#include <QList>
#include <QRect>
#include <QStringList>

#include "views/review/ktpathcomponent.h"

class QFont;
class QPainter;
class QPalette;

// The layout, drawing and hit testing of a path bar's components, left to right with an arrow
// between neighbours. Two looks: the ordinary one in the palette's text colour, and a white one
// for dark backgrounds (light text and a white arrow). A cell that is not selectable answers no
// component to any point, so clicks on it never select or open anything and it offers no menu.
//
// Threads: GUI thread only.
class KTPathCell {
public:
    // Side of a component's icon, and the room an arrow takes between two components.
    static constexpr int kIconSize = 16;
    static constexpr int kArrowWidth = 14;

    const QList<KTPathComponent> &pathComponents() const { return m_components; }
    void setPathComponents(const QList<KTPathComponent> &components) { m_components = components; }

    bool isWhiteStyle() const { return m_whiteStyle; }
    void setWhiteStyle(bool whiteStyle) { m_whiteStyle = whiteStyle; }
    bool isSelectable() const { return m_selectable; }
    void setSelectable(bool selectable) { m_selectable = selectable; }

    // One rectangle per component inside `bounds`, in order. When the titles do not fit, the
    // components before the last give up width evenly (their titles are elided), so the item
    // or the deepest folder stays readable; only when they are down to their icons does the last
    // one give way too. A component never gets less than its icon.
    QList<QRect> componentRects(const QRect &bounds, const QFont &font) const;
    // The index of the component under `point`, or -1 over the empty part of the bar, over an
    // arrow, or on a cell that is not selectable.
    int componentIndexAt(const QPoint &point, const QRect &bounds, const QFont &font) const;
    // The titles as they are drawn in `bounds`: whole where they fit their component's room,
    // elided in the middle where they do not, empty where there is no room beside the icon.
    QStringList shownTitles(const QRect &bounds, const QFont &font) const;
    // The arrows' rectangles: one after every component but the last.
    QList<QRect> arrowRects(const QRect &bounds, const QFont &font) const;

    void paint(QPainter &painter, const QRect &bounds, const QFont &font,
               const QPalette &palette) const;

private:
    QList<KTPathComponent> m_components;
    bool m_whiteStyle = false;
    bool m_selectable = true;
};
