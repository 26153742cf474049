// The layout of a textbox's text: one glyph object per shown character, placed at the pen,
// in lines (columns in vertical text), with wrapping at the width (the height), word wrap,
// the disallow-start and disallow-end rules, the indent of continuation lines, joined
// dashes, the overflow cut and the ruby spans of the markup.
//
// When the word wrap or a disallow-end character moves characters down, layout resumes at
// an earlier index of the text. Markup met again there must not be read twice, so the run
// keeps, for every index it consumed, the markup state before it and the number of ruby
// records then; resuming restores both. The characters moved are popped by the glyphs they
// produced (markup and escapes produce none), and white space counts as a word boundary
// only where it was laid out as a glyph (never inside a tag).

#include "text/NTextbox.h"

#include "core/CoreHelper.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "text/Backlog.h"
#include "text/Font.h"
#include "text/Glyph.h"
#include "text/NFace.h"

namespace krw {

namespace {

// Result bits of ApplyWordWrap: this one asks RunLayout to begin a new line before going on.
constexpr uint32_t kNewLine = 1u;
// Set together with kNewLine when the index was moved back: the glyph just prepared is dropped and
// the loop continues from the moved index.
constexpr uint32_t kDoNotPlace = 1u << 8;

} // namespace

// Bookkeeping of one RunLayout call, indexed by position in the source text, markup included, and
// not by glyph.
struct NTextbox::LayoutRun
{
    struct Snapshot
    {
        MarkupState markup;
        size_t rubyCount = 0;
        // True when the character at this index follows a backslash, so resuming on an escaped
        // bracket still lays it out as a plain character.
        bool escape = false;
    };

    explicit LayoutRun(size_t length) : snapshots(length), produced(length, 0) {}

