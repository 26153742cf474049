// Handlers of the text commands: scenario lines, text tables, textboxes and their style,
// appearance, reading modes and layout, and the backlog.

#include "commands/entity/CmdHandlerText.h"

#include "commands/CommandHelper.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "foundation/CommandResult.h"
#include "expr/BoolLiterals.h"
#include "expr/VarParserMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "resources/NFilepath.h"
#include "text/FontMgr.h"
#include "text/NFace.h"
#include "text/NTextbox.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <cwchar>

namespace krw {

namespace {


// A word that passed the number check.


using FaceFunction = std::function<bool(CFaceBuffer&)>;

// Visits the faces line by line and stops at the first one the function refuses. Faces visited
// before that keep their change, since nothing is undone. Empty face slots are skipped and do not
// count as a refusal; no lines at all gives true.
bool ApplyToLines(GlyphLines& lines, const FaceFunction& function)
{
    for (std::vector<std::shared_ptr<NFace>>& line : lines)
        for (const std::shared_ptr<NFace>& face : line)
            if (face && !function(face->GetFaceBuffer()))
                return false;
    return true;
}

} // namespace

// Rebuilds the layout by feeding the textbox its own text. It is for settings that can move
// characters, such as font, size or spacing; colour, style and outline go through
// ApplyStyleFunctionToWholeString, which leaves the layout alone.
void RefreshTextboxText(NTextbox& textbox)
{
    const sTextbox& state = textbox.GetState();
    // The text is taken with its ruby markup because ReplaceText formats from a plain string;
    // without the markup the ruby would be lost on each refresh.
    const std::wstring text = state.GetTextWithRubyMarkup();
    // The skippable mark is handed on from the state so that the re-formatted text still counts as
    // the same kind of line. ApplySize runs only after a successful replacement, and the caller is
    // not told of a failed one.
    if (textbox.ReplaceText(text, false, state.cur_text_is_from_skippable_line) && textbox.GetNType() == NType::text)
        textbox.ApplySize();
}

// Edits the existing faces in place instead of formatting the text again. The main lines come
// first, then the ruby, and a refusal ends the walk with the earlier changes kept, so false can
// mean a partly styled textbox.
bool ApplyStyleFunctionToWholeString(NTextbox& textbox, const std::function<bool(CFaceBuffer&)>& function)
{
    sTextbox& state = textbox.GetState(NStateGetMethod::PUSH);
    if (!ApplyToLines(state.lines, function))
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"could not apply style to textbox: '{}'", textbox.GetName())));
        return false;
    }
    for (auto& [index, ruby] : state.rubies)
    {
        // A ruby entry may hold no textbox; it has no faces to style and is not an error.
        if (!ruby.ruby_textbox)
            continue;
        // Ruby text lives in a textbox of its own, so its state is pushed separately from that of
        // the textbox it belongs to.
        sTextbox& rubyState = ruby.ruby_textbox->GetState(NStateGetMethod::PUSH);
        if (!ApplyToLines(rubyState.lines, function))
        {
            Log(LogType::Error,
                KRW_WITH_LOCATION(fmt::format(L"could not apply style to ruby of textbox: '{}'", textbox.GetName())));
            return false;
        }
    }
    return true;
}

