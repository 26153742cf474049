// Character placement: the vertical orientation table, which characters turn in vertical
// text, the vertical presentation forms, the placement of a glyph from the pen, and the
// pen after a textbox's glyph lines.

#include "text/GlyphPlacement.h"

#include "components/Transform.h"
#include "resources/NStream.h"
#include "support/FailedCheckRecorder.h"
#include "support/LogCapture.h"
#include "text/Font.h"
#include "text/FontFiles.h"
#include "text/Glyph.h"
#include "text/NFace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace {

using namespace krw;
using VO = VerticalOrientation;

// The ranges as the Unicode data gives them, one list per value.
const std::vector<std::pair<char32_t, char32_t>> kUpright{
{0x00A7, 0x00A7}, {0x00A9, 0x00A9}, {0x00AE, 0x00AE}, {0x00B1, 0x00B1}, {0x00BC, 0x00BE}, {0x00D7, 0x00D7}, {0x00F7, 0x00F7}, {0x02EA, 0x02EB}, {0x1100, 0x11FF}, {0x1401, 0x167F}, {0x18B0, 0x18FF}, {0x2016, 0x2016}, {0x2020, 0x2021}, {0x2030, 0x2031}, {0x203B, 0x203C}, {0x2042, 0x2042}, {0x2047, 0x2049}, {0x2051, 0x2051}, {0x2065, 0x2065}, {0x20DD, 0x20E0}, {0x20E2, 0x20E4}, {0x2100, 0x2101}, {0x2103, 0x2109}, {0x210F, 0x210F}, {0x2113, 0x2114}, {0x2116, 0x2117}, {0x211E, 0x2123}, {0x2125, 0x2125}, {0x2127, 0x2127}, {0x2129, 0x2129}, {0x212E, 0x212E}, {0x2135, 0x213F}, {0x2145, 0x214A}, {0x214C, 0x214D}, {0x214F, 0x2189}, {0x218C, 0x218F}, {0x221E, 0x221E}, {0x2234, 0x2235}, {0x2300, 0x2307}, {0x230C, 0x231F}, {0x2324, 0x2328}, {0x232B, 0x232B}, {0x237D, 0x239A}, {0x23BE, 0x23CD}, {0x23CF, 0x23CF}, {0x23D1, 0x23DB}, {0x23E2, 0x2422}, {0x2424, 0x24FF}, {0x25A0, 0x2619}, {0x2620, 0x2767}, {0x2776, 0x2793}, {0x2B12, 0x2B2F}, {0x2B50, 0x2B59}, {0x2BB8, 0x2BEB}, {0x2BF0, 0x2BFF}, {0x2E80, 0x3000}, {0x3003, 0x3007}, {0x3012, 0x3013}, {0x3020, 0x302F}, {0x3031, 0x3040}, {0x3042, 0x3042}, {0x3044, 0x3044}, {0x3046, 0x3046}, {0x3048, 0x3048}, {0x304A, 0x3062}, {0x3064, 0x3082}, {0x3084, 0x3084}, {0x3086, 0x3086}, {0x3088, 0x308D}, {0x308F, 0x3094}, {0x3097, 0x309A}, {0x309D, 0x309F}, {0x30A2, 0x30A2}, {0x30A4, 0x30A4}, {0x30A6, 0x30A6}, {0x30A8, 0x30A8}, {0x30AA, 0x30C2}, {0x30C4, 0x30E2}, {0x30E4, 0x30E4}, {0x30E6, 0x30E6}, {0x30E8, 0x30ED}, {0x30EF, 0x30F4}, {0x30F7, 0x30FB}, {0x30FD, 0x3126}, {0x3128, 0x31EF}, {0x3200, 0x32FF}, {0x3358, 0x337A}, {0x3380, 0xA4CF}, {0xA960, 0xA97F}, {0xAC00, 0xD7FF}, {0xE000, 0xFAFF}, {0xFE10, 0xFE1F}, {0xFE30, 0xFE48}, {0xFE53, 0xFE57}, {0xFE5F, 0xFE62}, {0xFE67, 0xFE6F}, {0xFF02, 0xFF07}, {0xFF0A, 0xFF0B}, {0xFF0F, 0xFF19}, {0xFF20, 0xFF3A}, {0xFF3C, 0xFF3C}, {0xFF3E, 0xFF3E}, {0xFF40, 0xFF5A}, {0xFFE0, 0xFFE2}, {0xFFE4, 0xFFE7}, {0xFFF0, 0xFFF8}, {0xFFFC, 0xFFFD}
};
// Both ends of a pair are inclusive, and a single character is written with the same value twice.
// U+3041 stands alone because U+3042 next to it belongs to kUpright, so widening a pair here would
// claim characters that another list holds.
const std::vector<std::pair<char32_t, char32_t>> kTransformedUpright{
{0x3001, 0x3002}, {0x3041, 0x3041}, {0x3043, 0x3043}, {0x3045, 0x3045}, {0x3047, 0x3047}, {0x3049, 0x3049}, {0x3063, 0x3063}, {0x3083, 0x3083}, {0x3085, 0x3085}, {0x3087, 0x3087}, {0x308E, 0x308E}, {0x3095, 0x3096}, {0x309B, 0x309C}, {0x30A1, 0x30A1}, {0x30A3, 0x30A3}, {0x30A5, 0x30A5}, {0x30A7, 0x30A7}, {0x30A9, 0x30A9}, {0x30C3, 0x30C3}, {0x30E3, 0x30E3}, {0x30E5, 0x30E5}, {0x30E7, 0x30E7}, {0x30EE, 0x30EE}, {0x30F5, 0x30F6}, {0x3127, 0x3127}, {0x31F0, 0x31FF}, {0x3300, 0x3357}, {0x337B, 0x337F}, {0xFE50, 0xFE52}, {0xFF01, 0xFF01}, {0xFF0C, 0xFF0C}, {0xFF0E, 0xFF0E}, {0xFF1F, 0xFF1F}
};
// These also stop where another list takes over: U+3012 and U+3013, between the pairs
// 0x3008-0x3011 and 0x3014-0x301F, are in kUpright. A character in none of the three lists is
// expected to be R.
const std::vector<std::pair<char32_t, char32_t>> kTransformedRotated{
{0x2329, 0x232A}, {0x3008, 0x3011}, {0x3014, 0x301F}, {0x3030, 0x3030}, {0x30A0, 0x30A0}, {0x30FC, 0x30FC}, {0xFE59, 0xFE5E}, {0xFF08, 0xFF09}, {0xFF1A, 0xFF1B}, {0xFF3B, 0xFF3B}, {0xFF3D, 0xFF3D}, {0xFF3F, 0xFF3F}, {0xFF5B, 0xFF60}, {0xFFE3, 0xFFE3}
};

