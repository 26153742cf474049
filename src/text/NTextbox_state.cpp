/*
 * Keeps the content and settings behind a textbox and changes them on behalf of the layout and the
 * loader. AddGlyph grows the glyph lines, the plain text, the wrapped text and the bounds
 * together, and the pop and clear methods take parts of that back. A glyph therefore needs its
 * character and base position before it is added. Text speed and line size fall back to system
 * variables and the character size while the textbox has no value of its own. The auto indent
 * measured on one line is kept in the state for the lines that continue it.
 */
#include "text/NTextbox_state.h"

#include "components/ColourComponent.h"
#include "components/Mask.h"
#include "components/Playable.h"
#include "components/Renderable.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "core/CoreHelper.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "text/Font.h"
#include "text/FontMgr.h"
#include "text/NFace.h"
#include "text/NTextbox.h"

#include <algorithm>

namespace krw {

namespace {

// A system variable read as a number, truncated; 0 when it does not exist.
int32_t SysVarNumber(const wchar_t* name)
{
    if (!CoreHelper::SysVars_Exists())
        return 0;
    const SysVars::UserVars& vars = CoreHelper::SysVars().variables.getCurVal();
    const auto found = vars.find(name);
    if (found == vars.end())
        return 0;
    const double value = found->second.GetNumber();
    // Written as a negated range so that NaN fails it too; converting such a value to int32_t
    // would be undefined.
    if (!(value > -2147483648.0 && value < 2147483648.0))
        return 0;
    return static_cast<int32_t>(value);
}

bool IsAutoReading()
{
    return CoreHelper::SysVars_Exists() && CoreHelper::SysVars().sysTextReadMethod == TextReadMethod::automatic;
}

} // namespace

sTextbox::sTextbox()
{
    EmplaceComponent(std::make_unique<CRenderable>());
    EmplaceComponent(std::make_unique<CPlayable>(PlayState::playing));
    EmplaceComponent(std::make_unique<CTweenCtrl>());
    EmplaceComponent(std::make_unique<CTransform>());
    EmplaceComponent(std::make_unique<CColour>());
    EmplaceComponent(std::make_unique<CMask>());
}

sTextbox::sTextbox(const sTextbox& other) = default;
sTextbox::~sTextbox() = default;

// The textbox's own speed wins, then the automatic speed if auto reading is on or this textbox
// follows it, then the normal text speed. Negative values count as 0.
int32_t sTextbox::GetTextSpeed() const
{
    if (has_text_speed)
        return std::max(textSpeed, 0);
    if (IsAutoReading() || text_speed_follow_auto)
        return std::max(SysVarNumber(L"vn_sysAutoSpeed"), 0);
    return std::max(SysVarNumber(L"vn_sysTextSpeed"), 0);
}

// Computes the default once and keeps it, so a later change of character size no longer affects
// it. A size of 25 gives 37.5, stored as 37.
int32_t sTextbox::getTextLineSize()
{
    if (has_text_line_size)
        return textLineSize;
    // Only reports the missing font; the size is still computed and returned.
    if (!face_settings.getFont())
        KRW_DATA_CHECK_FAILED("font", "");
    textLineSize = static_cast<int32_t>(double(face_settings.getCharacterSize()) * 1.5);
    has_text_line_size = true;
    return textLineSize;
}

void sTextbox::SetSize(int32_t w, int32_t h)
{
    width = w;
    height = h;
}

NFilepath sTextbox::GetFontPath() const
{
    const std::shared_ptr<Font>& font = face_settings.getFont();
    return font ? font->GetFilepath() : NFilepath();
}

// Resolves the unquoted name below the fonts folder. On failure the font set before stays in use.
bool sTextbox::loadFontFromFile(const std::wstring& filename)
{
    const NFilepath path = NFilepath::EvalKrwPath(L"Fonts/", NHelper::unquoteString(filename));
    std::shared_ptr<Font> font;
    if (CFontMgr::Exists())
        font = CFontMgr::GetInstance().GetResource(path, LIFETIME_DEFAULT);
    if (!font)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"failed to load font: '{}'", filename)));
        return false;
    }
    loaded_fonts.push_back(font);
    face_settings.setFont(font);
    return true;
}

// The outline values go into the face settings, which the layout copies into each glyph without a
// tag style, so glyphs already placed keep their old look.
void sTextbox::SetTextShadow(int32_t mode, int32_t thickness, const CoreMath::Vector2<int>& offset,
                             const CoreMath::Colour& colour)
{
    textShadow = mode;
    face_settings.setOutlineThickness(float(thickness));
    face_settings.setOutlineOffset(offset);
    face_settings.setOutlineColor(colour);
}

