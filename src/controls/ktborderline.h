#pragma once

#include <QColor>
#include <QList>

class QPainter;
class QWidget;

// One thin line across a backdrop, the way header, footer and toolbar areas mark their edges.
//
// Backdrops are laid out from the bottom up: a line sits at `offset` points above the view's
// bottom edge (Edge::Bottom) or at `offset` points from its top edge counted upward, so usually
// negative (Edge::Top; -0.5 is the topmost pixel row). The half-point offsets put a one-point
// line on one whole pixel row.
struct KTBorderLine {
    enum class Edge { Bottom, Top };
    // When a line is drawn at all.
    enum class Condition {
        Always,
        // Only while the view's top edge lies below the top of its parent's area; a view
        // flush with the parent's top (or without a parent) leaves it out.
        WhileBelowParentTop,
    };

    Edge edge = Edge::Bottom;
    qreal offset = 0.5;
    QColor color;
    Condition condition = Condition::Always;

    // The line's y in the widget's own top-down coordinates, for a view `height` high.
    qreal widgetY(qreal height) const;

    friend bool operator==(const KTBorderLine &, const KTBorderLine &) = default;
};

namespace ktcontrols {

// Draws each line of `lines` whose condition holds for `widget`, one point wide across the
// widget's full width.
void drawBorderLines(QPainter &painter, const QWidget &widget, const QList<KTBorderLine> &lines);

}  // namespace ktcontrols