// Orientation and turning are checked side by side because the first does not settle the second:
// 'A' and '-' are both R, yet only '-' turns.
TEST(GlyphPlacementTest, OrientationOfCharacters)
{
    struct Case
    {
        char32_t c;
        VO orientation;
        bool rotated;
    };
    // The rows sit on edges where the answer flips: U+1F6FF is U and U+1F700 is R, U+3FFFD is U
    // and U+3FFFE is R. The three lists end at U+FFFD, so the values above U+FFFF cannot come from
    // them. Letters, digits and the space stay unturned although they are R, and the surrogate
    // values 0xD800 and 0xDFFF count as R and turn.
    const Case cases[] = {
        {U'A', VO::R, false},     {U'z', VO::R, false},     {U'7', VO::R, false},    {U' ', VO::R, false},
        {U'-', VO::R, true},      {0x2026, VO::R, true},    {0x3002, VO::Tu, false}, {0x3041, VO::Tu, false},
        {0x30FC, VO::Tr, true},   {0xFF08, VO::Tr, true},   {0xD800, VO::R, true},   {0xDFFF, VO::R, true},
        {0x20B9F, VO::U, false},  {0x10400, VO::R, true},   {0x1F600, VO::U, false}, {0x1F6FF, VO::U, false},
        {0x1F700, VO::R, true},   {0x3FFFD, VO::U, false},  {0x3FFFE, VO::R, true},  {0x65E5, VO::U, false},
        {0x0000, VO::R, true},    {0xFFFF, VO::R, true},    {0xFFFD, VO::U, false},
    };
    for (const Case& c : cases)
    {
        // The cast is needed to print the code point as a hexadecimal number, since C++20 deletes
        // the stream operator for char32_t on a narrow stream.
        EXPECT_EQ(GetVerticalOrientation(c.c), c.orientation) << std::hex << uint32_t(c.c);
        EXPECT_EQ(IsRotatedInVerticalText(c.c), c.rotated) << std::hex << uint32_t(c.c);
    }
}

