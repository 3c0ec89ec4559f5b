// The looks of text fields: the dark field and the predicate field.
#include <QPainter>
#include <QStyleOption>

#include "controls/ktcolors.h"
#include "controls/ktstyle_p.h"

namespace ktstyle {

bool drawLineEditPanel(const QStyleOptionFrame &option, QPainter &painter, const QString &variant) {
    // A field without a frame is only its text.
    if (!option.rect.isValid() || option.lineWidth <= 0) return true;
    const bool enabled = option.state & QStyle::State_Enabled;
    // A field being edited has the keyboard focus.
    const bool editing = enabled && (option.state & QStyle::State_HasFocus);
    const QRectF frame(option.rect);
    // A disabled field keeps its fill and fades its outline, so that it recedes behind the
    // enabled ones; the lighter wash it once had stood out over them.
    if (variant == QLatin1String("predicate")) {
        const QColor fill = editing ? KTColors::white(0.08) : KTColors::white(0.12);
        const QColor stroke = enabled ? KTColors::white(0.33) : disabledBezelStroke();
        fillRounded(painter, frame.adjusted(0.5, 0.5, -0.5, -0.5), 3, fill, stroke);
    } else {
        fillRounded(painter, frame.adjusted(0.5, 1.5, -0.5, -0.5), 3, KTColors::white(0.0, 0.2),
                    enabled ? KTColors::white(1.0, 0.3) : disabledBezelStroke());
    }
    if (editing) {
        // The focus ring is square, around the whole field.
        painter.save();
        painter.setPen(QPen(option.palette.color(QPalette::Highlight), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(frame.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.restore();
    }
    return true;
}

}  // namespace ktstyle
