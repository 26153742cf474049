/*
 * Builds a script's parser from a data file or from text in memory and guards the changes of its
 * state. Text is split into lines once, and readlineno then marks how far reading has come, so the
 * end test and the next-line lookup both rest on that count. A state request passes a chain of
 * checks in setParserState and may be refused, turned into another state, or accepted without
 * being stored. The parser manager polls the finished test to take ended scripts off its stack,
 * and the branch and temporary-line ids it clears are what end those waits here.
 */
#include "script/Parser.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "foundation/LogClock.h"
#include "gamestate/SysVars.h"
#include "resources/NStream.h"
#include "resources/StreamLoadMgr.h"
#include "script/CreatedAt.h"
#include "script/ParserMgr.h"
#include "script/ScriptBlockIndex.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace krw {

namespace {

const std::wstring kSeparator(38, L'-');

// 8..29: waits and yields, which another wait may not replace.
bool IsWaitForTransitions(ParserState state)
{
    const auto value = static_cast<uint8_t>(state);
    return value >= 8 && value <= 29;
}

// 8..27: waits that reset the read-line counter and stop reading (the yields excluded).
bool IsWaitForCounting(ParserState state)
{
    const auto value = static_cast<uint8_t>(state);
    return value >= 8 && value <= 27;
}

std::wstring NormalisedCustomId(const std::wstring& customId)
{
    // The stack compares ids as exact text, so ids naming a file must have one spelling or the
    // same script could be pushed twice. The whole text is tested: a full stop in an argument is
    // enough to normalise it.
    return customId.find(L'.') != std::wstring::npos ? NFilepath(customId).filepath_from_krw_top() : customId;
}

} // namespace

std::wstring ParserStateToString(ParserState state)
{
    switch (state)
    {
    case ParserState::FORBID_READ: return L"FORBID_READ";
    case ParserState::PARSE_CONT: return L"PARSE_CONT";
    case ParserState::PARSE_FIN: return L"PARSE_FIN";
    case ParserState::PARSE_SCRIPT_FIN: return L"PARSE_SCRIPT_FIN";
    case ParserState::PARSE_FIN_MAYBE_INFINITE_LOOP: return L"PARSE_FIN_MAYBE_INFINITE_LOOP";
    case ParserState::PARSE_CUT_TEXT_OVERFLOW: return L"PARSE_CUT_TEXT_OVERFLOW";
    case ParserState::TRY_WAIT_CMDFIN: return L"TRY_WAIT_CMDFIN";
    case ParserState::WAIT_TIME: return L"WAIT_TIME";
    case ParserState::WAIT_CMDFIN: return L"WAIT_CMDFIN";
    case ParserState::WAIT_EXTERNAL_SCRIPT_FINISH: return L"WAIT_EXTERNAL_SCRIPT_FINISH";
    case ParserState::WAIT_BTNSEL: return L"WAIT_BTNSEL";
    case ParserState::WAIT_TWEEN_FINISH: return L"WAIT_TWEEN_FINISH";
    case ParserState::WAIT_ANIMATION_FINISH: return L"WAIT_ANIMATION_FINISH";
    case ParserState::WAIT_OBJECT_DESTRUCTION: return L"WAIT_OBJECT_DESTRUCTION";
    case ParserState::WAIT_MSGBOXSEL: return L"WAIT_MSGBOXSEL";
    case ParserState::WAIT_TEXTDISPLAYFIN: return L"WAIT_TEXTDISPLAYFIN";
    case ParserState::WAIT_MOVIEFIN: return L"WAIT_MOVIEFIN";
    case ParserState::WAIT_MOVIEFIN_FREE: return L"WAIT_MOVIEFIN_FREE";
    case ParserState::WAIT_TEXTINPUT: return L"WAIT_TEXTINPUT";
    case ParserState::WAIT_CORE_UPDATE: return L"WAIT_CORE_UPDATE";
    case ParserState::WAIT_ASYNC_RESOURCE_FETCH: return L"WAIT_ASYNC_RESOURCE_FETCH";
    case ParserState::WAIT_THREADED_RESOURCE_FETCH: return L"WAIT_THREADED_RESOURCE_FETCH";
    case ParserState::WAIT_PREVENTCONTINUEREAD: return L"WAIT_PREVENTCONTINUEREAD";
    case ParserState::WAIT_PARSE_EVENT: return L"WAIT_PARSE_EVENT";
    case ParserState::WAIT_STATE_UPDATE: return L"WAIT_STATE_UPDATE";
    case ParserState::PARALLEL_SCRIPT_YIELD: return L"PARALLEL_SCRIPT_YIELD";
    case ParserState::ENGINE_STATE_YIELD: return L"ENGINE_STATE_YIELD";
    }
    // The switch has no default, so a number without a state, such as 7, drops out of it and gives
    // "INVALID: 7".
    return fmt::format(L"INVALID: {}", static_cast<int>(state));
}

