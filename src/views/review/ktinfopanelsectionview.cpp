/*
 * The whole look is set here, once: one fill colour and one border line, whose condition hides it
 * at the parent's top.
 */
#include "views/review/ktinfopanelsectionview.h"

#include "controls/ktcolors.h"

KTInfoPanelSectionView::KTInfoPanelSectionView(QWidget *parent) : KTBackgroundView(parent) {
    setBackgroundColor(KTColors::sidePanelBackgroundColor());
    KTBorderLine line;
    line.edge = KTBorderLine::Edge::Top;
    line.offset = -0.5;
    line.color = KTColors::white(0.25);
    line.condition = KTBorderLine::Condition::WhileBelowParentTop;
    setBorderLines({line});
}