// The table is compared with the lists in both directions. The sizes add up, 107 + 33 + 14 = 154,
// and the count for each orientation must match its list, so an extra, missing, split or merged
// range fails even when the lookups still give the right value.
TEST(GlyphPlacementTest, TheOrientationTableHoldsEveryRange)
{
    const std::pair<VO, const std::vector<std::pair<char32_t, char32_t>>*> lists[] = {
        {VO::U, &kUpright}, {VO::Tu, &kTransformedUpright}, {VO::Tr, &kTransformedRotated}};
    EXPECT_EQ(kUpright.size(), 107u);
    EXPECT_EQ(kTransformedUpright.size(), 33u);
    EXPECT_EQ(kTransformedRotated.size(), 14u);
    const auto table = GetVerticalOrientationTable();
    EXPECT_EQ(table.size(), 154u);
    for (const auto& [orientation, ranges] : lists)
    {
        // The init capture gives the lambda a plain variable, because capturing a structured
        // binding directly is not accepted by every compiler. The cast to ptrdiff_t below keeps
        // the comparison signed on both sides, as count_if returns a signed count.
        EXPECT_EQ(std::count_if(table.begin(), table.end(),
                                [o = orientation](const VerticalOrientationRange& r) { return r.orientation == o; }),
                  ptrdiff_t(ranges->size()));
        // Both ends are looked up, then the characters just outside them. The test for first > 0
        // keeps first - 1 from wrapping round to the largest char32_t value.
        for (const auto& [first, last] : *ranges)
        {
            EXPECT_EQ(GetVerticalOrientation(first), orientation) << std::hex << uint32_t(first);
            EXPECT_EQ(GetVerticalOrientation(last), orientation) << std::hex << uint32_t(last);
            // Just outside a range the value changes or is R.
            if (first > 0 && GetVerticalOrientation(first - 1) == orientation)
                ADD_FAILURE() << "range starting at " << std::hex << uint32_t(first) << " begins earlier";
            // Two neighbouring ranges of one list must therefore have a gap between them. After
            // 0x25A0-0x2619 comes 0x2620, and U+261A in the gap must not be U. The highest end is
            // U+FFFD, so last + 1 stays a small, valid number.
            if (GetVerticalOrientation(last + 1) == orientation)
                ADD_FAILURE() << "range ending at " << std::hex << uint32_t(last) << " ends later";
        }
    }
}

// The two conversions must undo each other for every pair and leave a character alone when it is
// already on the side asked for.
TEST(GlyphPlacementTest, VerticalForms)
{
    // Each pair is the ordinary character, then its vertical form. The forms are not one unbroken
    // run: U+FE34, U+FE45 and U+FE46 have no pair here, so an offset from the first form could not
    // replace the mapping.
    const std::array<std::pair<char32_t, char32_t>, 30> pairs{{
        {0x3002, 0xFE12}, {0x3001, 0xFE11}, {0x002C, 0xFE10}, {0x003A, 0xFE13}, {0x003B, 0xFE14}, {0x0021, 0xFE15},
        {0x003F, 0xFE16}, {0x3016, 0xFE17}, {0x3017, 0xFE18}, {0x2014, 0xFE31}, {0x2013, 0xFE32}, {0x005F, 0xFE33},
        {0x0028, 0xFE35}, {0x0029, 0xFE36}, {0x007B, 0xFE37}, {0x007D, 0xFE38}, {0x3014, 0xFE39}, {0x3015, 0xFE3A},
        {0x3010, 0xFE3B}, {0x3011, 0xFE3C}, {0x300A, 0xFE3D}, {0x300B, 0xFE3E}, {0x3008, 0xFE3F}, {0x3009, 0xFE40},
        {0x300C, 0xFE41}, {0x300D, 0xFE42}, {0x300E, 0xFE43}, {0x300F, 0xFE44}, {0x005B, 0xFE47}, {0x005D, 0xFE48},
    }};
    for (const auto& [c, form] : pairs)
    {
        // With the first pair, U+3002 becomes U+FE12 and comes back as U+3002. Converting U+FE12
        // to a vertical form again leaves it as it is, so callers need not know whether a
        // character was converted before.
        EXPECT_EQ(ToVerticalForm(c), form) << std::hex << uint32_t(c);
        EXPECT_EQ(FromVerticalForm(form), c) << std::hex << uint32_t(form);
        EXPECT_EQ(ToVerticalForm(form), form);
        EXPECT_EQ(FromVerticalForm(c), c);
    }
    // Characters without a form come back unchanged. The fullwidth parenthesis U+FF08 is one of
    // them although U+0028 has a form, and U+20B9F would show a value cut to 16 bits.
    for (char32_t c : {char32_t(0xFF08), char32_t(U'A'), char32_t(0x20B9F)})
    {
        EXPECT_EQ(ToVerticalForm(c), c);
        EXPECT_EQ(FromVerticalForm(c), c);
    }
}

