// Easing curves and the conversions between RGBA and hue, saturation and lightness.

#include "tweens/Easing.h"
#include "tweens/TweenInfo.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace krw;

namespace {

// Checks the curves and colour conversions by calling free functions with fixed inputs, so no
// state passes from one test to another. Curves are reached mainly through ApplyEasing, which
// takes the method as a uint8_t, and a few through their own function. Hand-worked tables with a
// small tolerance pin the shape of each listed curve, while exact comparisons pin the ends, the
// linear fallback and the last bits of the elastic curves. The colour tests go from RGB to hue,
// saturation and lightness, back again, and through the folding of components outside their range.
TEST(EasingTest, EveryCurveAtItsQuarterPoints)
{
    struct Case
    {
        TweenMethod method;
        double at[5]; // t = 0, 0.25, 0.5, 0.75, 1
    };
    // Worked out on paper from each curve's formula (2^-7.5 = 0.0055242717280199, ...).
    const Case cases[] = {
        {TweenMethod::Linear, {0.0, 0.25, 0.5, 0.75, 1.0}},
        {TweenMethod::QuadIn, {0.0, 0.0625, 0.25, 0.5625, 1.0}},
        {TweenMethod::QuadOut, {0.0, 0.4375, 0.75, 0.9375, 1.0}},
        {TweenMethod::QuadInOut, {0.0, 0.125, 0.5, 0.875, 1.0}},
        {TweenMethod::ExpoIn, {0.0, 0.0055242717280199, 0.03125, 0.1767766952966369, 1.0}},
        {TweenMethod::ExpoOut, {0.0, 0.8232233047033631, 0.96875, 0.9944757282719801, 1.0}},
        {TweenMethod::ExpoInOut, {0.0, 0.015625, 0.5, 0.984375, 1.0}},
        {TweenMethod::CircIn, {0.0, 0.0317541634481457, 0.1339745962155614, 0.3385621722338523, 1.0}},
        {TweenMethod::CircOut, {0.0, 0.6614378277661477, 0.8660254037844386, 0.9682458365518543, 1.0}},
        {TweenMethod::CircInOut, {0.0, 0.0669872981077807, 0.5, 0.9330127018922193, 1.0}},
        {TweenMethod::BackIn, {0.0, -0.0641365625, -0.0876975, 0.1825903125, 1.0}},
        {TweenMethod::BackOut, {0.0, 0.8174096875, 1.0876975, 1.0641365625, 1.0}},
        {TweenMethod::BackInOut, {0.0, -0.09968184375, 0.5, 1.09968184375, 1.0}},
        {TweenMethod::ElasticIn, {0.0, -0.0055242717280199, -0.015625, 0.0883883476483184, 1.0}},
        {TweenMethod::ElasticOut, {0.0, 0.9116116523516816, 1.015625, 1.0055242717280199, 1.0}},
        {TweenMethod::ElasticInOut, {0.0, 0.0119694444237340, 0.5, 0.9880305555762660, 1.0}},
        {TweenMethod::BounceIn, {0.0, 0.02734375, 0.234375, 0.52734375, 1.0}},
        {TweenMethod::BounceOut, {0.0, 0.47265625, 0.765625, 0.97265625, 1.0}},
        {TweenMethod::BounceInOut, {0.0, 0.1171875, 0.5, 0.8828125, 1.0}},
    };
    // Runs parallel to Case::at, so both must keep the same points in the same order: ts[1] = 0.25
    // belongs to at[1].
    const double ts[5] = {0.0, 0.25, 0.5, 0.75, 1.0};
    for (const Case& c : cases)
        for (int i = 0; i < 5; ++i)
        {
            SCOPED_TRACE(testing::Message() << "method " << static_cast<int>(c.method) << " t " << ts[i]);
            // The tolerance leaves room for rounding only. ExpoIn at 0.25, for example, is 2^(2.5
            // - 10) = 2^-7.5, about 0.00552. Back and elastic curves may leave [0, 1] on the way,
            // as BackOut does with 1.0876975 at 0.5.
            EXPECT_NEAR(ApplyEasing(static_cast<uint8_t>(c.method), ts[i]), c.at[i], 1e-12);
        }
}

TEST(EasingTest, EndsAndEdges)
{
    // Linear is limited on one side only: 1.5 is cut to 1.0, while -0.2 below comes back
    // unchanged.
    EXPECT_EQ(Easing_Linear(1.5), 1.0);
    EXPECT_EQ(Easing_Linear(-0.2), -0.2);
    // 0.5^2 * (2.70158 * 0.5 - 1.70158) = 0.25 * -0.35079 = -0.0876975, a dip below the start that
    // must not be clamped away.
    EXPECT_NEAR(ApplyEasing(static_cast<uint8_t>(TweenMethod::BackIn), 0.5), -0.0876975, 1e-12);
    EXPECT_EQ(Easing_BounceOut(1.0), 1.0);
    // The exponential and elastic curves meet their ends exactly, not within rounding.
    for (TweenMethod method : {TweenMethod::ExpoIn, TweenMethod::ExpoOut, TweenMethod::ExpoInOut,
                               TweenMethod::ElasticIn, TweenMethod::ElasticOut, TweenMethod::ElasticInOut})
    {
        SCOPED_TRACE(static_cast<int>(method));
        // ExpoIn's plain formula 2^(10t - 10) would give 2^-10 = 0.0009765625 at t = 0, so the end
        // needs a value of its own.
        EXPECT_EQ(ApplyEasing(static_cast<uint8_t>(method), 0.0), 0.0);
        EXPECT_EQ(ApplyEasing(static_cast<uint8_t>(method), 1.0), 1.0);
    }
    // Numbers without a curve of their own ease as linear, clamped above.
    for (uint8_t method : {0, 1, 20, 21, 22, 44})
    {
        // A uint8_t would be streamed as a character, so the cast makes the trace show a number.
        SCOPED_TRACE(static_cast<int>(method));
        EXPECT_EQ(ApplyEasing(method, 0.3), 0.3);
        EXPECT_EQ(ApplyEasing(method, 1.7), 1.0);
    }
    // Circular curves have no value outside [0, 1].
    EXPECT_TRUE(std::isnan(ApplyEasing(static_cast<uint8_t>(TweenMethod::CircIn), 1.5)));
}

TEST(EasingTest, ElasticCurvesAreTheirSineFormulaToTheLastBit)
{
    // Each curve's own formula with the library's sine, c4 = 2 pi / 3 and c5 = 2 pi / 4.5:
    // a series of our own drifts in the last bits, enough to move a float tween value.
    const double pi = 3.141592653589793;
    const double c4 = 2.0 * pi / 3.0;
    const double c5 = 2.0 * pi / 4.5;
    size_t differing = 0;
    // The ends 0 and 1 are left out, because there the curves return fixed values and not the
    // formula's result.
    for (int i = 1; i < 4096; ++i)
    {
        // The small offset takes most samples off the 1/4096 grid, where products such as 10t
        // would come out exact and hide rounding differences. For i = 8 it adds 1e-7 to
        // 0.001953125.
        const double t = i / 4096.0 + 1e-7 * (i % 7);
        const double in = -std::exp2(10.0 * t - 10.0) * std::sin((10.0 * t - 10.75) * c4);
        const double out = std::exp2(-10.0 * t) * std::sin((10.0 * t - 0.75) * c4) + 1.0;
        // Both halves share this angle. At t = 0.5 it is -1.125 * 80 degrees = -90 degrees, so the
        // second half gives -0.5 + 1 = 0.5, where the halves meet.
        const double a = (20.0 * t - 11.125) * c5;
        const double inOut = t < 0.5 ? -0.5 * std::exp2(20.0 * t - 10.0) * std::sin(a)
                                     : 0.5 * std::exp2(10.0 - 20.0 * t) * std::sin(a) + 1.0;
        // Each comparison adds 0 or 1, so the total counts unequal results over the three curves.
        // The formulas above must keep their order of operations, as regrouping can change the
        // last bit.
        differing += ApplyEasing(static_cast<uint8_t>(TweenMethod::ElasticIn), t) != in;
        differing += ApplyEasing(static_cast<uint8_t>(TweenMethod::ElasticOut), t) != out;
        differing += ApplyEasing(static_cast<uint8_t>(TweenMethod::ElasticInOut), t) != inOut;
    }
    EXPECT_EQ(differing, 0u);
}

TEST(EasingTest, RGBToHSL)
{
    struct Case
    {
        CoreMath::Colour rgb;
        double h, s, l;
    };
    // Channels run to 255, hue is in degrees, the other two are percentages. For 64, 128, 128 the
    // lightness is (64 + 128) / 510 = 37.647 % and the saturation (128 - 64) / (128 + 64) = 33.333
    // %. The green row has alpha 0, which must not change the result.
    const Case cases[] = {
        {{255, 255, 255, 255}, 0, 0, 100},
        {{0, 0, 0, 255}, 0, 0, 0},
        {{255, 0, 0, 255}, 0, 100, 50},
        {{0, 255, 0, 0}, 120, 100, 50},
        {{0, 0, 255, 255}, 240, 100, 50},
        {{255, 0, 255, 255}, 300, 100, 50},
        {{64, 128, 128, 255}, 180, 33.33333206176758, 37.64705657958984},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rgb.r << "," << c.rgb.g << "," << c.rgb.b);
        const ColourHSL hsl = RGBToHSL(c.rgb);
        EXPECT_NEAR(hsl.h, c.h, 1e-4);
        EXPECT_NEAR(hsl.s, c.s, 1e-4);
        EXPECT_NEAR(hsl.l, c.l, 1e-4);
    }
}

