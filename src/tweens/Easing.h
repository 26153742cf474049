#pragma once
// The easing curves of the tween methods and the colour conversions between RGBA and hue,
// saturation and lightness that the colour tweens use. Pure functions of double-precision
// numbers.

#include "foundation/Colour.h"

#include <cstdint>

namespace krw {

// min(t, 1), without a lower bound: also the engine's clamped linear progress.
double Easing_Linear(double t);
double Easing_BounceOut(double t);
// The eased progress of a method (TweenMethod as a byte). Methods 2 to 19 have their own
// curves; every other number eases as min(p, 1).
double ApplyEasing(uint8_t method, double p);

// Hue in degrees (0 to 360), saturation and lightness in percent (0 to 100).
struct ColourHSL
{
    double h = 0.0;
    double s = 0.0;
    double l = 0.0;
};

// The alpha is ignored.
ColourHSL RGBToHSL(const CoreMath::Colour& colour);
// Alpha is always 255.
CoreMath::Colour HSLToRGB(const ColourHSL& hsl);
// Folds each component into its range: above it by the remainder (370 gives 10), below 0
// mirrored (-30 gives 30), below minus the range by the remainder's magnitude (-370 gives 10).
ColourHSL NormaliseHSL(float h, float s, float l);
// One channel of the HSL to RGB conversion.
double HueToChannel(double p, double q, double t);

} // namespace krw
