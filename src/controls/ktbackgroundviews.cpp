/*
 * Makes ready-to-use backdrop views for the different areas of the windows, each with its own
 * fill, edge lines and object name. The flat ones go through make(), while the two gradient ones
 * are set up by hand because they are a different view type. Nothing is kept here: every call
 * creates a new view, which belongs to the parent it is given, or to the caller when that is null.
 * The views store the colours they receive, so a colour is looked up once, when the view is made.
 */
#include "controls/ktbackgroundviews.h"

#include "controls/ktbackgroundview.h"
#include "controls/ktcolors.h"
#include "controls/ktgradientview.h"

namespace {

using Edge = KTBorderLine::Edge;

// The second value follows the edge throughout the code here: positive for a bottom line, negative
// for a top line. The line's condition is left at its default.
KTBorderLine bottomLine(const QColor &color) { return {Edge::Bottom, 0.5, color}; }
KTBorderLine topLine(const QColor &color) { return {Edge::Top, -0.5, color}; }

// The faint line of the dialogs' dark areas.
QColor dialogLineColor() { return KTColors::white(1.0, 0.2); }

// `lines` and `name` may be left out, giving a plain fill without an object name. An invalid
// `fill` is allowed and leaves the background unpainted.
KTBackgroundView *make(QWidget *parent, const QColor &fill, const QList<KTBorderLine> &lines = {},
                       const char *name = nullptr) {
    auto *view = new KTBackgroundView(parent);
    view->setBackgroundColor(fill);
    view->setBorderLines(lines);
    if (name) view->setObjectName(QLatin1String(name));
    return view;
}

}  // namespace

namespace ktcontrols {

KTBackgroundView *makeHeaderBackgroundView(QWidget *parent) {
    return make(parent, KTColors::headerBackgroundColor(),
                {bottomLine(KTColors::darkSeparatorColor())}, "KTHeaderBackgroundView");
}

KTBackgroundView *makeFooterBackgroundView(QWidget *parent) {
    return make(parent, KTColors::footerBackgroundColor(),
                {topLine(KTColors::darkSeparatorColor())}, "KTFooterBackgroundView");
}

KTBackgroundView *makeNavigationBackgroundView(QWidget *parent) {
    return make(parent, KTColors::navigationBackgroundColor(),
                {bottomLine(KTColors::darkSeparatorColor())}, "KTNavigationBackgroundView");
}

KTBackgroundView *makeToolbarBackgroundView(QWidget *parent) {
    // Two lines share the top edge, at -1.5 and -0.5, so the separator has a second line of
    // another colour beside it.
    return make(parent, KTColors::toolbarBackgroundColor(),
                {{Edge::Top, -1.5, KTColors::white(0.24)}, topLine(KTColors::darkSeparatorColor())},
                "KTToolbarBackgroundView");
}

KTBackgroundView *makeFaceToFaceBackgroundView(QWidget *parent) {
    return make(parent, KTColors::lightContentBackgroundColor(), {}, "KTFaceToFaceBackgroundView");
}

KTBackgroundView *makeFaceToFaceHeaderBackgroundView(QWidget *parent) {
    // Same fill and line as makeHeaderBackgroundView(); only the object name tells the two apart.
    return make(parent, KTColors::headerBackgroundColor(),
                {bottomLine(KTColors::darkSeparatorColor())}, "KTFaceToFaceHeaderBackgroundView");
}

KTBackgroundView *makeFaceToFaceFooterBackgroundView(QWidget *parent) {
    return make(parent, KTColors::footerBackgroundColor(),
                {topLine(KTColors::darkSeparatorColor())}, "KTFaceToFaceFooterBackgroundView");
}

KTBackgroundView *makeChartSectionView(QWidget *parent) {
    KTBorderLine line = topLine(KTColors::darkSeparatorColor());
    // With a condition other than Always, KTBackgroundView repaints on every move, so the line is
    // decided afresh when the section changes its place in the parent.
    line.condition = KTBorderLine::Condition::WhileBelowParentTop;
    return make(parent, KTColors::sidePanelBackgroundColor(), {line}, "KTChartSectionView");
}

KTBackgroundView *makeInfoPanelBackgroundView(QWidget *parent) {
    return make(parent, KTColors::sidePanelBackgroundColor(), {}, "KTInfoPanelBackgroundView");
}

KTBackgroundView *makeTipsBackgroundView(QWidget *parent) {
    return make(parent, KTColors::white(0.15), {}, "KTTipsBackgroundView");
}

KTBackgroundView *makeDialogTitleBackgroundView(QWidget *parent) {
    return make(parent, KTColors::darkContentBackgroundColor(), {}, "KTDialogTitleBackgroundView");
}

KTBackgroundView *makeDialogHeaderBackgroundView(QWidget *parent) {
    // The header has a line on both edges and the footer only one on top, while the dialog's
    // title, navigation and content areas share this fill without lines.
    return make(parent, KTColors::darkContentBackgroundColor(),
                {topLine(dialogLineColor()), bottomLine(dialogLineColor())},
                "KTDialogHeaderBackgroundView");
}

KTBackgroundView *makeDialogNavigationBackgroundView(QWidget *parent) {
    return make(parent, KTColors::darkContentBackgroundColor(), {},
                "KTDialogNavigationBackgroundView");
}

KTBackgroundView *makeDialogContentBackgroundView(QWidget *parent) {
    return make(parent, KTColors::darkContentBackgroundColor(), {},
                "KTDialogContentBackgroundView");
}

KTBackgroundView *makeDialogFooterBackgroundView(QWidget *parent) {
    return make(parent, KTColors::darkContentBackgroundColor(), {topLine(dialogLineColor())},
                "KTDialogFooterBackgroundView");
}

KTBackgroundView *makeTitleBarBackgroundView(QWidget *parent) {
    // A default QColor is invalid, so drawBackground() returns early and only the black bottom
    // line is drawn; what lies beneath the view stays visible.
    return make(parent, QColor(), {bottomLine(Qt::black)}, "KTTitleBarBackgroundView");
}

KTGradientView *makeMediaPaletteSearchbarBackgroundView(QWidget *parent) {
    auto *view = new KTGradientView(parent);
    view->setObjectName(QStringLiteral("KTMediaPaletteSearchbarBackgroundView"));
    view->setColors({KTColors::white(0.85), KTColors::white(0.95)});
    view->setAngle(90);
    // This gradient view gets a single bottom line, in the system separator colour instead of the
    // dark one of the flat views.
    view->setBorderLines({bottomLine(KTColors::systemSeparatorColor())});
    return view;
}

KTGradientView *makeAutoLockHeaderBackgroundView(QWidget *parent) {
    auto *view = new KTGradientView(parent);
    view->setObjectName(QStringLiteral("KTAutoLockHeaderBackgroundView"));
    view->setColors({KTColors::white(1.0), KTColors::white(0.85)});
    view->setAngle(270);
    // A frame colour is set here instead of border lines, unlike the search bar's gradient above.
    view->setFrameColor(KTColors::white(0.72));
    return view;
}

}  // namespace ktcontrols
