// Positioning a parser: after a number of lines, on a bookmark, in another script file; and
// binding the values a jump or a call passes to the parameters of the bookmark reached.
//
// Every positioning derives the two block states (block comment, scenario text) that the
// reading loop carries from line to line, as a scan from the first line would; the scan is
// done once per script text (ScriptBlockIndex) and kept until the text changes.

#include "script/Parser.h"

#include "core/CoreHelper.h"
#include "commands/Command.h"
#include "commands/CommandMgr.h"
#include "commands/CommandTable.h"
#include "expr/VarParserMgr.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "foundation/LogClock.h"
#include "gamestate/SysVars.h"
#include "resources/NStream.h"
#include "resources/StreamLoadMgr.h"
#include "script/ParseHandler.h"
#include "script/ScriptBlockIndex.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace krw {

namespace {

// The line a jump logs, built by appending: a loop jumps many thousand times a second, and
// formatting costs more than the rest of the jump.
std::wstring JumpLogLine(int32_t fromLine, const std::wstring& bookmark, int32_t toLine, int32_t mainLine)
{
    const auto appendNumber = [](std::wstring& text, int32_t value) {
        const fmt::format_int digits(value);
        text.append(digits.data(), digits.data() + digits.size());
    };
    std::wstring text;
    // Room for the three numbers and the line feed the log adds.
    text.reserve(112 + bookmark.size());
    text.append(L"\n[warp_to_bookmark] jumping from line:");
    appendNumber(text, fromLine);
    text.append(L" to found bookmark: '").append(bookmark).append(L"' (line:");
    appendNumber(text, toLine);
    text.append(L")(main:");
    appendNumber(text, mainLine);
    text.push_back(L')');
    return text;
}

// The jump's scope timer label, made only for a jump slow enough to be reported.
std::wstring WarpToBookmarkTimerLabel(const void*) { return L"Parser::warp_to_bookmark"; }

} // namespace

const ScriptBlockIndex& Parser::BlockIndex() const
{
    const ScriptBlockIndex::BlockState initial{_previous_command_result.Initial(), parsing_scenario.Initial()};
    if (!_block_index || !_block_index->IsFor(initial) || _block_index->LineCount() != _script_lines.size())
        _block_index = std::make_shared<const ScriptBlockIndex>(_script_lines, initial);
    return *_block_index;
}

void Parser::ApplyBlockState(int32_t lineCount)
{
    const ScriptBlockIndex::BlockState state = BlockIndex().StateAfter(static_cast<size_t>(std::max(lineCount, 0)));
    parsing_scenario.setCurVal(state.scenario);
    _previous_command_result.setCurVal(static_cast<CommandResult>(state.comment));
}

bool Parser::warp_to_line(int32_t lineCount)
{
    const int32_t target = std::max(lineCount, 0);
    _eof = false;
    _current_line.clear();
    const auto lines = static_cast<int64_t>(_script_lines.size());
    // At most the position just past the last line, where the next read finds the end.
    if (target > lines + 1)
    {
        Log(LogType::Error, fmt::format(L"could not jump to line: '{}'. ", target) + L"is eof.");
        return false;
    }
    readlineno = target;
    ApplyBlockState(target);
    return true;
}

bool Parser::warp_to_bookmark(const std::wstring& bookmark)
{
    // A label that evaluated to nothing (jump "", a variable left empty) is the script's
    // doing: the check is logged, and shows no fatal box.
    if (bookmark.empty())
    {
        KRW_DATA_CHECK_FAILED("!bookmark.empty()", "");
        return false;
    }
    LogClock clock(&WarpToBookmarkTimerLabel, nullptr, 0.1f);

    _eof = false;
    _current_line.clear();
    const std::optional<int32_t> found = BlockIndex().FindBookmark(bookmark);
    if (!found)
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(
                L"[warp_to_bookmark] bookmark: '{}' does not exist. \nscript will be in invalid state.", bookmark)));
        return false;
    }

    Log(LogType::Info, JumpLogLine(readlineno, bookmark, *found, GetCurReadLineNo()));
    _current_line.assign(NHelper::trimView(_script_lines[static_cast<size_t>(*found - 1)]));
    readlineno = *found;
    ApplyBlockState(*found);
    return true;
}

