#pragma once

#include <QColor>
#include <QFont>

// The attributes of a run of text that the interface draws itself: its font, its colour and
// how far its baseline is raised, in points.
struct KTTextAttributes {
    QFont font;
    QColor foregroundColor;
    qreal baselineOffset = 0;

    bool operator==(const KTTextAttributes &other) const = default;
};

namespace ktfoundation {

// The large grey message of an empty browser: the system font at 18 points, white 0.7 at full
// opacity, the baseline raised by 18 points. Any thread once the application object exists.
KTTextAttributes browserInfoTitleAttributes();

}  // namespace ktfoundation