    std::vector<Snapshot> snapshots;
    // Whether the index produced a glyph.
    std::vector<uint8_t> produced;
    // Indexes of the text consumed since the current line began.
    int32_t lineCount = 0;
};

NextGlyphPosition NTextbox::GetNextGlyphPosition()
{
    sTextbox& state = GetState();
    return krw::GetNextGlyphPosition(state.lines, float(state.width), float(state.getTextLineSize()),
                                     state.textVertical);
}

// Compares by identity with the textbox the backlog formats into; without system variables or a
// backlog the answer is false.
bool NTextbox::IsBacklogTextbox() const
{
    if (!CoreHelper::SysVars_Exists())
        return false;
    const std::shared_ptr<NBacklog>& backlog = CoreHelper::Entities().pBacklog;
    return backlog && backlog->GetTextboxForFormatting() == this;
}

// Lays the text out after what is there, or on an emptied page, then builds the rubies from the
// finished glyphs. On false, glyphs placed before the failure stay, and neither rubies nor
// alignment are applied.
bool NTextbox::FormatText(const std::wstring& text, bool newPage)
{
    sTextbox& state = GetState();
    if (newPage)
    {
        state.ClearText();
        state.rubies.clear();
    }
    std::vector<RubyInfo> infos;
    const bool ok = state.textVertical ? formatVerticalLetterWrap(text, newPage, infos)
                                       : FormatHorizontalLetterWrap(text, newPage, infos);
    if (ok)
    {
        // Text cut by an overflow also counts as ok, so spans that ended up without glyphs can
        // arrive here; CreateRubyTextboxes stops at the first of them.
        CreateRubyTextboxes(GetState(), infos);
        SetTextAlignment(GetState().textAlignment);
    }
    return ok;
}

bool NTextbox::FormatHorizontalLetterWrap(const std::wstring& text, bool newPage, std::vector<RubyInfo>& out_rubyinfo)
{
    return RunLayout(text, newPage, false, out_rubyinfo);
}

bool NTextbox::formatVerticalLetterWrap(const std::wstring& text, bool newPage, std::vector<RubyInfo>& out_rubyinfo)
{
    return RunLayout(text, newPage, true, out_rubyinfo);
}

// Walks the text one index at a time: escapes and markup are consumed without a glyph, anything
// else is wrapped, checked for overflow, positioned, added, and then the pen advances. Returns
// false only without a font or on malformed markup; a cut at the boundary still returns true.
bool NTextbox::RunLayout(const std::wstring& text, bool newPage, bool vertical, std::vector<RubyInfo>& out_rubyinfo)
{
    sTextbox& state = GetState();
    const std::shared_ptr<Font> font = state.face_settings.getFont();
    if (!font)
        return false;
    if (newPage)
    {
        state.ClearText();
        state.rubies.clear();
    }
    // PositionGlyph takes lines.back() unchecked, so one line has to exist before the first glyph.
    if (state.lines.empty())
        state.lines.emplace_back();

    // Appended text goes on where the last glyph ended, and that glyph's character takes part in
    // the kerning and disallow-end tests of the first new one.
    const NextGlyphPosition next = GetNextGlyphPosition();
    CoreMath::Vector2<float> pen = next.pen;
    wchar_t prevChar = next.last ? wchar_t(next.last->GetFaceBuffer().getChar()) : 0;

    const float lineSize = float(state.getTextLineSize());
    const uint32_t baseCharSize = uint32_t(state.face_settings.getCharacterSize());
    const bool bold = (state.face_settings.getStyle() & CFaceBuffer::kStyleBold) != 0;
    const Glyph& space = font->getGlyph(U' ', baseCharSize, bold, 0.f);
    // A tab is four spaces of the base size, whatever size a tag sets: a space advance of 6 gives
    // 24.
    const float tabWidth = 4.0f * (vertical ? space.vertAdvance : space.advance);
    const bool backlog = IsBacklogTextbox();
    const bool isBacklogObject = GetNType() == NType::sysBacklogTextbox;

    MarkupState markup;
    bool escape = false;
    LayoutRun run(text.size());

    // Vertical columns run from right to left, so the pen moves by minus one line size. Clearing
    // prevChar stops kerning across the break, and clearing lineCount keeps the word wrap search
    // from reaching into the line above.
    auto newLine = [&]() {
        if (vertical)
        {
            pen.y = 0.f;
            pen.x -= lineSize;
        }
        else
        {
            pen.x = 0.f;
            pen.y += lineSize;
        }
        state.lines.emplace_back();
        prevChar = 0;
        run.lineCount = 0;
    };

    size_t i = 0;
    while (i < text.size())
    {
        // Taken before anything at this index is read, so resuming here reads it as if for the
        // first time.
        run.snapshots[i] = {markup, out_rubyinfo.size(), escape};
        // A resumed index may still hold the mark of its earlier pass.
        run.produced[i] = 0;
        const wchar_t raw = text[i];
        if (escape)
            escape = false;
        else if (raw == L'\\' && i + 1 < text.size() && (text[i + 1] == L'<' || text[i + 1] == L'>'))
        {
            // The backslash gives no glyph but is counted, because lineCount measures source
            // indexes; the flag makes the next pass skip the markup parser.
            escape = true;
            ++run.lineCount;
            ++i;
            continue;
        }
        else
        {
            const MarkupResult parsed =
                potential_style_parse(state, text, backlog, i, state.face_settings, markup, out_rubyinfo);
            if (parsed == MarkupResult::malformed)
                return false;
            if (parsed == MarkupResult::consumed)
            {
                ++run.lineCount;
                ++i;
                continue;
            }
        }

        // Only the placed character takes its vertical form; the wrap rules receive the raw one as
        // the current character.
        const wchar_t c = vertical ? wchar_t(ToVerticalForm(char32_t(raw))) : raw;
        std::shared_ptr<NFace> glyph = NFace::Create();
        CFaceBuffer& faceBuffer = glyph->GetFaceBuffer();
        faceBuffer = markup.tag_style ? *markup.tag_style : state.face_settings;
        const Glyph& record = font->getGlyph(char32_t(c), uint32_t(faceBuffer.getCharacterSize()), bold, 0.f);

        // Tests where the glyph would start, not where it ends: with a width of 100, a pen at 100
        // still places on this line and a pen at 101 wraps. A size of 0 or less never wraps.
        const bool wraps = vertical ? (state.height > 0 && pen.y > float(state.height))
                                    : (state.width > 0 && pen.x > float(state.width));
        if (wraps)
        {
            size_t index = i;
            const uint32_t flags = ApplyWordWrap(state, index, run, text, raw, prevChar);
            if (flags & kNewLine)
            {
                // ApplyWordWrap has already popped the moved characters, so this break lands in
                // wrapped_text right after the ones that stay. The break goes into wrapped_text
                // only, not into text.
                newLine();
                state.PushWrappedChar(L'\n');
            }
            if (flags & kDoNotPlace)
            {
                // Ruby records opened after the resume point are cut off here, since their markup
                // is about to be read again and would otherwise be recorded twice.
                i = index;
                const LayoutRun::Snapshot& resumed = run.snapshots[i];
                markup = resumed.markup;
                escape = resumed.escape;
                out_rubyinfo.resize(resumed.rubyCount);
                continue;
            }
        }

        // For columns the test amounts to a pen left of 0: with a width of 300 and pen.x at -10,
        // 310 is greater than 300. In horizontal text the backlog object is exempt and may grow
        // past its height.
        const bool overflows = vertical ? (state.width > 0 && float(state.width) - pen.x > float(state.width))
                                        : (!isBacklogObject && state.height > 0 && pen.y > float(state.height));
        if (overflows)
        {
            // When a line break led here, the line it opened is still empty and wrapped_text ends
            // with the break; both are taken back.
            if (!state.wrapped_text.empty())
            {
                state.PopLastLine();
                state.wrapped_text.pop_back();
            }
            trigger_textoverflow_logic(state, text, i);
            return true;
        }

        // Must run before AddGlyph: the indent rules look at how many glyphs the line holds
        // without this one, and AddGlyph reads the character and base position stored here.
        PositionGlyph(vertical, state, *glyph, pen, faceBuffer, *font, record, baseCharSize, prevChar, c, bold);
        state.ApplySkippableColour(faceBuffer);
        state.AddGlyph(glyph);
        prevChar = c;
        run.produced[i] = 1;

        if (c == L'\t')
        {
            if (vertical)
                pen.y += tabWidth;
            else
                pen.x += tabWidth;
            ++run.lineCount;
        }
        else if (c == L'\n')
            newLine();
        else
        {
            const float advance = GetGlyphAdvance(vertical, char32_t(c), record);
            if (vertical)
                pen.y += advance;
            else
                pen.x += advance;
            ++run.lineCount;
        }
        ++i;
    }
    return true;
}

// Decides what happens to a character that starts beyond the edge. A result of 0 leaves it on the
// current line, kNewLine alone places it on the next, and with kDoNotPlace the index has moved
// back and the glyphs from there on are already popped.
uint32_t NTextbox::ApplyWordWrap(sTextbox& state, size_t& index, LayoutRun& run, const std::wstring& text, wchar_t c,
                                 wchar_t prevChar)
{
    if (state.wordWrap && run.lineCount > 0)
    {
        // Each index consumed since the break was counted, with or without a glyph, so this is the
        // first index of the line.
        const size_t lineStart = index - size_t(run.lineCount);
        // Looks backwards for the last space. In "one two" wrapping at index 6, the space is at 3,
        // the glyphs of 4 and 5 are popped and layout resumes at 4.
        for (size_t k = index; k-- > lineStart;)
        {
            if (!run.produced[k] || !NHelper::isTrimmableSpace(text[k]))
                continue;
            // Breaking after a space that opens the line would leave nothing but that space on it,
            // so the rules below decide instead.
            if (k == lineStart)
                break;
            // The space is directly before the current character, so there is nothing to move.
            if (k + 1 == index)
                return kNewLine;
            for (size_t moved = k + 1; moved < index; ++moved)
                if (run.produced[moved])
                    state.PopLastCharacter();
            index = k + 1;
            return kNewLine | kDoNotPlace;
        }
    }
    // A character that may not start a line stays on this one, past the edge.
    if (state.disallow_start_chars.count(c))
        return 0;
    // The previous character may not end a line, so it moves down too. Two glyphs are required so
    // that one remains; otherwise the same glyph could be moved again and again.
    if (prevChar != 0 && state.disallow_end_chars.count(prevChar) && !state.lines.empty() &&
        state.lines.back().size() >= 2)
    {
        // Steps back over markup and escapes to the index that made the last glyph. Reaching 0
        // means the glyph came from earlier text, which this run cannot resume in, so a plain
        // break follows.
        size_t previous = index;
        while (previous > 0 && !run.produced[previous - 1])
            --previous;
        if (previous > 0)
        {
            state.PopLastCharacter();
            index = previous - 1;
            return kNewLine | kDoNotPlace;
        }
    }
    return kNewLine;
}

// Receives the first index that found no room. With the automatic wait on, the rest is stored with
// its markup; otherwise it is dropped, with an error line unless one of the exceptions below
// applies.
void NTextbox::trigger_textoverflow_logic(sTextbox& state, const std::wstring& text, size_t index)
{
    if (CoreHelper::SysVars_Exists() && CoreHelper::SysVars().textOverflowAutoWait.getCurVal())
    {
        state.text_overflow_next = text.substr(index);
        return;
    }
    if (state.ignoreOverflow)
        return;
    // The textarea in use may overflow while the topmost parser waits for typed input, without an
    // error line for it.
    if (CoreHelper::SysVars_Exists() && GetName() == CoreHelper::SysVars().curUseTextareaName.getCurVal() &&
        CParserMgr::Exists() && CParserMgr::GetInstance().GetParserCount() > 0)
    {
        const std::shared_ptr<Parser> parser = CParserMgr::GetInstance().TopMostParser();
        if (parser && parser->getParserState() == ParserState::WAIT_TEXTINPUT)
            return;
    }
    Log(LogType::Error,
        KRW_WITH_LOCATION(fmt::format(L"textbox: '{}' text overflows boundaries. cutting.", GetName())));
}

// Moves the pen in a fixed order (indent, kerning and spacing, dash join) and then stores it in
// the glyph. Pen and prevChar are references, so the caller's advance starts from the adjusted
// pen.
void PositionGlyph(bool vertical, sTextbox& state, NFace& glyph, CoreMath::Vector2<float>& pen,
                   CFaceBuffer& faceBuffer, Font& font, const Glyph& glyph_record, uint32_t baseCharSize,
                   wchar_t& prevChar, wchar_t c, bool bold)
{
    GlyphLines& lines = state.lines;
    std::vector<std::shared_ptr<NFace>>& last = lines.back();
    if (lines.size() == 1)
    {
        if (!vertical)
        {
            // Handed over only for the second glyph of the line, which is the one the auto indent
            // lines up.
            const Glyph* first = nullptr;
            if (last.size() == 1)
            {
                const CFaceBuffer& firstBuffer = last.front()->GetFaceBuffer();
                first = &font.getGlyph(firstBuffer.getChar(), uint32_t(firstBuffer.getCharacterSize()), bold, 0.f);
            }
            state.ApplyAutoIndent(last, c, glyph_record, prevChar, pen, true, first);
        }
    }
    else if (last.empty())
    {
        bool indentChar = false;
        if (vertical)
        {
            // In vertical text a column after a blank one may open with an indent character and
            // set a new offset.
            const std::vector<std::shared_ptr<NFace>>& before = lines[lines.size() - 2];
            if (before.empty() || (before.size() == 1 && before.front()->GetFaceBuffer().getChar() == U'\n'))
                indentChar = state.ApplyAutoIndent(last, c, glyph_record, prevChar, pen, false, nullptr);
        }
        if (!indentChar)
        {
            // First glyph of a continuation line: horizontal text shifts the pen by the indent,
            // while vertical text only records the offset in the glyph's buffer.
            prevChar = 0;
            if (!vertical)
                pen.x += float(state.auto_indent_offset);
            faceBuffer.setAutoIndentOffset(state.auto_indent_offset);
        }
    }

    // Kerning and extra spacing belong between two glyphs of a line, so they are skipped at its
    // start, after a break, and where the auto indent has cleared prevChar.
    if (prevChar != 0 && prevChar != L'\n' && !last.empty())
    {
        const CoreMath::Vector2<float> kerning = font.getKerning(char32_t(prevChar), char32_t(c), baseCharSize);
        if (vertical)
            pen.y += kerning.y + float(state.extra_spacing.y);
        else
            pen.x += kerning.x + float(state.extra_spacing.x);
    }

    // Pulls repeated dashes together so they read as one stroke: a texture width of 20 and an
    // advance of 24 give 20 - 24 - 3 = -7, so the second starts 7 earlier.
    if ((prevChar == L'-' && c == L'-') || (prevChar == 0x30FC && c == 0x30FC))
    {
        const float join = float(glyph_record.textureRect.w) - glyph_record.advance - 3.0f;
        if (vertical)
            pen.y += join;
        else
            pen.x += join;
    }

    faceBuffer.setChar(char32_t(c));
    faceBuffer.setBasePos(pen);
    PlaceGlyph(glyph.GetTransform(), vertical, pen, char32_t(c), glyph_record);
}

} // namespace krw
