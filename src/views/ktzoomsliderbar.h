#pragma once

#include <QPointer>
#include <QWidget>

class KTSlider;
class KTStageControllerBase;
class QToolButton;

// The zoom slider of a stage's bottom bar: the compact themed slider between a small picture
// button (the smallest zoom) and a large one (the largest). It is bound to the stage's zoom:
// moving it sets the stage's zoom, and it follows every change the stage reports (keys, wheel,
// the other stages' settings). It shows only while the stage's zoom is enabled; a stage whose
// presentation changes calls updateFromStage().
//
// Ownership: a child of its bar; the stage is not owned and outlives the bar or takes it along.
// GUI thread only.
class KTZoomSliderBar : public QWidget {
    Q_OBJECT

public:
    // Slider positions per unit of zoom: the slider moves in whole steps.
    static constexpr int kPositionsPerUnit = 1000;

    KTZoomSliderBar(KTStageControllerBase &stage, QWidget *parent = nullptr);

    KTSlider *slider() const { return m_slider; }
    QToolButton *smallPictureButton() const { return m_smallPictureButton; }
    QToolButton *largePictureButton() const { return m_largePictureButton; }

    // Shown while the stage's zoom is enabled, with its range and value.
    void updateFromStage();

protected:
    // The stage may have set its zoom before it could report it (while its view was loading).
    void showEvent(QShowEvent *event) override;

private:
    QPointer<KTStageControllerBase> m_stage;
    KTSlider *m_slider = nullptr;
    QToolButton *m_smallPictureButton = nullptr;
    QToolButton *m_largePictureButton = nullptr;
};