// Finds the first colour, then searches behind it for a blend. For "textColour box #ff0000 50%
// #0000ff" the name moves the start to token 2, the search begins at token 3, finds "50%" there,
// and reads the second colour from token 4 with a stop of 0.5.
std::optional<ParsedFill> ParseFillColourArgs(std::span<const std::wstring> tokens)
{
    if (tokens.size() < 2)
        return std::nullopt;
    const std::wstring& first = tokens[1];
    // A number or a leading # marks token 1 as the start of the colour. A textbox name of either
    // shape therefore cannot be given here.
    const bool noName = NHelper::checkStringIsNumber(first) || (!first.empty() && first[0] == L'#');
    const size_t start = noName ? 1 : 2;
    // A lone name, as in "textColour box", puts the start at 2 with only two tokens, so there is
    // no colour to read.
    if (start >= tokens.size())
        return std::nullopt;
    const NHelper::ColourFromTokens colour0 = NHelper::getColourFromTokens(tokens, int32_t(start));
    if (colour0.failed)
        return std::nullopt;
    ParsedFill parsed{!noName, FaceFillColour{}};
    parsed.fill.colour0 = colour0.colour;
    // The search may start inside a colour written as several numbers; those tokens are not
    // percent words and are passed over.
    for (size_t i = start + 1; i < tokens.size(); ++i)
    {
        if (!NHelper::checkStringIsPercent(tokens[i]))
            continue;
        const NHelper::ColourFromTokens colour1 = NHelper::getColourFromTokens(tokens, int32_t(i + 1));
        // The index is checked as well as the failure flag, so a percent word at the very end
        // never yields a second colour.
        if (!colour1.failed && i + 1 < tokens.size())
        {
            parsed.fill.colour1 = colour1.colour;
            // The percentage becomes a fraction: "50%" gives 0.5, while "150%" gives 1.5 and is
            // clamped to 1.
            parsed.fill.colour0_stop = std::clamp(NHelper::percentStringToFloat(tokens[i]) / 100.f, 0.f, 1.f);
        }
        // Only the first percent word counts. If no colour follows it, later ones are not tried
        // and the fill stays plain.
        break;
    }
    return parsed;
}

CommandResult ExecuteTextStyle(std::span<const std::wstring> tokens, int32_t style)
{
    // Three tokens mean a name at 1 and the flag at 2; with any other count the flag is expected
    // at 1.
    const size_t index = tokens.size() == 3 ? 2 : 1;
    if (index >= tokens.size() || !Calc::IsBoolLiteral(tokens[index]))
        return CMD_INVALID_TOKENS;
    const bool set = tokens[index] == L"true";
    const bool named = tokens.size() == 3;
    for (const std::shared_ptr<NTextbox>& textbox : GetTargetTextboxes(tokens, named))
    {
        CFaceBuffer& settings = textbox->GetState(NStateGetMethod::PUSH).face_settings;
        const int32_t current = settings.getStyle();
        // Only the bits in style change. With a current style of 5 and a style of 1, clearing
        // gives 4, and setting it again gives 5.
        settings.setStyle(set ? (current | style) : (current & ~style));
        const int32_t applied = settings.getStyle();
        // Shown faces receive the complete style read back from the settings, not just the changed
        // bits, so characters that differed from one another end up alike. Without a name the text
        // on screen is left as it is.
        if (named && !ApplyStyleFunctionToWholeString(*textbox, [applied](CFaceBuffer& face) {
                face.setStyle(applied);
                return true;
            }))
            return CMD_ERROR;
    }
    return CMD_OK;
}

// A command without behaviour: it stays in the table and says so.
CommandResult NCommands::Execute_textItalic(const ParseInfo&) { return CMD_NOT_IMPLEMENTED; }

// A command without behaviour: it stays in the table and says so.
CommandResult NCommands::Execute_textUnderline(const ParseInfo&) { return CMD_NOT_IMPLEMENTED; }

// A command without behaviour: it stays in the table and says so.
CommandResult NCommands::Execute_textStrike(const ParseInfo&) { return CMD_NOT_IMPLEMENTED; }

// textFont [textbox] font
CommandResult NCommands::Execute_textFont(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    const std::wstring font = EvaluatedToken(tokens.back());
    if (!CFontMgr::Exists())
        return CMD_ERROR;
    // A result from the fetch ends the command here, before any textbox state is pushed, so the
    // font is either ready for the loop below or no textbox is touched.
    if (const std::optional<CommandResult> fetch = CFontMgr::GetInstance().CommandTriggerFetchResource_IfNeeded(
            NFilepath::EvalKrwPath(L"Fonts/", font), LIFETIME_DEFAULT))
        return *fetch;
    const bool named = tokens.size() == 3;
    for (const std::shared_ptr<NTextbox>& textbox : GetTargetTextboxes(tokens, named))
    {
        // The first textbox that cannot load the font ends the command; those handled before it
        // keep the new font.
        if (!textbox->GetState(NStateGetMethod::PUSH).loadFontFromFile(font))
            return CMD_ERROR;
        if (named)
            RefreshTextboxText(*textbox);
    }
    return CMD_OK;
}

