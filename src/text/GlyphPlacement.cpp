/*
 * Decides where a glyph stands for a given pen position and where the pen goes next, in horizontal
 * and vertical text. The orientation table and the upright set tell whether a character is turned
 * in a column, and both GetGlyphAdvance and PlaceGlyph ask that same question, so spacing and
 * drawing agree. GetNextGlyphPosition works from the base positions in the face buffers and not
 * from the transforms, so alignment does not disturb it. A second table exchanges punctuation for
 * its vertical forms and back.
 */
#include "text/GlyphPlacement.h"

#include "components/Transform.h"
#include "text/Glyph.h"
#include "text/NFace.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <unordered_map>

namespace krw {

namespace {

using VO = VerticalOrientation;

// Rows must stay in ascending order without overlap, because the lookup is a binary search.
// Characters in the gaps count as VO::R. The array size has to follow the number of rows: a larger
// one would leave zeroed rows at the end and break the order.
constexpr std::array<VerticalOrientationRange, 154> kOrientationRanges{{
    {0x00A7, 0x00A7, VO::U}, {0x00A9, 0x00A9, VO::U}, {0x00AE, 0x00AE, VO::U}, {0x00B1, 0x00B1, VO::U},
    {0x00BC, 0x00BE, VO::U}, {0x00D7, 0x00D7, VO::U}, {0x00F7, 0x00F7, VO::U}, {0x02EA, 0x02EB, VO::U},
    {0x1100, 0x11FF, VO::U}, {0x1401, 0x167F, VO::U}, {0x18B0, 0x18FF, VO::U}, {0x2016, 0x2016, VO::U},
    {0x2020, 0x2021, VO::U}, {0x2030, 0x2031, VO::U}, {0x203B, 0x203C, VO::U}, {0x2042, 0x2042, VO::U},
    {0x2047, 0x2049, VO::U}, {0x2051, 0x2051, VO::U}, {0x2065, 0x2065, VO::U}, {0x20DD, 0x20E0, VO::U},
    {0x20E2, 0x20E4, VO::U}, {0x2100, 0x2101, VO::U}, {0x2103, 0x2109, VO::U}, {0x210F, 0x210F, VO::U},
    {0x2113, 0x2114, VO::U}, {0x2116, 0x2117, VO::U}, {0x211E, 0x2123, VO::U}, {0x2125, 0x2125, VO::U},
    {0x2127, 0x2127, VO::U}, {0x2129, 0x2129, VO::U}, {0x212E, 0x212E, VO::U}, {0x2135, 0x213F, VO::U},
    {0x2145, 0x214A, VO::U}, {0x214C, 0x214D, VO::U}, {0x214F, 0x2189, VO::U}, {0x218C, 0x218F, VO::U},
    {0x221E, 0x221E, VO::U}, {0x2234, 0x2235, VO::U}, {0x2300, 0x2307, VO::U}, {0x230C, 0x231F, VO::U},
    {0x2324, 0x2328, VO::U}, {0x2329, 0x232A, VO::Tr}, {0x232B, 0x232B, VO::U}, {0x237D, 0x239A, VO::U},
    {0x23BE, 0x23CD, VO::U}, {0x23CF, 0x23CF, VO::U}, {0x23D1, 0x23DB, VO::U}, {0x23E2, 0x2422, VO::U},
    {0x2424, 0x24FF, VO::U}, {0x25A0, 0x2619, VO::U}, {0x2620, 0x2767, VO::U}, {0x2776, 0x2793, VO::U},
    {0x2B12, 0x2B2F, VO::U}, {0x2B50, 0x2B59, VO::U}, {0x2BB8, 0x2BEB, VO::U}, {0x2BF0, 0x2BFF, VO::U},
    {0x2E80, 0x3000, VO::U}, {0x3001, 0x3002, VO::Tu}, {0x3003, 0x3007, VO::U}, {0x3008, 0x3011, VO::Tr},
    {0x3012, 0x3013, VO::U}, {0x3014, 0x301F, VO::Tr}, {0x3020, 0x302F, VO::U}, {0x3030, 0x3030, VO::Tr},
    {0x3031, 0x3040, VO::U}, {0x3041, 0x3041, VO::Tu}, {0x3042, 0x3042, VO::U}, {0x3043, 0x3043, VO::Tu},
    {0x3044, 0x3044, VO::U}, {0x3045, 0x3045, VO::Tu}, {0x3046, 0x3046, VO::U}, {0x3047, 0x3047, VO::Tu},
    {0x3048, 0x3048, VO::U}, {0x3049, 0x3049, VO::Tu}, {0x304A, 0x3062, VO::U}, {0x3063, 0x3063, VO::Tu},
    {0x3064, 0x3082, VO::U}, {0x3083, 0x3083, VO::Tu}, {0x3084, 0x3084, VO::U}, {0x3085, 0x3085, VO::Tu},
    {0x3086, 0x3086, VO::U}, {0x3087, 0x3087, VO::Tu}, {0x3088, 0x308D, VO::U}, {0x308E, 0x308E, VO::Tu},
    {0x308F, 0x3094, VO::U}, {0x3095, 0x3096, VO::Tu}, {0x3097, 0x309A, VO::U}, {0x309B, 0x309C, VO::Tu},
    {0x309D, 0x309F, VO::U}, {0x30A0, 0x30A0, VO::Tr}, {0x30A1, 0x30A1, VO::Tu}, {0x30A2, 0x30A2, VO::U},
    {0x30A3, 0x30A3, VO::Tu}, {0x30A4, 0x30A4, VO::U}, {0x30A5, 0x30A5, VO::Tu}, {0x30A6, 0x30A6, VO::U},
    {0x30A7, 0x30A7, VO::Tu}, {0x30A8, 0x30A8, VO::U}, {0x30A9, 0x30A9, VO::Tu}, {0x30AA, 0x30C2, VO::U},
    {0x30C3, 0x30C3, VO::Tu}, {0x30C4, 0x30E2, VO::U}, {0x30E3, 0x30E3, VO::Tu}, {0x30E4, 0x30E4, VO::U},
    {0x30E5, 0x30E5, VO::Tu}, {0x30E6, 0x30E6, VO::U}, {0x30E7, 0x30E7, VO::Tu}, {0x30E8, 0x30ED, VO::U},
    {0x30EE, 0x30EE, VO::Tu}, {0x30EF, 0x30F4, VO::U}, {0x30F5, 0x30F6, VO::Tu}, {0x30F7, 0x30FB, VO::U},
    {0x30FC, 0x30FC, VO::Tr}, {0x30FD, 0x3126, VO::U}, {0x3127, 0x3127, VO::Tu}, {0x3128, 0x31EF, VO::U},
    {0x31F0, 0x31FF, VO::Tu}, {0x3200, 0x32FF, VO::U}, {0x3300, 0x3357, VO::Tu}, {0x3358, 0x337A, VO::U},
    {0x337B, 0x337F, VO::Tu}, {0x3380, 0xA4CF, VO::U}, {0xA960, 0xA97F, VO::U}, {0xAC00, 0xD7FF, VO::U},
    {0xE000, 0xFAFF, VO::U}, {0xFE10, 0xFE1F, VO::U}, {0xFE30, 0xFE48, VO::U}, {0xFE50, 0xFE52, VO::Tu},
    {0xFE53, 0xFE57, VO::U}, {0xFE59, 0xFE5E, VO::Tr}, {0xFE5F, 0xFE62, VO::U}, {0xFE67, 0xFE6F, VO::U},
    {0xFF01, 0xFF01, VO::Tu}, {0xFF02, 0xFF07, VO::U}, {0xFF08, 0xFF09, VO::Tr}, {0xFF0A, 0xFF0B, VO::U},
    {0xFF0C, 0xFF0C, VO::Tu}, {0xFF0E, 0xFF0E, VO::Tu}, {0xFF0F, 0xFF19, VO::U}, {0xFF1A, 0xFF1B, VO::Tr},
    {0xFF1F, 0xFF1F, VO::Tu}, {0xFF20, 0xFF3A, VO::U}, {0xFF3B, 0xFF3B, VO::Tr}, {0xFF3C, 0xFF3C, VO::U},
    {0xFF3D, 0xFF3D, VO::Tr}, {0xFF3E, 0xFF3E, VO::U}, {0xFF3F, 0xFF3F, VO::Tr}, {0xFF40, 0xFF5A, VO::U},
    {0xFF5B, 0xFF60, VO::Tr}, {0xFFE0, 0xFFE2, VO::U}, {0xFFE3, 0xFFE3, VO::Tr}, {0xFFE4, 0xFFE7, VO::U},
    {0xFFF0, 0xFFF8, VO::U}, {0xFFFC, 0xFFFD, VO::U},
}};

// Upright in vertical text although the table turns them.
constexpr std::u32string_view kUprightSet = U"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";

// Pairs of a character and its vertical form. Each value occurs once on its side, which lets the
// reverse map undo every pair.
constexpr std::array<std::pair<char32_t, char32_t>, 30> kVerticalForms{{
    {0x3002, 0xFE12}, {0x3001, 0xFE11}, {0x002C, 0xFE10}, {0x003A, 0xFE13}, {0x003B, 0xFE14}, {0x0021, 0xFE15},
    {0x003F, 0xFE16}, {0x3016, 0xFE17}, {0x3017, 0xFE18}, {0x2014, 0xFE31}, {0x2013, 0xFE32}, {0x005F, 0xFE33},
    {0x0028, 0xFE35}, {0x0029, 0xFE36}, {0x007B, 0xFE37}, {0x007D, 0xFE38}, {0x3014, 0xFE39}, {0x3015, 0xFE3A},
    {0x3010, 0xFE3B}, {0x3011, 0xFE3C}, {0x300A, 0xFE3D}, {0x300B, 0xFE3E}, {0x3008, 0xFE3F}, {0x3009, 0xFE40},
    {0x300C, 0xFE41}, {0x300D, 0xFE42}, {0x300E, 0xFE43}, {0x300F, 0xFE44}, {0x005B, 0xFE47}, {0x005D, 0xFE48},
}};

// Built on the first call and shared afterwards; C++ makes the initialisation of a local static
// happen once even with several threads.
const std::unordered_map<char32_t, char32_t>& VerticalFormMap()
{
    static const std::unordered_map<char32_t, char32_t> s_map(kVerticalForms.begin(), kVerticalForms.end());
    return s_map;
}

const std::unordered_map<char32_t, char32_t>& ReverseVerticalFormMap()
{
    // Derived from the forward map, so a new pair needs adding in one place only.
    static const std::unordered_map<char32_t, char32_t> s_map = [] {
        std::unordered_map<char32_t, char32_t> map;
        for (const auto& [c, form] : VerticalFormMap())
            map.emplace(form, c);
        return map;
    }();
    return s_map;
}

} // namespace

std::span<const VerticalOrientationRange> GetVerticalOrientationTable() { return kOrientationRanges; }

VerticalOrientation GetVerticalOrientation(char32_t c)
{
    // The table ends below 0x10000; characters above it are decided by these four blocks.
    if (c > 0xFFFF)
    {
        const bool upright = (c >= 0x1F300 && c <= 0x1F64F) || (c >= 0x1F680 && c <= 0x1F6FF) ||
                             (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
        return upright ? VO::U : VO::R;
    }
    // Finds the first row that starts after c, so the row before it is the only one that can hold
    // c. For 0x3005 that is 0x3003 to 0x3007, which gives U.
    const auto it = std::upper_bound(kOrientationRanges.begin(), kOrientationRanges.end(), c,
                                     [](char32_t value, const VerticalOrientationRange& r) { return value < r.first; });
    // c lies before the first row, as 0x0041 does.
    if (it == kOrientationRanges.begin())
        return VO::R;
    const VerticalOrientationRange& range = *(it - 1);
    // c may lie in the gap behind the row: 0x00A8 follows the row that ends at 0x00A7 and gives R.
    return c <= range.last ? range.orientation : VO::R;
}

bool IsRotatedInVerticalText(char32_t c)
{
    // Must come before the table, which has no rows for these characters and would report them as
    // turned.
    if (kUprightSet.find(c) != std::u32string_view::npos)
        return false;
    const VerticalOrientation o = GetVerticalOrientation(c);
    // Tr counts as turned and Tu as upright.
    return o == VO::R || o == VO::Tr;
}

float GetGlyphAdvance(bool vertical, char32_t c, const Glyph& glyph)
{
    // A turned glyph lies on its side, so its horizontal advance is what runs down the column.
    if (!vertical || IsRotatedInVerticalText(c))
        return glyph.advance;
    return glyph.vertAdvance;
}

// Sets the transform from the pen and the glyph's metrics alone, not from the old position, so
// repeating a call gives the same place. Positions are floored to whole pixels.
void PlaceGlyph(CTransform& transform, bool vertical, const CoreMath::Vector2<float>& pen, char32_t c,
                const Glyph& glyph)
{
    // The size is that of the texture, border included.
    transform.SetBoundsCentered(float(glyph.textureRect.w), float(glyph.textureRect.h));
    if (!vertical)
    {
        transform.SetPositionXY(std::floor(pen.x + glyph.bounds.x), std::floor(pen.y + glyph.bounds.y));
        return;
    }
    if (IsRotatedInVerticalText(c))
    {
        transform.SetRotation({0.f, 0.f, 90.f});
        // The glyph's horizontal extent now runs downwards, so its left bearing and half its width
        // go to y: pen 100, bounds.x 2 and width 10 give 107.
        transform.SetPositionXY(std::floor(pen.x + glyph.vertBounds.x),
                                std::floor(pen.y + glyph.bounds.x + glyph.bounds.w * 0.5f));
        return;
    }
    float top = glyph.vertBounds.y;
    // How far the bitmap, without its border, reaches past the vertical advance. With height 34,
    // border 1, top 3 and advance 32 it is 34 - 2 + 3 - 32 = 3.
    const float overflow = glyph.vertBounds.h - 2.f * float(glyph.border) + top - glyph.vertAdvance;
    // Moves the glyph up by the excess only if it does not rise above the pen: top 3 with excess 3
    // becomes 0, while top 2 with excess 4 stays 2.
    if (overflow > 0.f && top - overflow >= 0.f)
        top -= overflow;
    // Clears the quarter turn that the transform may still have from a turned character.
    transform.SetRotation({0.f, 0.f, 0.f});
    transform.SetPositionXY(std::floor(pen.x + glyph.vertBounds.x), std::floor(pen.y + top));
}

// Characters without a vertical form come back unchanged. The forms lie in rows marked U, so a
// converted bracket or dash is not turned as well.
char32_t ToVerticalForm(char32_t c)
{
    const auto& map = VerticalFormMap();
    const auto it = map.find(c);
    return it != map.end() ? it->second : c;
}

char32_t FromVerticalForm(char32_t c)
{
    const auto& map = ReverseVerticalFormMap();
    const auto it = map.find(c);
    return it != map.end() ? it->second : c;
}

// Gives the pen for the next glyph, and the glyph before it when the last line has one.
NextGlyphPosition GetNextGlyphPosition(const GlyphLines& lines, float width, float lineSize, bool vertical)
{
    // Horizontal text starts one line size down, as the pen sits on the baseline; vertical text
    // starts one column in from the right edge.
    const CoreMath::Vector2<float> start = vertical ? CoreMath::Vector2<float>{width - lineSize, 0.f}
                                                    : CoreMath::Vector2<float>{0.f, lineSize};
    if (lines.empty())
        return {nullptr, start};
    if (!lines.back().empty())
    {
        const std::shared_ptr<NFace>& last = lines.back().back();
        const CFaceBuffer& buffer = last->GetFaceBuffer();
        const float advance = GetGlyphAdvance(vertical, buffer.getChar(), *buffer.getGlyph());
        const CoreMath::Vector2<float>& base = buffer.getBasePos();
        // Columns run from right to left: width 800, line size 40 and three lines give x 680.
        if (vertical)
            return {last, {width - lineSize * float(lines.size()), base.y + advance}};
        return {last, {base.x + advance, base.y}};
    }
    // A single empty line is still the first line.
    if (lines.size() < 2)
        return {nullptr, start};
    // Empty lines at the end hold no position, so they are counted back to the last line with
    // glyphs. With its baseline at 40, two empty lines and line size 40, the pen is at y 120.
    size_t emptyLines = 0;
    auto line = lines.rbegin();
    for (; line != lines.rend() && line->empty(); ++line)
        ++emptyLines;
    // Every line is empty, so no base position exists to count from and the pen returns to the
    // start.
    if (line == lines.rend())
        return {nullptr, start};
    const CoreMath::Vector2<float>& first = line->front()->GetFaceBuffer().getBasePos();
    if (vertical)
        return {nullptr, {first.x - float(emptyLines) * lineSize, 0.f}};
    return {nullptr, {0.f, first.y + float(emptyLines) * lineSize}};
}

} // namespace krw