// ---- Creation and content --------------------------------------------------------------

Parser::Parser(PrivateTag, const std::wstring& customId)
    : _custom_id(NormalisedCustomId(customId)), obj_create_origin(CoreHelper::CoreVars().originDefault),
      created_at(GetCurCreatedAtText())
{
}

Parser::~Parser()
{
    Logf(LogType::Info, L"Parser destroyed. filename: '{}'. id: '{}'", _filepath_from_krw_top.filepath_from_krw_top(),
         _custom_id.getCurVal());
    Log(LogType::Info, kSeparator + L"\n\n");
}

std::shared_ptr<Parser> Parser::CreateWithContent(const std::wstring& customId, const std::wstring& text,
                                                  uint8_t scriptType)
{
    auto parser = std::make_shared<Parser>(PrivateTag{}, customId);
    parser->_filepath_from_krw_top = NFilepath(L"Parser::CreateWithContent");
    // Written directly because setParserState would refuse PARSE_FIN to a parallel script, and
    // outside gameplay mode would answer true without storing it.
    parser->_ParserState = ParserState::PARSE_FIN;
    parser->script_type = scriptType;
    parser->parsing_scenario.setCurVal(false);
    parser->create_content_from_text(text);
    return parser;
}

std::shared_ptr<Parser> Parser::Create(const std::wstring& customId, const NFilepath& path, uint8_t scriptType)
{
    LogClock clock(fmt::format(L"Parser::Create: {}", path.filepath_from_krw_top()), 0.5f);
    std::shared_ptr<NStream> stream;
    if (CStreamLoadMgr::Exists())
        stream = CStreamLoadMgr::GetInstance().get_stream(path, LIFETIME_DEFAULT, CStreamLoadMgr::PATH_DATA_DIR);
    // Covers both a missing load manager and a stream it could not supply; callers must test for
    // the null result.
    if (!stream)
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"script: {} does not exist", path.filepath_from_krw_top())));
        return nullptr;
    }
    std::shared_ptr<Parser> parser = CreateWithContent(customId, stream->GetText(), scriptType);
    // Replaces the placeholder that CreateWithContent put in; the custom id was already set from
    // the argument and is not derived from this path.
    parser->_filepath_from_krw_top = path;
    Log(LogType::Info, L"\n\n" + kSeparator + L"\n");
    Logf(LogType::Info, L"Parser created. filepath: {}", path.filepath_from_krw_top());
    return parser;
}

void Parser::create_content_from_text(const std::wstring& text)
{
    LogClock clock(std::wstring_view(L"Parser::create_content_from_text"), 0.1f);
    _script_text = text;
    _script_lines = ScriptBlockIndex::SplitLines(_script_text);
    // The index holds block states and bookmark lines of the old text; kept, it would send later
    // jumps to the wrong lines.
    _block_index.reset();
    ++_content_generation;
}

void Parser::reset_with_content(const NFilepath& path, const std::wstring& text)
{
    _filepath_from_krw_top = path;
    // With no bookmark or arguments the id is just the path's text. Only path, id and text change
    // here: readlineno, _eof, the state and the variables stay, so the caller has to position the
    // parser afterwards.
    _custom_id = LineTrackVar<std::wstring>(MakeCustomId(path, {}, {}));
    create_content_from_text(text);
    Logf(LogType::Info, L"[Parser::reset_with_content] filename: '{}'", path.filepath_from_krw_top());
}

// For a path whose text is a.txt, bookmark start and arguments 1 and 2, the result is "a.txt start
// 1 2". An empty bookmark adds nothing, but an empty argument still adds its blank.
std::wstring Parser::MakeCustomId(const NFilepath& path, const std::wstring& bookmark,
                                  const std::vector<std::wstring>& arguments)
{
    std::wstring id = path.filepath_from_krw_top();
    if (!bookmark.empty())
        id += L' ' + bookmark;
    for (const std::wstring& argument : arguments)
        id += L' ' + argument;
    return id;
}

bool Parser::ResetForJump(bool full)
{
    // The index belongs to the line being left; kept, it would make the target line start at a
    // later segment and skip its first commands.
    continue_parsing_command_index.reset();
    last_line_tried_blank_autowait.setCurVal(kInitialBlankAutowaitLine);
    if (full)
    {
        variables.setCurVal(Vars{});
        using_macros.setCurVal(true);
        ResetLineTrackedFlags();
    }
    return true;
}

void Parser::ResetLineTrackedFlags()
{
    auto_on_camera.setCurVal(false);
    // Goes back to the value the parser was constructed with, even if the engine-wide default has
    // changed since.
    obj_create_origin.setCurVal(obj_create_origin.Initial());
    ui_basic_res.setCurVal(UIBasicRes{});
}

std::wstring Parser::GetWaitBtnPrefix() const { return wait_btn_prefix.getCurVal(); }