// textSize [textbox] size
CommandResult NCommands::Execute_textSize(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    if (!IsNumberTokenAt(tokens, tokens.size() - 1))
        return CMD_INVALID_TOKENS;
    const int32_t size = TruncatedIntegerOf(tokens.back());
    const bool named = tokens.size() == 3;
    for (const std::shared_ptr<NTextbox>& textbox : GetTargetTextboxes(tokens, named))
    {
        // The face settings refuse 0 with their own error line; any other size is stored.
        textbox->GetState(NStateGetMethod::PUSH).face_settings.setCharacterSize(size);
        // A new size changes the room each character takes, so the shown text is laid out again
        // rather than having its faces edited.
        if (named)
            RefreshTextboxText(*textbox);
    }
    return CMD_OK;
}

// textLineSize [textbox] height
CommandResult NCommands::Execute_textLineSize(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    if (!IsNumberTokenAt(tokens, tokens.size() - 1))
        return CMD_INVALID_TOKENS;
    // Any height, 0 and negative ones too, is stored.
    const int32_t height = TruncatedIntegerOf(tokens.back());
    const bool named = tokens.size() == 3;
    for (const std::shared_ptr<NTextbox>& textbox : GetTargetTextboxes(tokens, named))
    {
        sTextbox& state = textbox->GetState(NStateGetMethod::PUSH);
        state.textLineSize = height;
        // The flag records that a height was given, which lets 0 be stored as a real value rather
        // than standing for "not set".
        state.has_text_line_size = true;
        if (named)
            RefreshTextboxText(*textbox);
    }
    return CMD_OK;
}

// textColour [textbox] colour [stop% colour]
CommandResult NCommands::Execute_textColour(const ParseInfo& info)
{
    const std::optional<ParsedFill> parsed = ParseFillColourArgs(info.tokens);
    if (!parsed)
        return CMD_INVALID_TOKENS;
    const FaceFillColour fill = parsed->fill;
    for (const std::shared_ptr<NTextbox>& textbox : GetTargetTextboxes(info.tokens, parsed->named))
    {
        textbox->GetState(NStateGetMethod::PUSH).face_settings.setFillColor(fill);
        // A fill does not affect the layout, so the shown faces are recoloured in place. They all
        // take the same fill, including characters that had a different one.
        if (parsed->named && !ApplyStyleFunctionToWholeString(*textbox, [&fill](CFaceBuffer& face) {
                face.setFillColor(fill);
                return true;
            }))
            return CMD_ERROR;
    }
    return CMD_OK;
}

// textColourSkippable [textbox] colour [stop% colour]: only text shown later takes it.
CommandResult NCommands::Execute_textColourSkippable(const ParseInfo& info)
{
    const std::optional<ParsedFill> parsed = ParseFillColourArgs(info.tokens);
    if (!parsed)
        return CMD_INVALID_TOKENS;
    for (const std::shared_ptr<NTextbox>& textbox : GetTargetTextboxes(info.tokens, parsed->named))
    {
        sTextbox& state = textbox->GetState(NStateGetMethod::PUSH);
        state.colour_skippable = parsed->fill;
        // The separate flag marks the colour as given, so no colour value has to stand for "none".
        state.has_colour_skippable = true;
    }
    return CMD_OK;
}