// Builds a glyph from bare numbers, so the placement cases need no font and their results can be
// worked out by hand.
Glyph MakeGlyph(CoreMath::Rect<float> bounds, CoreMath::Rect<float> vertBounds, float advance, float vertAdvance)
{
    Glyph glyph;
    glyph.border = 1;
    // The size is cut to whole pixels here. The cases pass whole widths and heights, so nothing is
    // lost and the transform's bounds can be compared exactly.
    glyph.textureRect = {1, 1, int(bounds.w), int(bounds.h)};
    glyph.bounds = bounds;
    glyph.vertBounds = vertBounds;
    glyph.advance = advance;
    glyph.vertAdvance = vertAdvance;
    return glyph;
}

// Each case gives the pen and the glyph's measurements, then the position and turn that must
// result. The horizontal and vertical bounds differ in every case, so using the wrong set shows up
// in the position.
TEST(GlyphPlacementTest, PlaceGlyphTable)
{
    struct Case
    {
        const char* name;
        bool vertical;
        CoreMath::Vector2<float> pen;
        char32_t c;
        Glyph glyph;
        CoreMath::Vector2<float> position;
        float rotationZ;
    };
    // Vertical height 24 - 2 border + top 4 - advance 20 = overflow 6, pulled back to 4 - 6
    // would be negative: kept. Top 10 with height 15: overflow 15 - 2 + 10 - 20 = 3.
    std::vector<Case> cases;
    // The position is rounded down, not to the nearest pixel: x is 100.5 + 1.5 = 102, and y is 50
    // - 20.25 = 29.75, which gives 29.
    cases.push_back({"horizontal", false, {100.5f, 50.f}, U'A',
                     MakeGlyph({1.5f, -20.25f, 18, 22}, {-9, 2, 18, 22}, 17, 30), {102.f, 29.f}, 0.f});
    cases.push_back({"vertical rotated", true, {100.f, 50.f}, U'-',
                     MakeGlyph({1.f, -8.f, 12, 4}, {-6.5f, 12, 12, 4}, 11, 30), {93.f, 57.f}, 90.f});
    // Here 10 - 2 + 3 - 32 is negative, so there is no overflow and the top of 3 is used as it is:
    // y is 50 + 3 = 53. For x, 100 - 13.5 = 86.5 gives 86.
    cases.push_back({"vertical upright without overflow", true, {100.f, 50.f}, 0x65E5,
                     MakeGlyph({2.f, -25.f, 26, 10}, {-13.5f, 3.f, 26, 10}, 32, 32), {86.f, 53.f}, 0.f});
    // The overflow of 3 lowers the top from 10 to 7, so y is 50 + 7 = 57 and not 60.
    cases.push_back({"vertical upright, overflow 3 pulled back", true, {100.f, 50.f}, 0x3042,
                     MakeGlyph({2.f, -25.f, 26, 15}, {-13.f, 10.f, 26, 15}, 32, 20), {87.f, 57.f}, 0.f});
    cases.push_back({"vertical upright, top would turn negative", true, {100.f, 50.f}, 0x3042,
                     MakeGlyph({2.f, -25.f, 26, 24}, {-13.f, 4.f, 26, 24}, 32, 20), {87.f, 54.f}, 0.f});
    for (const Case& c : cases)
    {
        // A new transform for each case keeps the 90 degree turn of one glyph from reaching the
        // next.
        CTransform transform;
        PlaceGlyph(transform, c.vertical, c.pen, c.c, c.glyph);
        EXPECT_EQ(transform.GetPositionXY(), c.position) << c.name;
        EXPECT_EQ(transform.GetRotation().z, c.rotationZ) << c.name;
        // The bounds come from the texture rectangle, with no depth. The origin checked below is
        // the middle of that box, so a turned glyph turns about its centre.
        EXPECT_EQ(transform.GetBounds(), (CoreMath::Vector3<float>{float(c.glyph.textureRect.w),
                                                                   float(c.glyph.textureRect.h), 0.f}))
            << c.name;
        EXPECT_EQ(transform.GetOrigin(), (CoreMath::Vector3<float>{0.5f, 0.5f, 0.f})) << c.name;
        // A turned glyph lies along the column, so it moves the pen by its horizontal advance: 11
        // for '-', not 30. An upright glyph in vertical text uses the vertical advance.
        EXPECT_EQ(GetGlyphAdvance(c.vertical, c.c, c.glyph),
                  !c.vertical || c.rotationZ != 0.f ? c.glyph.advance : c.glyph.vertAdvance)
            << c.name;
    }
}