// Appends a positioned glyph to the last line. A null glyph is ignored and returned as null.
std::shared_ptr<NFace> sTextbox::AddGlyph(const std::shared_ptr<NFace>& glyph)
{
    if (!glyph)
        return nullptr;
    const CFaceBuffer& buffer = glyph->GetFaceBuffer();
    const wchar_t c = wchar_t(buffer.getChar());
    // Breaks and tabs show nothing, so they do not widen the bounds.
    if (c != L'\n' && c != L'\t')
    {
        const Glyph* record = buffer.getGlyph();
        const CoreMath::RectF& rect = textVertical ? record->vertBounds : record->bounds;
        const CoreMath::Vector2<float>& p = buffer.getBasePos();
        const CoreMath::RectF glyphRect(p.x + rect.x, p.y + rect.y, rect.w, rect.h);
        const NObj* owner = GetOwnerObj();
        // For a text object the first glyph sets the bounds. Otherwise they grow from their
        // present value, which after ClearText is an empty rectangle at the origin, so the origin
        // stays included.
        if (owner && owner->GetNType() == NType::text && text.empty())
            text_bounds = glyphRect;
        else
        {
            // Smallest rectangle around both: (0, 0, 20, 24) joined with (20, 2, 18, 26) gives (0,
            // 0, 38, 28).
            const float left = std::min(text_bounds.x, glyphRect.x);
            const float top = std::min(text_bounds.y, glyphRect.y);
            const float right = std::max(text_bounds.x + text_bounds.w, glyphRect.x + glyphRect.w);
            const float bottom = std::max(text_bounds.y + text_bounds.h, glyphRect.y + glyphRect.h);
            text_bounds = CoreMath::RectF(left, top, right - left, bottom - top);
        }
    }
    // Vertical forms are turned back, so the stored text reads the same in both directions of
    // writing. One character per glyph keeps text indexes equal to glyph indexes.
    const wchar_t base = wchar_t(FromVerticalForm(char32_t(c)));
    text.push_back(base);
    wrapped_text.push_back(base);
    if (lines.empty())
        lines.emplace_back();
    lines.back().push_back(glyph);
    return glyph;
}

void sTextbox::PopLastCharacter()
{
    if (!text.empty())
    {
        text.pop_back();
        if (!wrapped_text.empty())
            wrapped_text.pop_back();
    }
    // Empty lines at the end are removed on the way to the last glyph; a line emptied by this pop
    // itself stays.
    while (!lines.empty())
    {
        if (lines.back().empty())
        {
            lines.pop_back();
            continue;
        }
        lines.back().pop_back();
        break;
    }
}

// Removes glyphs only; text and wrapped_text are left to the caller.
void sTextbox::PopLastLine()
{
    if (!lines.empty())
        lines.pop_back();
}

// Leaves the rubies alone; the layout clears them itself for a new page.
void sTextbox::ClearText()
{
    text.clear();
    wrapped_text.clear();
    lines.clear();
    text_bounds = CoreMath::RectF(0.f, 0.f, 0.f, 0.f);
}

// Writes the ruby tags back around their spans. The index matches start_idx and end_idx because
// text holds one character per glyph.
std::wstring sTextbox::GetTextWithRubyMarkup() const
{
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const auto starting = rubies.find(int32_t(i));
        if (starting != rubies.end())
        {
            out += L"<";
            if (starting->second.absolute_offset)
                out += fmt::format(L"rubyAt {} | ", *starting->second.absolute_offset);
            out += fmt::format(L"ruby {}", starting->second.ruby);
            out += L">";
        }
        out.push_back(text[i]);
        // The map is keyed by start, so finding a span that ends here takes a scan; the closing
        // tag follows the character at end_idx.
        if (std::any_of(rubies.begin(), rubies.end(),
                        [i](const auto& entry) { return entry.second.end_idx == int32_t(i); }))
            out += L"</>";
    }
    return out;
}

// Called before the glyph joins the line. An indent character opening the line sets the offset,
// and the second glyph is then moved to it. Returns true only when the offset was set by this
// character.
bool sTextbox::ApplyAutoIndent(const std::vector<std::shared_ptr<NFace>>& line, wchar_t c, const Glyph& glyph,
                               wchar_t& prevChar, CoreMath::Vector2<float>& pen, bool firstLine,
                               const Glyph* firstGlyph)
{
    if (line.empty())
    {
        if (auto_indent_chars.count(c))
        {
            // An extra of 2 and a texture width of 20 give an offset of 22.
            auto_indent_offset = auto_indent_offset_extra + glyph.textureRect.w;
            return true;
        }
        // A first line without an indent character drops the old offset; other lines keep it.
        if (firstLine)
            auto_indent_offset = 0;
        return false;
    }
    if (line.size() == 1 && auto_indent_offset > 0 && firstGlyph)
    {
        // Takes back the first glyph's advance and both side bearings, so the visible edge of this
        // glyph lies the offset away from that of the first. Clearing prevChar keeps kerning from
        // shifting it again.
        pen.x += firstGlyph->bounds.x - firstGlyph->advance - glyph.bounds.x + float(auto_indent_offset);
        prevChar = 0;
    }
    return false;
}

void sTextbox::ApplySkippableColour(CFaceBuffer& faceBuffer) const
{
    // Only glyphs still in the base fill colour are recoloured, so a colour set by a tag is kept.
    if (cur_text_is_from_skippable_line && has_colour_skippable &&
        faceBuffer.getFillColor() == face_settings.getFillColor())
        faceBuffer.setFillColor(colour_skippable);
}

} // namespace krw