// textSpeed [textbox] ms|followSystem|followSystemAuto
CommandResult NCommands::Execute_textSpeed(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    const int32_t last = int32_t(tokens.size()) - 1;
    enum class Mode
    {
        own,
        followSystem,
        followAuto
    } mode = Mode::own;
    int32_t speed = 0;
    if (IsCmdOptionAt(tokens, last, L"followSystem"))
        mode = Mode::followSystem;
    else if (IsCmdOptionAt(tokens, last, L"followSystemAuto"))
        mode = Mode::followAuto;
    else
    {
        if (!IsNumberTokenAt(tokens, size_t(last)))
            return CMD_INVALID_TOKENS;
        speed = TruncatedIntegerOf(tokens.back());
        // Negative speeds are refused, but 0 is accepted.
        if (speed < 0)
            return CMD_INVALID_TOKENS;
    }
    for (const std::shared_ptr<NTextbox>& textbox : GetTargetTextboxes(tokens, tokens.size() == 3))
    {
        sTextbox& state = textbox->GetState(NStateGetMethod::PUSH);
        // Both follow options clear the textbox's own speed, and the second flag tells them apart.
        // Choosing an own speed also clears that flag, so the two are never set together here.
        state.has_text_speed = mode == Mode::own;
        state.text_speed_follow_auto = mode == Mode::followAuto;
        // The follow options leave the stored number untouched; has_text_speed says whether it
        // applies.
        if (mode == Mode::own)
            state.textSpeed = speed;
    }
    return CMD_OK;
}

// textBold [textbox] true|false
CommandResult NCommands::Execute_textBold(const ParseInfo& info) { return ExecuteTextStyle(info.tokens, CFaceBuffer::kStyleBold); }

// textShadow [textbox] mode [thickness] [colour] [x y]
CommandResult NCommands::Execute_textShadow(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    // The mode is a number, so a first token that is not one must be the textbox name.
    const bool named = !NHelper::checkStringIsNumber(tokens[1]);
    const size_t i = named ? 2 : 1;
    if (!IsNumberTokenAt(tokens, i))
        return CMD_INVALID_TOKENS;
    const int32_t mode = TruncatedIntegerOf(tokens[i]);
    const int32_t thickness = IsNumberTokenAt(tokens, i + 1) ? TruncatedIntegerOf(tokens[i + 1]) : 0;
    NHelper::ColourFromTokens colour = NHelper::getColourFromTokens(tokens, int32_t(i + 2));
    // Mode 0 may come without a colour and gets a white one; any other mode needs a readable
    // colour.
    if (colour.failed || i + 2 >= tokens.size())
    {
        if (mode != 0)
            return CMD_INVALID_TOKENS;
        colour.colour = CoreMath::Colour(255.f, 255.f, 255.f, 255.f);
    }
    // The offset is looked for behind four colour numbers even when the alpha was left out.
    const size_t x = colour.one_token ? i + 3 : i + 6;
    // Each coordinate falls back to 0 by itself, so x may be given without y.
    const CoreMath::Vector2<int> offset{IsNumberTokenAt(tokens, x) ? TruncatedIntegerOf(tokens[x]) : 0,
                                        IsNumberTokenAt(tokens, x + 1) ? TruncatedIntegerOf(tokens[x + 1]) : 0};
    for (const std::shared_ptr<NTextbox>& textbox : GetTargetTextboxes(tokens, named))
    {
        sTextbox& state = textbox->GetState(NStateGetMethod::PUSH);
        state.SetTextShadow(mode, thickness, offset, colour.colour);
        // The outline values are read only after SetTextShadow has run, so the shown faces get
        // what the settings now hold rather than the raw arguments.
        const CFaceBuffer& settings = state.face_settings;
        const float outline = settings.getOutlineThickness();
        const CoreMath::Vector2<int> outlineOffset = settings.getOutlineOffset();
        const CoreMath::Colour outlineColour = settings.getOutlineColor();
        if (named && !ApplyStyleFunctionToWholeString(*textbox, [&](CFaceBuffer& face) {
                face.setOutlineThickness(outline);
                face.setOutlineOffset(outlineOffset);
                face.setOutlineColor(outlineColour);
                return true;
            }))
            return CMD_ERROR;
    }
    return CMD_OK;
}


} // namespace krw
