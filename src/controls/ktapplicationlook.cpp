#include "controls/ktapplicationlook.h"

#include <QApplication>

#include "controls/ktstyle.h"
#include "controls/ktwheelguard.h"

namespace ktcontrols {

void installApplicationLook(QApplication &application) {
    auto *style = new KTStyle;
    // The application takes the style over and deletes it with itself.
    application.setStyle(style);
    application.setPalette(style->standardPalette());
    installWheelGuard(application);
}

}  // namespace ktcontrols
