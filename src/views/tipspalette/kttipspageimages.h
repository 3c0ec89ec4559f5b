#pragma once

#include <QImage>
#include <QString>

namespace ktviews {

// The pictures of the tips pages, "TipsPage1" to "TipsPage6": small illustrations of the work
// flow (photos found twice, a folder going into the list, a library, two photos compared, a
// marked photo, the trash), painted in code at twice their size for sharp high-density screens.
// An unknown name gives a null image. GUI thread only.
QImage tipsPageImage(const QString &name);

// The size every picture is shown at, in device-independent pixels.
inline constexpr int kTipsPageImageWidth = 400;
inline constexpr int kTipsPageImageHeight = 150;

}  // namespace ktviews
