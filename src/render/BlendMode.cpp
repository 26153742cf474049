/*
 * Checks raw numbers against the OpenGL ES blend enums and turns preset names into blend modes.
 * The two validity checks work on one value at a time, so a full mode needs four factor checks and
 * two equation checks.
 */
#include "render/BlendMode.h"

namespace krw {

bool BlendMode::IsValidFactor(int32_t value)
{
    switch (value)
    {
    case 0x0000: // ZERO
    case 0x0001: // ONE
    case 0x0300: // SRC_COLOR
    case 0x0301: // ONE_MINUS_SRC_COLOR
    case 0x0302: // SRC_ALPHA
    case 0x0303: // ONE_MINUS_SRC_ALPHA
    case 0x0304: // DST_ALPHA
    case 0x0305: // ONE_MINUS_DST_ALPHA
    case 0x0306: // DST_COLOR
    case 0x0307: // ONE_MINUS_DST_COLOR
    case 0x0308: // SRC_ALPHA_SATURATE
    case 0x8001: // CONSTANT_COLOR
    case 0x8002: // ONE_MINUS_CONSTANT_COLOR
    case 0x8003: // CONSTANT_ALPHA
    case 0x8004: // ONE_MINUS_CONSTANT_ALPHA
        return true;
    default:
        return false;
    }
}

bool BlendMode::IsValidEquation(int32_t value)
{
    switch (value)
    {
    case 0x8006: // FUNC_ADD
    case 0x8007: // MIN
    case 0x8008: // MAX
    // The accepted equations are not one unbroken range: 0x8009 lies between MAX and this value
    // and is refused, so a simple range comparison would accept too much.
    case 0x800A: // FUNC_SUBTRACT
    case 0x800B: // FUNC_REVERSE_SUBTRACT
        return true;
    default:
        return false;
    }
}

namespace BlendModes {

std::optional<BlendMode> FromName(std::wstring_view name)
{
    if (name == L"BlendAlpha")
        return BlendAlpha;
    if (name == L"BlendAdd")
        return BlendAdd;
    if (name == L"BlendMultiply")
        return BlendMultiply;
    if (name == L"BlendNone")
        return BlendNone;
    if (name == L"BlendScreen")
        return BlendScreen;
    // The comparisons are exact, so L"blendadd" or an empty name ends here with no preset.
    return std::nullopt;
}

} // namespace BlendModes

} // namespace krw