TEST(EasingTest, HSLToRGB)
{
    struct Case
    {
        ColourHSL hsl;
        CoreMath::Colour rgb;
    };
    // Channels are not rounded to whole numbers: lightness 50 without saturation gives 0.5 * 255 =
    // 127.5.
    const Case cases[] = {
        {{0, 0, 50}, {127.5f, 127.5f, 127.5f, 255}},
        {{120, 100, 50}, {0, 255, 0, 255}},
        {{240, 100, 50}, {0, 0, 255, 255}},
        {{0, 100, 50}, {255, 0, 0, 255}},
        // A saturation this small is grey.
        {{200, 1e-12, 20}, {51, 51, 51, 255}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.hsl.h << "," << c.hsl.s << "," << c.hsl.l);
        const CoreMath::Colour rgb = HSLToRGB(c.hsl);
        EXPECT_NEAR(rgb.r, c.rgb.r, 1e-3);
        EXPECT_NEAR(rgb.g, c.rgb.g, 1e-3);
        EXPECT_NEAR(rgb.b, c.rgb.b, 1e-3);
        // The HSL input is made of three numbers without alpha, so the result is opaque in each
        // case.
        EXPECT_EQ(rgb.a, 255.0f);
    }
}

TEST(EasingTest, NormaliseHSLFoldsEachComponentIntoItsRange)
{
    struct Case
    {
        float in;
        double hue;  // folded by 360
        double rest; // the same number folded by 100
    };
    // The sign is dropped before folding: -30 becomes 30, not 330. The upper limit itself stays,
    // so 360 remains 360 as a hue but becomes 60 when folded by 100.
    const Case cases[] = {
        {370, 10, 70}, {-30, 30, 30}, {-370, 10, 70}, {45, 45, 45}, {360, 360, 60}, {100, 100, 100}, {0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.in);
        // One number goes in three times, so a single call tests both ranges: 370 gives hue 10 and
        // 70 for the others.
        const ColourHSL folded = NormaliseHSL(c.in, c.in, c.in);
        EXPECT_NEAR(folded.h, c.hue, 1e-4);
        EXPECT_NEAR(folded.s, c.rest, 1e-4);
        EXPECT_NEAR(folded.l, c.rest, 1e-4);
    }
    // -0.5 wraps to 0.5, on the falling edge of the channel.
    EXPECT_NEAR(HueToChannel(0.25, 0.75, -0.5), 0.75, 1e-12);
}

} // namespace
