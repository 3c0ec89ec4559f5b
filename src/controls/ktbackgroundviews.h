#pragma once

class KTBackgroundView;
class KTGradientView;
class QWidget;

// The named backdrops of the windows, each a configured KTBackgroundView or KTGradientView.
// Lines are one point wide across the full width, half a point inside the edge they name.
// The parent owns the view it is given; GUI thread only.
//
// Text on the dark dialog and tips backdrops is light grey through the application's palette,
// which their labels and fields inherit.
namespace ktcontrols {

// Header colour; a separator line along the bottom.
KTBackgroundView *makeHeaderBackgroundView(QWidget *parent = nullptr);
// Footer colour; a separator line along the top.
KTBackgroundView *makeFooterBackgroundView(QWidget *parent = nullptr);
// Navigation colour; a separator line along the bottom.
KTBackgroundView *makeNavigationBackgroundView(QWidget *parent = nullptr);
// Toolbar colour; the top two pixel rows a light line (white 0.24) and, topmost, a separator.
KTBackgroundView *makeToolbarBackgroundView(QWidget *parent = nullptr);
KTBackgroundView *makeFaceToFaceBackgroundView(QWidget *parent = nullptr);
KTBackgroundView *makeFaceToFaceHeaderBackgroundView(QWidget *parent = nullptr);
KTBackgroundView *makeFaceToFaceFooterBackgroundView(QWidget *parent = nullptr);
// Side-panel colour; a separator line along the top only while the view sits below the top of
// its parent.
KTBackgroundView *makeChartSectionView(QWidget *parent = nullptr);
KTBackgroundView *makeInfoPanelBackgroundView(QWidget *parent = nullptr);
KTBackgroundView *makeTipsBackgroundView(QWidget *parent = nullptr);
KTBackgroundView *makeDialogTitleBackgroundView(QWidget *parent = nullptr);
// Dialog colour; faint white lines (white 1.0 at 0.2) along the top and the bottom.
KTBackgroundView *makeDialogHeaderBackgroundView(QWidget *parent = nullptr);
KTBackgroundView *makeDialogNavigationBackgroundView(QWidget *parent = nullptr);
KTBackgroundView *makeDialogContentBackgroundView(QWidget *parent = nullptr);
// Dialog colour; a faint white line along the top.
KTBackgroundView *makeDialogFooterBackgroundView(QWidget *parent = nullptr);
// No fill; a black line along the bottom, under the main window's title area.
KTBackgroundView *makeTitleBarBackgroundView(QWidget *parent = nullptr);

// White 0.85 at the bottom to 0.95 at the top; the system separator line along the bottom.
KTGradientView *makeMediaPaletteSearchbarBackgroundView(QWidget *parent = nullptr);
// White 1.0 at the top to 0.85 at the bottom, framed in white 0.72.
KTGradientView *makeAutoLockHeaderBackgroundView(QWidget *parent = nullptr);

}  // namespace ktcontrols
