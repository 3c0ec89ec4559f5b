#pragma once

#include <memory>

class QWidget;

// A gallery of every themed control in each of its states (idle, default or on, pressed,
// disabled, in an inactive window, mixed or focused), for the screenshot run.
std::shared_ptr<QWidget> themedControlsGallery();
