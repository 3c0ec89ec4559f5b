/*
 * Builds the attributes of one interface message from scratch for each caller, so changing the
 * returned value affects nobody else's text.
 */
#include "foundation/kttextattributes.h"

#include <QFontDatabase>

namespace ktfoundation {

KTTextAttributes browserInfoTitleAttributes() {
    KTTextAttributes attributes;
    attributes.font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    attributes.font.setPointSizeF(18);
    attributes.foregroundColor = QColor::fromRgbF(0.7f, 0.7f, 0.7f, 1.0f);
    attributes.baselineOffset = 18;
    return attributes;
}

}  // namespace ktfoundation