std::wstring Parser::GetNextLineText() const
{
    // Lines are numbered from 1 and the vector from 0, so readlineno is itself the index of the
    // next line. With 3 lines, 0 gives the first and 3 gives empty text.
    if (readlineno < 0 || static_cast<size_t>(readlineno) >= _script_lines.size())
        return {};
    return _script_lines[static_cast<size_t>(readlineno)];
}

// ---- States ----------------------------------------------------------------------------

bool Parser::setParserState(ParserState state)
{
    // True means the request was accepted, not that the state changed; a caller that needs the
    // outcome must read getParserState.
    const ParserState cur = _ParserState;
    if (state == ParserState::PARSE_FIN && script_type != kScriptTypeOrdinary)
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"cannot wait on non main stack script. parserIdx: {}", stack_index)));
        return false;
    }
    // Going from WAIT_TIME (9) to WAIT_CMDFIN (10) is refused, and so is setting the same wait
    // again. A wait is left through a state outside the range, such as PARSE_CONT (1).
    if (IsWaitForTransitions(state) && IsWaitForTransitions(cur))
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"invalid operation. trying to set parser state: {} from state: {}",
                                                          ParserStateToString(state), ParserStateToString(cur))));
        return false;
    }
    if (state != ParserState::PARSE_CONT && state != ParserState::PARSE_FIN && state != ParserState::PARSE_SCRIPT_FIN &&
        state != ParserState::TRY_WAIT_CMDFIN)
        Logf(LogType::Info, L"setting parser idx: {} to new state: {}", stack_index, ParserStateToString(state));
    // Repeating PARSE_SCRIPT_FIN on a finished parser also ends here with false, which does no
    // harm when the manager ends all parsers above a screen space.
    if (cur == ParserState::PARSE_SCRIPT_FIN)
    {
        Log(LogType::Warning, L"[Parser::setParserState] parser state currently: PARSE_SCRIPT_FIN. preventing state change");
        return false;
    }
    ParserState target = state;
    // Index 0 has no caller to return to, so finishing becomes a refusal in run mode 1 and
    // otherwise a pause in PARSE_FIN.
    if (state == ParserState::PARSE_SCRIPT_FIN && stack_index == 0)
    {
        if (CoreHelper::CoreVars().runMode == 1)
        {
            Log(LogType::Error, L"script_fin should not be used in script index 0.");
            return false;
        }
        if (!IsGameplayMode())
            return true;
        target = ParserState::PARSE_FIN;
    }
    // The yields (28 and 29) skip this block: they leave the line counter alone and are stored
    // even outside gameplay mode.
    if (target == ParserState::PARSE_FIN || IsWaitForCounting(target))
    {
        if (CParserMgr::Exists())
            CParserMgr::GetInstance().ResetReadLineCount();
        // Outside gameplay mode a pause or wait counts as accepted but is not stored, so the
        // parser keeps its present state.
        if (!IsGameplayMode())
            return true;
    }
    _ParserState = target;
    return true;
}

bool Parser::isEOF() const
{
    // Having read the last line is not yet the end: with 3 lines, readlineno 3 is still inside and
    // 4 is past it.
    return _eof || readlineno > static_cast<int32_t>(_script_lines.size());
}

bool Parser::IsFinished() const
{
    if (isEOF())
        return true;
    // The main parser, at index 0, can finish only by running out of lines, and the manager leaves
    // it on the stack even then.
    return stack_index > 0 && _ParserState == ParserState::PARSE_SCRIPT_FIN;
}

bool Parser::IsWaiting() const
{
    // These ids count whatever the state is, so a parser in PARSE_CONT still waits until the
    // manager has erased the last of them.
    if (!waiting_for_branch_script_ids.empty() || !waiting_for_temp_parse_ids.empty())
        return true;
    if (_ParserState == ParserState::WAIT_PARSE_EVENT && CoreMgr::Exists() &&
        CoreMgr::GetInstance().HasPendingParserEventFunction())
        return true;
    if (IsWaitForCounting(_ParserState))
    {
        Logf(LogType::Info, L"parser wait event. _ParserState:{}", ParserStateToString(_ParserState));
        return true;
    }
    return false;
}

void Parser::SetScriptDelay(int32_t ms)
{
    // Zero is accepted and still enters WAIT_TIME. An ignored call leaves an earlier delay as it
    // was.
    if (ms < 0 || !IsGameplayMode())
        return;
    if (CoreHelper::SysVars_Exists() && CoreHelper::SysVars().sysTextReadMethod == TextReadMethod::skip)
        return;
    _script_delay_ms_total = ms;
    _script_delay_ms_passed = 0.0;
    // Stored directly, without the checks of setParserState, so a new delay during a running one
    // starts again from 0 ms.
    _ParserState = ParserState::WAIT_TIME;
}

} // namespace krw
