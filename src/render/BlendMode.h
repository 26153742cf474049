#pragma once
// BlendMode: how a drawn object's colours are combined with what the target holds: the
// six OpenGL ES blend parameters (GL enum values held as int32), for the colour channels
// and the alpha channel apart. The default is "BlendAlpha".

#include <cstdint>

namespace krw {

struct BlendMode
{
    // GL enum values, so no GL header is needed to name them.
    static constexpr int32_t kZero = 0;
    static constexpr int32_t kOne = 1;
    static constexpr int32_t kSrcAlpha = 0x0302;
    static constexpr int32_t kOneMinusSrcAlpha = 0x0303;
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

    // Whether glBlendFuncSeparate of OpenGL ES 3.0 takes the value as a factor.
    static bool IsValidFactor(int32_t value);
    // Whether glBlendEquationSeparate of OpenGL ES 3.0 takes the value as an equation.
    static bool IsValidEquation(int32_t value);
};

} // namespace krw
