// How a textbox lays its text out: word wrap, indents, the characters that may not begin
// or end a line, extra spacing, direction and alignment.
//
//   textWordWrap [textbox] true|false
//   textAutoIndent [textbox] CHARACTERS [EXTRA]
//                          with three tokens, a quoted third token is the characters (the
//                          textbox-name form); else the second token is the characters and
//                          the third the extra offset
//   textIndent [textbox] OFFSET             a non-number is 0
//   textDisallowStart [textbox] CHARACTERS / textDisallowEnd [textbox] CHARACTERS
//                          the characters are added to the set; none is ever taken away
//   textExtraSpacing [textbox] X Y
//   textDir [textbox] vertical|other        any other word is horizontal
//   textAlignment [textbox] left|middle|right
//
// With a name the text on screen follows at once (except for indents and the character
// sets, which the next text takes); textAlignment always re-lays the text out.

#include "commands/CommandHelper.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "commands/entity/CmdHandlerText.h"
#include "expr/BoolLiterals.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "text/Font.h"
#include "text/NTextbox.h"

#include <fmt/xchar.h>

#include <cwchar>

namespace krw {

namespace {



void AddCharacters(std::set<wchar_t>& set, const std::wstring& token)
{
    for (wchar_t c : NHelper::unquoteString(token))
        set.insert(c);
}

// The error line names the handler that meets the backlog textbox.
bool SkipBacklogTextbox(const NTextbox& textbox, const char* handler)
{
    if (!textbox.IsBacklogTextbox())
        return false;
    Log(LogType::Error, AppendSourceLocation(L"cannot apply textAutoIndent to backlog textbox",
                                             MakeSourceLocation(__FILE__, __LINE__, handler)));
    return true;
}

bool IsQuoted(const std::wstring& token) { return token.size() >= 2 && token.front() == L'"' && token.back() == L'"'; }

} // namespace

CommandResult NCommands::Execute_textWordWrap(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    if (!Calc::IsBoolLiteral(tokens.back()))
        return CMD_INVALID_TOKENS;
    const bool named = tokens.size() == 3;
    for (const std::shared_ptr<NTextbox>& textbox : GetTargetTextboxes(tokens, named))
    {
        textbox->GetState(NStateGetMethod::PUSH).wordWrap = Calc::IsTrueLiteral(tokens.back());
        if (named)
            RefreshTextboxText(*textbox);
    }
    return CMD_OK;
}

CommandResult NCommands::Execute_textAutoIndent(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    const bool named = tokens.size() == 4 || (tokens.size() == 3 && IsQuoted(tokens[2]));
    const size_t n = named ? 2 : 1;
    if (n >= tokens.size())
        return CMD_INVALID_TOKENS;
    const int32_t extra = IsNumberTokenAt(tokens, n + 1) ? TruncatedIntegerOf(tokens[n + 1]) : 0;
    for (const std::shared_ptr<NTextbox>& textbox : GetTargetTextboxes(tokens, named))
    {
        if (SkipBacklogTextbox(*textbox, __func__))
            continue;
        sTextbox& state = textbox->GetState(NStateGetMethod::PUSH);
        AddCharacters(state.auto_indent_chars, tokens[n]);
        state.auto_indent_offset_extra = extra;
    }
    return CMD_OK;
}

CommandResult NCommands::Execute_textIndent(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    const int32_t offset = IsNumberTokenAt(tokens, tokens.size() - 1) ? TruncatedIntegerOf(tokens.back()) : 0;
    for (const std::shared_ptr<NTextbox>& textbox : GetTargetTextboxes(tokens, tokens.size() == 3))
        if (!SkipBacklogTextbox(*textbox, __func__))
            textbox->GetState(NStateGetMethod::PUSH).auto_indent_offset = offset;
    return CMD_OK;
}

CommandResult NCommands::Execute_textDisallowStart(const ParseInfo& info)
{
    for (const std::shared_ptr<NTextbox>& textbox : GetTargetTextboxes(info.tokens, info.tokens.size() == 3))
        AddCharacters(textbox->GetState(NStateGetMethod::PUSH).disallow_start_chars, info.tokens.back());
    return CMD_OK;
}

CommandResult NCommands::Execute_textDisallowEnd(const ParseInfo& info)
{
    for (const std::shared_ptr<NTextbox>& textbox : GetTargetTextboxes(info.tokens, info.tokens.size() == 3))
        AddCharacters(textbox->GetState(NStateGetMethod::PUSH).disallow_end_chars, info.tokens.back());
    return CMD_OK;
}

CommandResult NCommands::Execute_textExtraSpacing(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    const size_t y = tokens.size() - 1;
    if (!IsNumberTokenAt(tokens, y - 1) || !IsNumberTokenAt(tokens, y))
        return CMD_INVALID_TOKENS;
    const CoreMath::Vector2<int> spacing{TruncatedIntegerOf(tokens[y - 1]), TruncatedIntegerOf(tokens[y])};
    const bool named = tokens.size() == 4;
    for (const std::shared_ptr<NTextbox>& textbox : GetTargetTextboxes(tokens, named))
    {
        textbox->GetState(NStateGetMethod::PUSH).extra_spacing = spacing;
        if (named)
            RefreshTextboxText(*textbox);
    }
    return CMD_OK;
}

CommandResult NCommands::Execute_textDir(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    const bool vertical = IsCmdOption(tokens.back(), L"vertical");
    const bool named = tokens.size() == 3;
    for (const std::shared_ptr<NTextbox>& textbox : GetTargetTextboxes(tokens, named))
    {
        const std::shared_ptr<Font>& font = textbox->GetState().face_settings.getFont();
        if (!font)
        {
            KRW_FAILED_CHECK("cur_font", "");
            return CMD_ERROR;
        }
        if (vertical && !font->getFontSupportsVertical())
        {
            Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"current font:'{}' doesn't support vertical layouts",
                                                              font->GetFilepath().filepath_from_krw_top())));
            return CMD_FAILED_HANDLED;
        }
        textbox->GetState(NStateGetMethod::PUSH).textVertical = vertical;
        if (named)
            RefreshTextboxText(*textbox);
    }
    return CMD_OK;
}

CommandResult NCommands::Execute_textAlignment(const ParseInfo& info)
{
    const std::wstring& value = info.tokens.back();
    int32_t alignment = 0;
    if (IsCmdOption(value, L"left"))
        alignment = 0;
    else if (IsCmdOption(value, L"middle"))
        alignment = 1;
    else if (IsCmdOption(value, L"right"))
        alignment = 2;
    else
        return CMD_INVALID_TOKENS;
    for (const std::shared_ptr<NTextbox>& textbox : GetTargetTextboxes(info.tokens, info.tokens.size() == 3))
    {
        textbox->GetState(NStateGetMethod::PUSH).textAlignment = alignment;
        RefreshTextboxText(*textbox);
    }
    return CMD_OK;
}

} // namespace krw
