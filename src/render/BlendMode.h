#pragma once
// BlendMode: how a drawn object's colours are combined with what the target holds: the
// six OpenGL ES blend parameters (GL enum values held as int32), for the colour channels
// and the alpha channel apart. The default is "BlendAlpha"; the presets scripts name are
// in BlendModes. A mode becomes the GL state only through CRenderMgr::ApplyBlendMode.

#include <cstdint>
#include <optional>
#include <string_view>

namespace krw {

struct BlendMode
{
    // GL enum values, so no GL header is needed to name them.
    static constexpr int32_t kZero = 0;
    static constexpr int32_t kOne = 1;
    static constexpr int32_t kSrcAlpha = 0x0302;
    static constexpr int32_t kOneMinusSrcAlpha = 0x0303;
    static constexpr int32_t kDstColor = 0x0306;
    static constexpr int32_t kFuncAdd = 0x8006;

    int32_t rgbSrcFactor = kSrcAlpha;
    int32_t rgbDstFactor = kOneMinusSrcAlpha;
    int32_t rgbEquation = kFuncAdd;
    int32_t alphaSrcFactor = kOne;
    int32_t alphaDstFactor = kOneMinusSrcAlpha;
    int32_t alphaEquation = kFuncAdd;

    constexpr BlendMode() = default;
    constexpr BlendMode(int32_t rgbSrc, int32_t rgbDst, int32_t rgbEq, int32_t alphaSrc, int32_t alphaDst,
                        int32_t alphaEq)
        : rgbSrcFactor(rgbSrc), rgbDstFactor(rgbDst), rgbEquation(rgbEq), alphaSrcFactor(alphaSrc),
          alphaDstFactor(alphaDst), alphaEquation(alphaEq)
    {
    }
    // The same three values for the colour and the alpha channel.
    constexpr BlendMode(int32_t src, int32_t dst, int32_t equation)
        : BlendMode(src, dst, equation, src, dst, equation)
    {
    }

    friend constexpr bool operator==(const BlendMode&, const BlendMode&) = default;

    // Whether a draw in this mode leaves a destination alpha of one at one, whatever the
    // source: the alpha equation adds the destination whole (d + s * f clamps to one), or the
    // source whole to the destination times one minus the source alpha (s + (1 - s)).
    constexpr bool KeepsOpaqueDestination() const
    {
        return alphaEquation == kFuncAdd &&
               (alphaDstFactor == kOne || (alphaSrcFactor == kOne && alphaDstFactor == kOneMinusSrcAlpha));
    }

    // Whether glBlendFuncSeparate of OpenGL ES 3.0 takes the value as a factor.
    static bool IsValidFactor(int32_t value);
    // Whether glBlendEquationSeparate of OpenGL ES 3.0 takes the value as an equation.
    static bool IsValidEquation(int32_t value);
};

namespace BlendModes {

inline constexpr BlendMode BlendAlpha{};
inline constexpr BlendMode BlendAdd{BlendMode::kSrcAlpha, BlendMode::kOne, BlendMode::kFuncAdd,
                                    BlendMode::kOne,      BlendMode::kOne, BlendMode::kFuncAdd};
inline constexpr BlendMode BlendMultiply{BlendMode::kDstColor, BlendMode::kZero, BlendMode::kFuncAdd};
// Blending stays on; with these factors the source replaces the destination.
inline constexpr BlendMode BlendNone{BlendMode::kOne, BlendMode::kZero, BlendMode::kFuncAdd};
inline constexpr BlendMode BlendScreen{BlendMode::kSrcAlpha,      BlendMode::kOne,
                                       BlendMode::kFuncAdd,       BlendMode::kSrcAlpha,
                                       BlendMode::kOneMinusSrcAlpha, BlendMode::kFuncAdd};

// The preset of that name ("BlendAlpha", "BlendAdd", "BlendMultiply", "BlendNone",
// "BlendScreen", compared exactly); none for any other text.
std::optional<BlendMode> FromName(std::wstring_view name);

} // namespace BlendModes

} // namespace krw
