#pragma once

#include <QString>
#include <QVariant>

// The value transformers of the settings' controls: the filtering preferences' minimum image
// size, the similar-photos comparison's bitmap size and blur radius, the series' time gap, and
// two that stand in for a missing value. Each is registered under the name controls use in
// their bindings ("KTMinImageSizeToStringTransformer" and so on).
//
// A setting of another type than the transformer reads (a string where a number belongs, a
// boolean, a number that is not finite) counts as "not a number". Texts are looked up in the
// translations with their English text as the key. GUI thread only.
namespace ktpreferences {

// Registers the eight transformers. Call once at launch, before the first window.
void registerValueTransformers();

// Slider value v → "Any Size" when it asks for no minimum, else "<s>+ pixels" for the smallest
// side s (ktviews::minimumImageSideForSliderValue).
QVariant minImageSizeToString(const QVariant &value);
// Bitmap size n → slider position (n − 16) / 8 truncated; 0 for not a number.
QVariant qualityToSliderPosition(const QVariant &value);
// Slider position p → bitmap size p × 8 + 16; 0 for not a number.
QVariant sliderPositionToQuality(const QVariant &value);
// Bitmap size n → "<n>x<n> pixels".
QVariant qualityToString(const QVariant &value);
// Blur radius → "None", "1 pixel" or "<n> pixels".
QVariant blurToString(const QVariant &value);
// Time gap → its slider position (ktviews::timeIntervalPositions()); -1 for a negative gap, 0 for
// not a number, and ktviews::kTimeIntervalPositionNotFound for a gap that is no position's value.
QVariant timeIntervalToSliderPosition(const QVariant &value);
// Slider position → time gap; -1 for a negative position, 0 for not a number. A position past
// the last one reads as the last one (no gap).
QVariant sliderPositionToTimeInterval(const QVariant &value);
// Time gap → "Unlimited", "0 seconds", or the gap in seconds, minutes or hours "and less".
QVariant timeIntervalToString(const QVariant &value);
// The value itself, or the empty string for a missing one.
QVariant nullAvoidString(const QVariant &value);
// The value itself, or the number 0 for a missing one.
QVariant nullAvoidNumber(const QVariant &value);

}  // namespace ktpreferences
