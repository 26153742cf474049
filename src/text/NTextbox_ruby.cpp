// Ruby textboxes: every ruby span of the markup becomes a small textbox holding the reading
// at half the base character size, placed over (or beside, in vertical text) its base
// glyphs. They live in the base state's rubies, outside the object tree; the base textbox
// draws them as its children once their base text starts to show.

#include "text/NTextbox.h"

#include "components/Renderable.h"
#include "components/Transform.h"
#include "text/Glyph.h"
#include "text/NFace.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace krw {

// Lays out each reading in one template textbox, measures and positions it, and stores a copy
// under the span's start index. The base glyphs must already be placed, since their positions and
// font records are read here.
void NTextbox::CreateRubyTextboxes(sTextbox& base, const std::vector<RubyInfo>& infos)
{
    if (infos.empty())
        return;
    const uint32_t s = uint32_t(base.face_settings.getCharacterSize());
    // Whole-number half: a base size of 25 gives 12.
    const uint32_t h = s / 2;
    const float sf = float(s);
    const float hf = float(h);

    NTextbox rubyTemplate(NType::textbox, L"", 0, 0);
    {
        sTextbox& state = rubyTemplate.GetState(NStateGetMethod::PUSH);
        state.face_settings = base.face_settings;
        const CRenderable* baseRenderable = base.FindComponent<CRenderable>();
        if (CRenderable* renderable = state.FindComponent<CRenderable>(); renderable && baseRenderable)
            renderable->_camera_relationship = baseRenderable->_camera_relationship;
        state.face_settings.setCharacterSize(int32_t(h));
        // Fixes the line size at the character size; left unset, getTextLineSize would make it one
        // and a half times as large.
        state.textLineSize = state.face_settings.getCharacterSize();
        state.has_text_line_size = true;
        // Negative sizes switch off wrapping and the overflow cut, so a reading stays on one line
        // however long it is.
        state.SetSize(-1, -1);
        state.textVertical = base.textVertical;
    }

    for (const RubyInfo& info : infos)
    {
        std::vector<NFace*> spanGlyphs;
        // Counts glyphs over all lines, breaks and tabs included; end_idx belongs to the span.
        int32_t index = 0;
        for (const auto& line : base.lines)
            for (const std::shared_ptr<NFace>& glyph : line)
            {
                if (index >= info.start_idx && index <= info.end_idx)
                    spanGlyphs.push_back(glyph.get());
                ++index;
            }
        // A span without glyphs (never closed, or beyond the text) ends the creation.
        if (spanGlyphs.empty())
            break;
        NFace& first = *spanGlyphs.front();
        NFace& last = *spanGlyphs.back();
        const CoreMath::Vector2<float> p1 = first.GetTransform().GetPositionXY();
        const CoreMath::Vector2<float> p2 = last.GetTransform().GetPositionXY();
        const Glyph& g = *last.GetFaceBuffer().getGlyph();
        // Base positions are equal along a horizontal line while glyph positions can differ by
        // shape, so these tell whether the span crosses a line break.
        const float y1 = first.GetFaceBuffer().getBasePos().y;
        const float y2 = last.GetFaceBuffer().getBasePos().y;

        // A custom font that fails to load ends the loop, so this span and those after it get no
        // textbox.
        if (!info.custom_font.empty() && !rubyTemplate.GetState(NStateGetMethod::PUSH).loadFontFromFile(info.custom_font))
            break;
        rubyTemplate.ReplaceText(info.ruby, false, base.cur_text_is_from_skippable_line);
        const CoreMath::RectF bounds = rubyTemplate.GetState().text_bounds;
        const float tw = bounds.w;
        const float th = bounds.h;

        // The smallest coordinates of the span, so that the reading clears its tallest glyph.
        float minX = std::numeric_limits<float>::max();
        float minY = std::numeric_limits<float>::max();
        for (NFace* glyph : spanGlyphs)
        {
            const CoreMath::Vector2<float> p = glyph->GetTransform().GetPositionXY();
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
        }

        float x = 0.f;
        float y = 0.f;
        if (base.textVertical)
        {
            // Length of the span from the top of the first glyph to the bottom of the last. With
            // tops at 10 and 58 and a last height of 22 it is 70; a reading 40 high then starts at
            // 10 + 35 - 20 - 2 = 23.
            const float m = float(g.textureRect.h) + p2.y - p1.y;
            x = (info.absolute_offset ? first.GetFaceBuffer().getBasePos().x + 1.f + float(*info.absolute_offset)
                                      : minX + 1.f) +
                sf + hf;
            y = p1.y + m * 0.5f - th * 0.5f - 2.f;
        }
        else if (y1 != y2)
        {
            // The span crosses lines, so the reading goes to the left edge, above the line of its
            // last glyph.
            x = 0.f;
            y = p2.y - hf - 4.f;
        }
        else
        {
            // Centres the reading on the span: glyphs at 100 and 148 with a last width of 22 span
            // 70, so a reading 40 wide starts at 115. An absolute offset counts from the first
            // glyph's base position instead of the glyph tops.
            x = p1.x + (float(g.textureRect.w) + p2.x - p1.x) * 0.5f - tw * 0.5f;
            y = info.absolute_offset
                    ? float(*info.absolute_offset) + first.GetFaceBuffer().getBasePos().y - sf - hf - 4.f
                    : minY - hf - 4.f;
        }
        if (CTransform* transform = rubyTemplate.GetState().FindComponent<CTransform>())
        {
            // Whole coordinates keep the small glyphs off fractional pixels.
            transform->SetPositionXY(std::floor(x), std::floor(y));
            transform->SetR(0.f);
        }

        // The template is refilled for the next span, so each record needs its own textbox.
        auto copy = std::make_shared<NTextbox>(rubyTemplate);
        RubyText record;
        record.word = info.word;
        record.ruby = info.ruby;
        record.start_idx = info.start_idx;
        record.end_idx = info.end_idx;
        record.absolute_offset = info.absolute_offset;
        record.ruby_textbox = copy;
        copy->RestartTextReveal();
        // A later span with the same start replaces the earlier one.
        base.rubies.insert_or_assign(info.start_idx, std::move(record));
    }
}

} // namespace krw
