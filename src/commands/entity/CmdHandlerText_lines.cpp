// Dialogue lines: the new-page and continuation prefixes, the lines of a text block, the
// escapes of shown text, and the settings of the automatic stops after a line.

#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "commands/entity/CmdHandlerText.h"
#include "core/CoreHelper.h"
#include "expr/BoolLiterals.h"
#include "expr/VarParserMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/Entities.h"
#include "gamestate/GameStateMgr.h"
#include "gamestate/SysVars.h"
#include "objects/ObjHelper.h"
#include "platform/MyAppAbstract.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "text/Backlog.h"
#include "text/NTextbox.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <cwchar>
#include <vector>

namespace krw {

namespace {

// Puts scenario lines on screen: Handle_line finds the textbox, decides between a new page and a
// continuation, resolves the escapes, lets the textbox lay the text out, then passes the result to
// the backlog and the clipboard. Text that did not fit waits in the textbox state as
// text_overflow_next, and the next call shows it in place of its own text. Stops work by setting
// the source parser to PARSE_FIN, so they need a parser, while display works without one. The
// setting commands only write to SysVars, which Handle_line reads anew for each line.
std::function<void()>& RollbackPointAdder()
{
    static std::function<void()> adder;
    return adder;
}

// Null when there is no parser manager or it holds no parser, so callers must treat the parser as
// optional.
std::shared_ptr<Parser> SourceParser(const ParseInfo& info)
{
    if (!CParserMgr::Exists() || CParserMgr::GetInstance().GetParserCount() == 0)
        return nullptr;
    return CParserMgr::GetInstance().GetParserByUniqueIdOrCur(info.source_parser_unique_id);
}

// The parser reads no further line until the continue command resumes it.
void StopAfterLine(Parser* parser)
{
    if (parser)
        parser->setParserState(ParserState::PARSE_FIN);
    // The rollback point does not depend on the parser: it is added even when there was none to
    // stop.
    if (CoreHelper::SysVars().rollbackPointAutoAddMethod.getCurVal() == RollbackPointAutoAdd::on_text_line)
    {
        // A registered adder takes the place of the game state manager's own call; the two never
        // both run for one stop.
        if (const std::function<void()>& adder = RollbackPointAdder())
            adder();
        else if (CGameStateMgr::Exists())
            CGameStateMgr::GetInstance().addRollbackPoint();
    }
}

// A page of which not one character fits would come back as the whole remainder on every
// resume, and the script would never advance: it is dropped instead, with one warning per
// textbox.
void WarnTextDoesNotFit(const std::shared_ptr<NTextbox>& textbox)
{
    // Weak pointers keep the list from holding closed textboxes alive. Comparing through lock()
    // also means a new textbox at the address of a destroyed one still gets its own warning.
    static std::vector<std::weak_ptr<NTextbox>> warned;
    std::erase_if(warned, [](const std::weak_ptr<NTextbox>& seen) { return seen.expired(); });
    for (const std::weak_ptr<NTextbox>& seen : warned)
        if (seen.lock() == textbox)
            return;
    warned.push_back(textbox);
    Log(LogType::Warning, fmt::format(L"text does not fit textbox: '{}'. overflow dropped", textbox->GetName()));
}

// The token is checked before the write, so an invalid argument leaves the setting as it was.
CommandResult SetBoolSetting(const ParseInfo& info, LineTrackVar<bool>& setting)
{
    if (!NHelper::checkTokensAreBools(info.tokens, {1}))
        return CMD_INVALID_TOKENS;
    setting.setCurVal(Calc::IsTrueLiteral(info.tokens[1]));
    return CMD_OK;
}

} // namespace

// Replaces any earlier adder; an empty function brings back the call to the game state manager.
void SetTextStopRollbackPointAdder(std::function<void()> adder) { RollbackPointAdder() = std::move(adder); }

// Works in a fixed order: quotes and braces, then backslash escapes, then macros. The text a\nb\w
// becomes a, a line break and b, with wait_flag set and no character left for the \w.
TextEscapes ApplyTextEscapes(const ParseInfo& info, const std::wstring& text)
{
    std::wstring unquoted = CVarParserMgr::Exists() ? CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(text)
                                                    : NHelper::unquoteString(text);
    // Done before the escapes are read, so a carriage return cannot stand between a backslash and
    // its letter.
    std::erase(unquoted, L'\r');

    TextEscapes out;
    out.text.reserve(unquoted.size());
    for (size_t i = 0; i < unquoted.size(); ++i)
    {
        const wchar_t c = unquoted[i];
        if (c != L'\\')
        {
            out.text.push_back(c);
            continue;
        }
        // Steps onto the escaped character, which the loop then passes over. A single backslash at
        // the end of the text is dropped.
        if (++i == unquoted.size())
            break;
        switch (unquoted[i])
        {
        case L'n':
            out.text.push_back(L'\n');
            break;
        case L'\\':
            out.text.push_back(L'\\');
            break;
        // The formatter reads a backslash before an angle bracket as a literal bracket.
        case L'<':
        case L'>':
            out.text.push_back(L'\\');
            out.text.push_back(unquoted[i]);
            break;
        case L'c':
            out.continue_flag = true;
            break;
        case L'w':
            out.wait_flag = true;
            break;
        // An unknown escape loses both its characters: a\qb is shown as ab.
        default:
            break;
        }
    }

    // Macros see the finished text, with real line breaks in it. A backslash sequence that a macro
    // brings in is therefore not resolved here.
    const std::shared_ptr<Parser> parser = SourceParser(info);
    if (parser && parser->using_macros.getCurVal() && CoreHelper::SysVars_Exists())
    {
        const MacroTable& macros = CoreHelper::SysVars().stringMacros.getCurVal();
        if (!macros.empty())
            out.text = macros.ApplyAsPatterns(std::move(out.text));
    }
    return out;
}

// The line in info still carries its prefix, also for table rows, whose caller builds one.
// CMD_RETRY means that text is left over and the line has to run again.
CommandResult Handle_line(const std::wstring& name, const ParseInfo& info, bool newPage,
                          const TableTextInfo* tableLine)
{
    // Without a game state there is no current textbox either.
    const bool hasVars = CoreHelper::SysVars_Exists();
    std::shared_ptr<NTextbox> textbox;
    if (name.empty())
        textbox = hasVars ? CoreHelper::SysVars().GetCurTextbox() : nullptr;
    else if (const std::optional<std::shared_ptr<NObj>> found =
                 CObjHelper::getObjWithName_andOfType(name, {NType::text, NType::textbox}, true))
        textbox = std::static_pointer_cast<NTextbox>(*found);
    // Catches a failed lookup as well as a lookup that succeeded with a null pointer.
    if (!textbox)
    {
        const std::wstring current = hasVars ? CoreHelper::SysVars().GetCurUseTextareaName() : std::wstring();
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(
                                L"no textbox exists with name: '{}'. cannot display line (curUseTextbox: '{}')", name,
                                current)));
        return CMD_ERROR;
    }
    SysVars& vars = CoreHelper::SysVars();

    textbox->GetState(NStateGetMethod::PUSH);
    const std::wstring textboxName = textbox->GetName();
    if (!newPage)
    {
        if (textbox->GetNType() == NType::text)
        {
            Log(LogType::Error,
                KRW_WITH_LOCATION(fmt::format(L"'text' objs cannot continue text. name: '{}'", textboxName)));
            return CMD_ERROR;
        }
        // Rows in table_text_infos are what a change of column shows again; a regular line has no
        // row there and could not be rebuilt with them.
        if (!textbox->GetState().table_text_infos.empty() && !tableLine)
        {
            Log(LogType::Error,
                KRW_WITH_LOCATION(fmt::format(
                    L"cannot continue a regular scenario line from a textbox using a text table line. name: '{}'",
                    textboxName)));
            return CMD_ERROR;
        }
    }

    const std::shared_ptr<Parser> parser = SourceParser(info);
    // The line "Hello loses one character, -"Hello loses two. A line no longer than its prefix
    // gives empty text.
    const size_t prefixLength = newPage ? 1 : 2;
    std::wstring text = info.line.size() > prefixLength ? info.line.substr(prefixLength) : std::wstring();

    // Table rows skip this block, so an empty cell goes on to be shown and is not taken for a
    // blank script line.
    if (!tableLine)
    {
        if (parser)
            parser->parsing_scenario.setCurVal(true);
        if (NHelper::trim(text).empty())
        {
            // A run of blank lines stops once: the line right after a blank line that was
            // tried does not stop again.
            if (parser && vars.textAutoWait.getCurVal() == TextAutoWaitMethod::method2)
            {
                if (int64_t(parser->readlineno) >= int64_t(parser->last_line_tried_blank_autowait.getCurVal()) + 2)
                    StopAfterLine(parser.get());
                // Recorded even when nothing stopped; otherwise the third blank line of a run
                // would stop again.
                parser->last_line_tried_blank_autowait.setCurVal(parser->readlineno);
            }
            return CMD_OK;
        }
    }

    // Each leading dot becomes a line break: ..Hi is shown as two breaks and Hi. For a line of
    // dots alone the search finds nothing, and min brings the count back to the length.
    const size_t dots = std::min(text.find_first_not_of(L'.'), text.size());
    text = std::wstring(dots, L'\n') + text.substr(dots);

    bool pageDecision = newPage;
    {
        sTextbox& state = textbox->GetState();
        // Waiting overflow wins over the text of this line, which is the same line run again after
        // CMD_RETRY. It opens a new page even for a continuation, as the old page is full.
        if (!state.text_overflow_next.empty())
        {
            text = std::move(state.text_overflow_next);
            state.text_overflow_next.clear();
            pageDecision = true;
        }
        else if (!newPage && vars.textAutoNewline.getCurVal())
            text.insert(text.begin(), L'\n');
    }

    const TextEscapes escaped = ApplyTextEscapes(info, text);
    // Copied before ShowText changes the state; the part added by this line is worked out from it
    // below.
    const std::wstring prevText = textbox->GetState().text;
    // A continuation in an empty textbox has nothing to continue, so it is shown and logged as a
    // new page.
    const bool showAsNewPage = pageDecision || prevText.empty();
    if (!textbox->ShowText(escaped.text, showAsNewPage, true, info.is_skippable_line))
        return CMD_ERROR;

    sTextbox& state = textbox->GetState();
    if (tableLine)
    {
        // A new page forgets the rows of the old one, a continuation adds to them, so the list
        // follows what the page holds.
        if (showAsNewPage)
            state.table_text_infos.clear();
        state.table_text_infos.push_back(*tableLine);
    }
    else
        state.table_text_infos.clear();

    std::wstring backlogText = state.text;
    if (!pageDecision && !prevText.empty())
    {
        // The cut below is only right if the old text is still the start of the new one. Old text
        // Hello and new text Hello you give the backlog the last four characters.
        if (!NHelper::strContainsStrAtStart(state.text, prevText))
        {
            ReportFailedCheckW("NHelper::strContainsStrAtStart(newText, prevText)", __FILE__, __LINE__, __func__,
                               fmt::format(L"newText: '{}' prevText: '{}'", state.text, prevText));
            return CMD_ERROR;
        }
        backlogText = state.text.substr(prevText.size());
    }

    if (const std::shared_ptr<NBacklog>& backlog = CoreHelper::Entities().pBacklog)
        if (!backlog->pushNewLine(backlogText, showAsNewPage))
            return CMD_ERROR;

    // The whole text is copied, including any part that did not fit on this page.
    CoreHelper::App()->CopyToClipboard(NHelper::toUtf8(escaped.text));

    // \w stops under every method, and \c only cancels the stop of method1; with both in one line,
    // \w wins.
    if (escaped.wait_flag || (!escaped.continue_flag && vars.textAutoWait.getCurVal() == TextAutoWaitMethod::method1))
        StopAfterLine(parser.get());

    if (vars.textOverflowAutoWait.getCurVal() && !state.text_overflow_next.empty())
    {
        // Only a fresh page proves that nothing fits: on a continued page the whole text can come
        // back simply because the page was already full.
        if (showAsNewPage && state.text_overflow_next == escaped.text)
        {
            WarnTextDoesNotFit(textbox);
            state.text_overflow_next.clear();
            return CMD_OK;
        }
        // Set directly and not through StopAfterLine, so this stop adds no rollback point of its
        // own.
        if (parser)
            parser->setParserState(ParserState::PARSE_FIN);
        return CMD_RETRY;
    }
    return CMD_OK;
}