bool Parser::PushScriptVarValues(const std::vector<std::wstring>& values)
{
    if (CoreHelper::CoreVars().runMode != 1)
        Logf(LogType::Info, L"PushScriptVarValues: {}", NHelper::joinWithSpaces(values));
    if (values.empty())
        return true;

    std::wstring line = NHelper::trim(_current_line);
    if (!line.empty() && line.front() == L'~')
        line.erase(0, 1);
    const std::vector<std::wstring> bookmark_tokens = ParseHandler::Tokenize(line, false, false);
    const CommandTable* commands = nullptr;
    if (CCommandMgr::Exists() && CCommandMgr::GetInstance().IsInitialised())
        commands = CCommandMgr::GetInstance().Commands();
    if (!commands || !commands->bookmark || !commands->bookmark->checkCommandMatch(bookmark_tokens))
    {
        KRW_FAILED_CHECK("krw::CCommandMgr::GetInstance().Commands().bookmark->checkCommandMatch(bookmark_tokens)", "");
        return false;
    }

    Vars& locals = variables.pushCurVal();
    const SysVars::UserVars* globals =
        CoreHelper::SysVars_Exists() ? &CoreHelper::SysVars().variables.getCurVal() : nullptr;
    for (size_t i = 2; i < bookmark_tokens.size(); ++i)
    {
        const std::wstring& name = bookmark_tokens[i];
        if (!IsValidVarName(name))
        {
            Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"'{}' is not a valid variable name", name)));
            return false;
        }
        if (locals.count(name) != 0)
        {
            Log(LogType::Error,
                KRW_WITH_LOCATION(fmt::format(L"script var: '{}' already exists! cannot overwrite. likely due to jump "
                                              L"with var + same name script var.",
                                              name)));
            return false;
        }
        if (globals)
        {
            const auto existing = globals->find(name);
            if (existing != globals->end())
            {
                Log(LogType::Error,
                    KRW_WITH_LOCATION(fmt::format(L"script var: '{}' already exists as type: {}. cannot overwrite. ",
                                                  name, existing->second.GetRangeString())));
                return false;
            }
        }

        // The evaluated token itself: an argument that names a variable binds that
        // variable's own token.
        Calc::TokenPtr value;
        if (i - 2 < values.size())
        {
            if (CVarParserMgr::Exists())
                value = CVarParserMgr::GetInstance().GetVarParser().Parse(values[i - 2], true);
            if (!value)
                value = Calc::Token::CreateInvalid();
        }
        else
            value = Calc::Token::CreateUndefined();
        VNVar& bound = locals[name];
        bound.value = std::move(value);
        bound.range = VNVarRange::TEMP_LOCAL;
    }
    return true;
}

bool Parser::warp_to_script(const NFilepath& path, const std::wstring& bookmark)
{
    SaveCurReadlineTracker();

    std::shared_ptr<NStream> stream;
    if (CStreamLoadMgr::Exists())
        stream = CStreamLoadMgr::GetInstance().get_stream(path, LIFETIME_DEFAULT, CStreamLoadMgr::PATH_DATA_DIR);
    if (!stream)
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(
                L"[Parser::warp_to_script] FAILED! dest-script:{}, dest-bookmark:{} (could not read text file)",
                path.filepath_from_krw_top(), bookmark)));
        return false;
    }
    // Decoded as script creation decodes it: the stream's text.
    const std::wstring text = stream->GetText();

    _custom_id.setCurVal(MakeCustomId(path, bookmark, {}));
    _filepath_from_krw_top = path;
    _eof = false;
    create_content_from_text(text);
    readlineno = 0;
    _current_line.clear();
    // Only the initial values of the block states remain.
    parsing_scenario = LineTrackVar<bool>(parsing_scenario.Initial());
    _previous_command_result = LineTrackVar<CommandResult>(_previous_command_result.Initial());

    // A bookmark the new script lacks leaves it loaded, at line 0. Its read marks come with
    // it there too: without them the old script's marks stayed active for it, counted its
    // lines as read and were saved under its name.
    if (!bookmark.empty() && !warp_to_bookmark(bookmark))
    {
        LoadCurReadlineTracker();
        return false;
    }

    Logf(LogType::Info, L"[warp_to_script] script jump complete. current_script:'{}', bookmark:'{}'",
         path.filepath_from_krw_top(), bookmark);
    LoadCurReadlineTracker();
    return true;
}

} // namespace krw
