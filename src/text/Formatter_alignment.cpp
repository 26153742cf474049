// Line alignment: every line (column) moves as a whole along its direction to the left,
// centre or right (top, centre, bottom) of the textbox, with the ruby textboxes whose base
// text starts on it. Alignment always starts again from the glyphs' base positions, so
// applying it twice gives the same result as applying it once.

#include "text/NTextbox.h"

#include "components/Transform.h"
#include "foundation/DataCheck.h"
#include "text/Glyph.h"
#include "text/NFace.h"

#include <cmath>
#include <string>

namespace krw {

namespace {

bool IsDrawable(const NFace& glyph) { return glyph.GetFaceBuffer().isDrawableChar(); }

// Puts the glyph back where layout placed it, using the pen position kept in its face buffer. This
// drops an earlier alignment shift, so shifts cannot add up.
void Unalign(NFace& glyph, bool vertical)
{
    const CFaceBuffer& buffer = glyph.GetFaceBuffer();
    PlaceGlyph(glyph.GetTransform(), vertical, buffer.getBasePos(), buffer.getChar(), *buffer.getGlyph());
}

} // namespace

// Returns the shift for a whole line, measured from where its glyphs stand now. The caller must
// have put them back to their base positions first. An empty line gives no shift.
CoreMath::Vector2<float> get_line_offset(NTextbox& textbox, int32_t alignment,
                                         const std::vector<std::shared_ptr<NFace>>& line)
{
    CoreMath::Vector2<float> offset{0.f, 0.f};
    if (line.empty())
        return offset;
    const sTextbox& state = textbox.GetState();
    NFace* first = nullptr;
    NFace* last = nullptr;
    for (const std::shared_ptr<NFace>& glyph : line)
        if (IsDrawable(*glyph))
        {
            if (!first)
                first = glyph.get();
            last = glyph.get();
        }
    // A line without a drawable glyph is measured from its outermost glyphs instead, so both
    // pointers are set from here on.
    if (!first)
    {
        first = line.front().get();
        last = line.back().get();
    }
    const CoreMath::Vector2<float> pf = first->GetTransform().GetPositionXY();
    const CoreMath::Vector2<float> pl = last->GetTransform().GetPositionXY();
    const Glyph& lastGlyph = *last->GetFaceBuffer().getGlyph();
    const float wl = float(lastGlyph.textureRect.w);
    const float hl = float(lastGlyph.textureRect.h);
    const float sl = float(last->GetFaceBuffer().getCharacterSize());
    const float halfW = float(state.width / 2);
    const float halfH = float(state.height / 2);
    const bool vertical = state.textVertical;
    switch (alignment)
    {
    // Brings the first drawable glyph to the edge; in horizontal text its automatic indent is
    // kept.
    case 0:
        offset = vertical ? CoreMath::Vector2<float>{0.f, -pf.y}
                          : CoreMath::Vector2<float>{-pf.x + float(first->GetFaceBuffer().getAutoIndentOffset()), 0.f};
        break;
    // Horizontally, with a width of 800, the first glyph at 0 and the last at 180 and 20 wide, the
    // text spans 200 and the shift is 400 - 100 = 300.
    case 1:
        offset = vertical ? CoreMath::Vector2<float>{0.f, halfH - (0.5f * hl + (pl.y - pf.y)) * 0.5f}
                          : CoreMath::Vector2<float>{halfW - (wl + pl.x - pf.x) * 0.5f, 0.f};
        break;
    case 2:
        offset = vertical ? CoreMath::Vector2<float>{0.f, float(state.height) - (pl.y + sl)}
                          : CoreMath::Vector2<float>{float(state.width) - (pl.x + wl), 0.f};
        break;
    default:
        KRW_DATA_CHECK_FAILED("false", "");
        break;
    }
    // Whole pixels only; floor rounds towards the left or top, so -2.5 becomes -3.
    return {std::floor(offset.x), std::floor(offset.y)};
}

void NTextbox::ApplyAlignment(int32_t alignment)
{
    sTextbox& state = GetState();
    const bool vertical = state.textVertical;
    // Every glyph goes back before any line is measured, because get_line_offset reads the current
    // transforms.
    for (const auto& line : state.lines)
        for (const std::shared_ptr<NFace>& glyph : line)
            Unalign(*glyph, vertical);
    // Counts glyphs across all lines, drawable or not, to match the keys of rubies. After a line
    // of 5 glyphs the next line starts at 5; empty lines add nothing.
    int32_t counter = 0;
    for (const auto& line : state.lines)
    {
        if (line.empty())
            continue;
        const CoreMath::Vector2<float> offset = get_line_offset(*this, alignment, line);
        for (const std::shared_ptr<NFace>& glyph : line)
        {
            CTransform& transform = glyph->GetTransform();
            const CoreMath::Vector2<float> p = transform.GetPositionXY();
            transform.SetPositionXY(p.x + offset.x, p.y + offset.y);
            const auto ruby = state.rubies.find(counter);
            if (ruby != state.rubies.end() && ruby->second.ruby_textbox)
                for (const auto& rubyLine : ruby->second.ruby_textbox->GetState().lines)
                    for (const std::shared_ptr<NFace>& rubyGlyph : rubyLine)
                    {
                        // Ruby glyphs are reset too and then take the shift of the base line,
                        // which keeps the reading in place over its text.
                        Unalign(*rubyGlyph, vertical);
                        CTransform& rubyTransform = rubyGlyph->GetTransform();
                        const CoreMath::Vector2<float> q = rubyTransform.GetPositionXY();
                        rubyTransform.SetPositionXY(q.x + offset.x, q.y + offset.y);
                    }
            ++counter;
        }
    }
}

// Aligns the text and moves the wait icon along with it. The text is aligned twice, first to the
// near edge to measure its end and then as asked, and the difference at the last glyph is the
// icon's shift.
void NTextbox::SetTextAlignment(int32_t alignment)
{
    GetState(NStateGetMethod::PUSH).textAlignment = alignment;
    ApplyAlignment(0);

    sTextbox& state = GetState();
    const NextGlyphPosition next = GetNextGlyphPosition();
    std::shared_ptr<NFace> last;
    if (!state.lines.empty() && !state.lines.back().empty())
        last = state.lines.back().back();
    // Without a glyph on the last line the end is the next pen position and the shift stays zero.
    CoreMath::Vector2<float> end = next.pen;
    CoreMath::Vector2<float> p0{0.f, 0.f};
    if (last)
    {
        const CoreMath::Vector2<float> position = last->GetTransform().GetPositionXY();
        const CoreMath::Vector2<float>& base = last->GetFaceBuffer().getBasePos();
        const Glyph& glyph = *last->GetFaceBuffer().getGlyph();
        // Along the line the end is the edge of the placed glyph; across it, the pen's base
        // position, which does not vary with the glyph's shape.
        end = state.textVertical ? CoreMath::Vector2<float>{base.x, position.y + float(glyph.textureRect.h)}
                                 : CoreMath::Vector2<float>{position.x + float(glyph.textureRect.w), base.y};
        p0 = position;
    }
    ApplyAlignment(alignment);
    const CoreMath::Vector2<float> p1 = last ? last->GetTransform().GetPositionXY() : CoreMath::Vector2<float>{0.f, 0.f};
    // If the last glyph goes from x 180 to x 480, the icon is given a shift of 300.
    if (!PlaceWaitIcon(end, {p1.x - p0.x, p1.y - p0.y}))
        KRW_DATA_CHECK_FAILED("invalid position_type: " + std::to_string(state.waitIcons.front().position_type), "");
}

} // namespace krw