// "text: a new page in the current textbox.
CommandResult NCommands::Execute_line(const ParseInfo& info) { return Handle_line(L"", info, true); }

// -"text: the text continues the current page.
CommandResult NCommands::Execute_lineCont(const ParseInfo& info) { return Handle_line(L"", info, false); }

// textOverflowAutoWait true|false
CommandResult NCommands::Execute_textOverflowAutoWait(const ParseInfo& info)
{
    return SetBoolSetting(info, CoreHelper::SysVars().textOverflowAutoWait);
}

// textAutoNewline true|false
CommandResult NCommands::Execute_textAutoNewline(const ParseInfo& info)
{
    return SetBoolSetting(info, CoreHelper::SysVars().textAutoNewline);
}

// textAutoWait method: the method is one byte, so the number wraps into it (257 is method 1,
// -1 is 255, which stops nowhere).
CommandResult NCommands::Execute_textAutoWait(const ParseInfo& info)
{
    if (!NHelper::checkStringIsNumber(info.tokens[1]))
        return CMD_INVALID_TOKENS;
    const long method = std::wcstol(info.tokens[1].c_str(), nullptr, 10);
    CoreHelper::SysVars().textAutoWait.setCurVal(
        static_cast<TextAutoWaitMethod>(static_cast<int8_t>(static_cast<uint8_t>(method))));
    return CMD_OK;
}

} // namespace krw
