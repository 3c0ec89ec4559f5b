#pragma once

#include "controls/ktbackgroundview.h"

// The backdrop of one section of the info panel (preview, histogram, properties): the side
// panel's colour, and a separator line (white 0.25) along its top edge unless the section is the
// topmost in its parent. GUI thread only.
class KTInfoPanelSectionView : public KTBackgroundView {
    Q_OBJECT

public:
    explicit KTInfoPanelSectionView(QWidget *parent = nullptr);
};
