#pragma once

class KTSlider;

// Told when the user starts and stops dragging a KTSlider with the mouse, so that work that
// would be too slow for every step of a drag can wait for its end. Both methods are optional:
// the defaults do nothing. GUI thread only.
class KTSliderDelegate {
public:
    virtual ~KTSliderDelegate() = default;

    // The mouse went down on the slider; value changes of the drag follow.
    virtual void sliderWillStartTracking(KTSlider *slider) { (void)slider; }
    // The drag is over: the button went up, or the slider lost the mouse (it was hidden or
    // disabled, or its window stopped being active). Sent exactly once per start.
    virtual void sliderDidFinishTracking(KTSlider *slider) { (void)slider; }
};
