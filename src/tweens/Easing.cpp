/*
 * Bends the progress of a tween along a curve and converts colours between RGB and HSL.
 * ApplyEasing picks the curve by method number and passes the progress on; the other two bounce
 * curves are Easing_BounceOut mirrored or halved. RGBToHSL folds its result into range through
 * NormaliseHSL, while HSLToRGB asks HueToChannel for each channel at hues a third of a turn apart.
 * No state is kept between calls, so they can come in any order.
 */
#include "tweens/Easing.h"

#include <algorithm>
#include <cmath>

namespace krw {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kBackC1 = 1.70158;
constexpr double kBackC3 = 2.70158;
constexpr double kBackC2 = 2.5949095;
constexpr double kBackC2Plus1 = 3.5949095;
// Twice kBackC2Plus1 (2 * 3.5949095 = 7.189819), not twice kBackC2. The back constants depend on
// each other: kBackC3 is kBackC1 + 1, and kBackC2 is kBackC1 * 1.525.
constexpr double kBackC2Twice = 7.189819;

double QuadIn(double t) { return t * t; }
double QuadOut(double t) { return 1.0 - (1.0 - t) * (1.0 - t); }
double QuadInOut(double t)
{
    if (t < 0.5)
        return 2.0 * t * t;
    const double u = 2.0 - 2.0 * t;
    return 1.0 - 0.5 * u * u;
}

// The exact test at 0 is needed because the power alone would start at 2^-10, about 0.001, and the
// tween would jump at its first step. ExpoOut has the same gap at 1.
double ExpoIn(double t) { return t == 0.0 ? 0.0 : std::exp2(10.0 * t - 10.0); }
double ExpoOut(double t) { return t == 1.0 ? 1.0 : 1.0 - std::exp2(-10.0 * t); }
double ExpoInOut(double t)
{
    if (t == 0.0)
        return 0.0;
    if (t == 1.0)
        return 1.0;
    if (t < 0.5)
        return 0.5 * std::exp2(20.0 * t - 10.0);
    return 0.5 * (2.0 - std::exp2(10.0 - 20.0 * t));
}

// Needs t no greater than 1: beyond it the root is taken of a negative number and the result is
// NaN.
double CircIn(double t) { return 1.0 - std::sqrt(1.0 - t * t); }
double CircOut(double t) { return std::sqrt(1.0 - (t - 1.0) * (t - 1.0)); }
double CircInOut(double t)
{
    if (t < 0.5)
        return 0.5 * (1.0 - std::sqrt(1.0 - (2.0 * t) * (2.0 * t)));
    const double u = 2.0 - 2.0 * t;
    return 0.5 * (std::sqrt(1.0 - u * u) + 1.0);
}

// Leaves the range 0 to 1 on purpose of its shape: at t = 0.5 it gives about -0.088, and BackOut
// gives about 1.088.
double BackIn(double t) { return kBackC3 * t * t * t - kBackC1 * t * t; }
double BackOut(double t)
{
    const double u = t - 1.0;
    return 1.0 + kBackC3 * u * u * u + kBackC1 * u * u;
}
double BackInOut(double t)
{
    if (t < 0.5)
        return 0.5 * (2.0 * t) * (2.0 * t) * (kBackC2Twice * t - kBackC2);
    const double u = 2.0 * t - 2.0;
    return 0.5 * (u * u * (kBackC2Plus1 * u + kBackC2) + 2.0);
}

// The elastic curves' angular factors, from pi.
const double kElasticC4 = 2.0 * kPi / 3.0;
const double kElasticC5 = 2.0 * kPi / 4.5;

double ElasticIn(double t)
{
    if (t == 0.0)
        return 0.0;
    if (t == 1.0)
        return 1.0;
    // At t = 0 this would give about -0.0005 instead of 0, hence the early returns for the end
    // points.
    return -std::exp2(10.0 * t - 10.0) * std::sin((10.0 * t - 10.75) * kElasticC4);
}
double ElasticOut(double t)
{
    if (t == 0.0)
        return 0.0;
    if (t == 1.0)
        return 1.0;
    return std::exp2(-10.0 * t) * std::sin((10.0 * t - 0.75) * kElasticC4) + 1.0;
}
double ElasticInOut(double t)
{
    if (t == 0.0)
        return 0.0;
    if (t == 1.0)
        return 1.0;
    const double s = std::sin((20.0 * t - 11.125) * kElasticC5);
    if (t < 0.5)
        return -0.5 * std::exp2(20.0 * t - 10.0) * s;
    return 0.5 * std::exp2(10.0 - 20.0 * t) * s + 1.0;
}

double BounceIn(double t) { return 1.0 - Easing_BounceOut(1.0 - t); }
double BounceInOut(double t)
{
    if (t < 0.5)
        return 0.5 * (1.0 - Easing_BounceOut(1.0 - 2.0 * t));
    return 0.5 * (1.0 + Easing_BounceOut(2.0 * t - 1.0));
}

double FoldComponent(float value, float bound)
{
    const double v = value;
    const double m = bound;
    // The bound itself stays (360 gives 360), but its further multiples fold to 0 (720 gives 0).
    if (v >= 0.0 && v <= m)
        return v;
    if (v > m)
        return std::fmod(v, m);
    if (v > -m)
        return -v;
    return std::fabs(std::fmod(v, m));
}

} // namespace