// Uses a real font, loaded straight from a stream without the manager, because the pen after a
// glyph depends on that glyph's advance.
class NextGlyphPositionTest : public ::testing::Test
{
protected:
    // Loading is done here and not in a constructor, since ASSERT_TRUE returns from the function
    // it is used in and a constructor cannot be left that way.
    void SetUp() override
    {
        _font = std::make_shared<Font>();
        ASSERT_TRUE(_font->loadFromStream(NStream::Create(NFilepath(L"/fonts/dejavusans.ttf"),
                                                          texttest::FontFileBytes(texttest::kDejaVuSans), L"")));
    }
    // The size of 32 must stay equal to the one the test passes to getGlyph, or the expected
    // advances no longer belong to these faces.
    std::shared_ptr<NFace> Face(char32_t c, CoreMath::Vector2<float> base)
    {
        std::shared_ptr<NFace> face = NFace::Create();
        face->GetFaceBuffer().setFont(_font);
        face->GetFaceBuffer().setCharacterSize(32);
        face->GetFaceBuffer().setChar(c);
        face->GetFaceBuffer().setBasePos(base);
        return face;
    }

    krwtest::LogCapture _log;
    std::shared_ptr<Font> _font;
};

TEST_F(NextGlyphPositionTest, Table)
{
    // Without any glyph the pen starts one line spacing in: at (0, 40) for horizontal text, and at
    // x = 400 - 40 = 360, y = 0 for vertical text, whose columns run from right to left.
    const float w = 400.f, ls = 40.f;
    const std::shared_ptr<NFace> a = Face(U'A', {10.f, 40.f});
    const std::shared_ptr<NFace> b = Face(U'V', {30.f, 40.f});
    // The advance is read from the font, so the expected pen does not depend on numbers copied
    // from one release of the font file.
    const float advanceV = _font->getGlyph(U'V', 32, false, 0.f).advance;
    const std::shared_ptr<NFace> ji = Face(0x65E5, {360.f, 5.f});
    const float vertAdvanceJi = _font->getGlyph(0x65E5, 32, false, 0.f).vertAdvance;
    struct Case
    {
        const char* name;
        GlyphLines lines;
        bool vertical;
        // Compared by identity. It is set only when the last line ends with a glyph, and null when
        // the pen begins a fresh line.
        std::shared_ptr<NFace> last;
        CoreMath::Vector2<float> pen;
    };
    // Two empty lines after a base of y = 40 put the pen at 40 + 2 * 40 = 120. With a glyph in the
    // second column, x is 400 - 2 * 40 = 320, taken from the column's number, although the face
    // itself stands at x = 360. An empty column after that same face is counted from the face
    // instead: 360 - 40 = 320.
    const Case cases[] = {
        {"no lines, horizontal", {}, false, nullptr, {0.f, ls}},
        {"no lines, vertical", {}, true, nullptr, {w - ls, 0.f}},
        {"one empty line", {{}}, false, nullptr, {0.f, ls}},
        {"after a glyph", {{a, b}}, false, b, {30.f + advanceV, 40.f}},
        {"after a glyph, vertical", {{}, {ji}}, true, ji, {w - 2 * ls, 5.f + vertAdvanceJi}},
        {"over trailing empty lines", {{a, b}, {}, {}}, false, nullptr, {0.f, 40.f + 2 * ls}},
        {"over trailing empty columns", {{ji}, {}}, true, nullptr, {360.f - ls, 0.f}},
        {"all lines empty", {{}, {}}, false, nullptr, {0.f, ls}},
    };
    for (const Case& c : cases)
    {
        const NextGlyphPosition next = GetNextGlyphPosition(c.lines, w, ls, c.vertical);
        EXPECT_EQ(next.last, c.last) << c.name;
        EXPECT_EQ(next.pen, c.pen) << c.name;
    }
}

} // namespace