double Easing_Linear(double t) { return std::min(t, 1.0); }

double Easing_BounceOut(double t)
{
    // Equal to 121/16, so that the first arc reaches exactly 1 at t = 4/11. The later arcs are the
    // same parabola shifted, each lifted so that it meets its neighbour at 1: at 4/11 the second
    // gives 7.5625 * (2/11)^2 + 0.75 = 1. Changing one number alone opens a jump.
    constexpr double n = 7.5625;
    if (t < 0.36363636363636365)
        return n * t * t;
    if (t < 0.7272727272727273)
    {
        const double u = t - 0.5454545454545454;
        return n * u * u + 0.75;
    }
    if (t < 0.9090909090909091)
    {
        const double u = t - 0.8181818181818182;
        return n * u * u + 0.9375;
    }
    const double u = t - 0.9545454545454546;
    return n * u * u + 0.984375;
}

double ApplyEasing(uint8_t method, double p)
{
    // The numbers are those a script writes after the "a" of a method token, so a11 selects
    // BackIn. The progress is passed on unclamped; only the default branch limits it.
    switch (method)
    {
    case 2: return QuadIn(p);
    case 3: return QuadOut(p);
    case 4: return QuadInOut(p);
    case 5: return ExpoIn(p);
    case 6: return ExpoOut(p);
    case 7: return ExpoInOut(p);
    case 8: return CircIn(p);
    case 9: return CircOut(p);
    case 10: return CircInOut(p);
    case 11: return BackIn(p);
    case 12: return BackOut(p);
    case 13: return BackInOut(p);
    case 14: return ElasticIn(p);
    case 15: return ElasticOut(p);
    case 16: return ElasticInOut(p);
    case 17: return BounceIn(p);
    case 18: return Easing_BounceOut(p);
    case 19: return BounceInOut(p);
    default: return Easing_Linear(p);
    }
}

ColourHSL RGBToHSL(const CoreMath::Colour& colour)
{
    const double r = colour.r / 255.0;
    const double g = colour.g / 255.0;
    const double b = colour.b / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double d = max - min;
    const double l = (max + min) / 2.0;
    double h = 0.0;
    double s = 0.0;
    // A grey has d = 0: it keeps hue and saturation 0, which also avoids dividing by zero below.
    if (d != 0.0)
    {
        s = l < 0.5 ? d / (max + min) : d / (2.0 - max - min);
        const double dr = ((max - r) / 6.0 + d / 2.0) / d;
        const double dg = ((max - g) / 6.0 + d / 2.0) / d;
        const double db = ((max - b) / 6.0 + d / 2.0) / d;
        if (r == max)
            h = db - dg;
        else if (g == max)
            h = 1.0 / 3.0 + dr - db;
        else if (b == max)
            h = 2.0 / 3.0 + dg - dr;
        // Hues between magenta and red come out negative: (255, 0, 255) gives 1/2 - 2/3 = -1/6,
        // which wraps to 5/6, or 300 degrees.
        if (h < 0.0)
            h += 1.0;
        if (h > 1.0)
            h -= 1.0;
    }
    return NormaliseHSL(static_cast<float>(h * 360.0), static_cast<float>(s * 100.0), static_cast<float>(l * 100.0));
}

CoreMath::Colour HSLToRGB(const ColourHSL& hsl)
{
    const double s = hsl.s / 100.0;
    const double l = hsl.l / 100.0;
    if (s <= 1e-14)
    {
        const float v = static_cast<float>(l * 255.0);
        return {v, v, v, 255.0f};
    }
    const double h = hsl.h / 360.0;
    // Hue 120, saturation 100 and lightness 50 give q = 1 and p = 0, and the channels become (0,
    // 255, 0).
    const double q = static_cast<float>(l < 0.5 ? (1.0 + s) * l : s + l - s * l);
    const double p = static_cast<float>(2.0 * l - q);
    return {static_cast<float>(HueToChannel(p, q, h + 1.0 / 3.0) * 255.0),
            static_cast<float>(HueToChannel(p, q, h) * 255.0),
            static_cast<float>(HueToChannel(p, q, h - 1.0 / 3.0) * 255.0), 255.0f};
}

ColourHSL NormaliseHSL(float h, float s, float l)
{
    return {FoldComponent(h, 360.0f), FoldComponent(s, 100.0f), FoldComponent(l, 100.0f)};
}

double HueToChannel(double p, double q, double t)
{
    // One wrap is enough, since a hue of 0 to 360 degrees shifted by a third of a turn is off by
    // less than one turn.
    if (t < 0.0)
        t += 1.0;
    if (t > 1.0)
        t -= 1.0;
    if (6.0 * t < 1.0)
        return p + (q - p) * 6.0 * t;
    if (2.0 * t < 1.0)
        return q;
    if (3.0 * t < 2.0)
        return p + (q - p) * (2.0 / 3.0 - t) * 6.0;
    return p;
}

} // namespace krw
