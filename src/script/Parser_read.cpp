#include "script/Parser.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/TimeMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/LogClock.h"
#include "foundation/Log.h"
#include "foundation/StopRequest.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "objects/ObjHelper.h"
#include "objects/SpriteAnimationQuery.h"
#include "resources/StreamLoadMgr.h"
#include "script/ParseHandler.h"
#include "script/ParserMgr.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <chrono>

// The parser's turn: its wait resolved, then the line loop. The engine runs in gameplay
// mode only, so the branches of the other run modes (history trimming, parse holds,
// destination lines) are not here.

namespace krw {

namespace {

const std::wstring kTextSkipOn = L"vn_sysTextSkipOn";

bool IsFetchIdle() { return !CStreamLoadMgr::Exists() || CStreamLoadMgr::GetInstance().IsFetchIdle(); }

// A render or fixed-update frame is due. lastLineEndNs is the reading of the timers' clock
// that ended the line before; it answers for the time manager when that reads the same clock.
bool IsFrameDue(int64_t lastLineEndNs)
{
    if (!CTimeMgr::Exists())
        return false;
    const CTimeMgr& time = CTimeMgr::GetInstance();
    return time.ReadsSystemClock() ? time.IsTimeToRenderOrFixedUpdateAt(lastLineEndNs)
                                   : time.IsTimeToRenderOrFixedUpdate();
}

// The system variables of the current game state, or none; one look at the core, since the
// line loop asks for every line.
SysVars* ReadSysVars()
{
    if (!CoreMgr::Exists())
        return nullptr;
    const auto& states = CoreMgr::GetInstance().GetVNStates();
    return states.empty() || !states.back() ? nullptr : states.back()->sysvars.get();
}

// The text-skip switch and the text read method as a line found them, so that a line that
// is run again later meets them unchanged.
class TextReadSnapshot
{
public:
    TextReadSnapshot()
    {
        const SysVars* sysvars = ReadSysVars();
        if (!sysvars)
            return;
        _readMethod = sysvars->sysTextReadMethod;
        const SysVars::UserVars& vars = sysvars->variables.getCurVal();
        if (const auto found = vars.find(kTextSkipOn); found != vars.end())
            _skipOn = found->second.GetBool();
    }

    void Restore() const
    {
        SysVars* sysvars = ReadSysVars();
        if (!_readMethod || !sysvars)
            return;
        sysvars->sysTextReadMethod = *_readMethod;
        if (!_skipOn)
            return;
        SysVars::UserVars& vars = sysvars->variables.pushCurVal();
        if (const auto found = vars.find(kTextSkipOn); found != vars.end())
            found->second.SetFromBool(*_skipOn);
    }

private:
    std::optional<TextReadMethod> _readMethod;
    std::optional<bool> _skipOn;
};

int ReadMethodNumber()
{
    const SysVars* sysvars = ReadSysVars();
    return sysvars ? static_cast<int>(sysvars->sysTextReadMethod) : 0;
}

} // namespace

bool Parser::Continue(double deltaMs)
{
    if (_custom_id.getCurVal().empty() || _filepath_from_krw_top.IsEmpty())
    {
        KRW_FAILED_CHECK("!_custom_id.getCurVal().empty() && !_filepath_from_krw_top.empty()", "");
        return false;
    }
    if (IsFinished())
        return true;

    if (_ParserState != ParserState::WAIT_BTNSEL)
        wait_btn_prefix.setCurVal(std::wstring());

    // Waits on named objects, polled every turn.
    switch (_ParserState)
    {
    case ParserState::WAIT_OBJECT_DESTRUCTION:
    {
        bool anyAlive = false;
        for (const std::wstring& name : _wait_obj_names.getCurVal())
            if (CObjHelper::getObjWithName(name))
            {
                anyAlive = true;
                break;
            }
        if (!anyAlive)
        {
            _wait_obj_names.setCurVal(NameSet{});
            setParserState(ParserState::PARSE_CONT);
        }
        break;
    }
    case ParserState::WAIT_ANIMATION_FINISH:
    {
        bool anyAnimating = false;
        for (const std::wstring& name : _wait_obj_names.getCurVal())
            if (const std::shared_ptr<NObj> obj = CObjHelper::getObjWithName(name);
                obj && IsPlayingLimitedSpriteAnimation(*obj))
            {
                anyAnimating = true;
                break;
            }
        if (!anyAnimating)
        {
            _wait_obj_names.setCurVal(NameSet{});
            setParserState(ParserState::PARSE_CONT);
        }
        break;
    }
    case ParserState::WAIT_TWEEN_FINISH:
        if (CObjHelper::noSyncTweensOnObjs(_wait_obj_names.getCurVal()))
        {
            _wait_obj_names.setCurVal(NameSet{});
            setParserState(ParserState::PARSE_CONT);
        }
        break;
    default:
        _wait_obj_names.setCurVal(NameSet{});
        break;
    }

    // Polled waits and yields, each on the state it finds.
    if (_ParserState == ParserState::WAIT_ASYNC_RESOURCE_FETCH ||
        _ParserState == ParserState::WAIT_THREADED_RESOURCE_FETCH)
    {
        if (!IsFetchIdle())
            return true;
        // The line that asked for the file runs again from its segment and finds it cached.
        setParserState(ParserState::PARSE_CONT);
    }
    if (_ParserState == ParserState::WAIT_PARSE_EVENT &&
        !(CoreMgr::Exists() && CoreMgr::GetInstance().HasPendingParserEventFunction()))
        setParserState(ParserState::PARSE_CONT);
    if (_ParserState == ParserState::ENGINE_STATE_YIELD && CoreHelper::CoreVars().engineState == EngineState::normal)
        setParserState(ParserState::PARSE_CONT);
    if (_ParserState == ParserState::PARALLEL_SCRIPT_YIELD || _ParserState == ParserState::WAIT_CORE_UPDATE)
        setParserState(ParserState::PARSE_CONT);

    if (!allow_parse.getCurVal() || !waiting_for_branch_script_ids.empty() || !waiting_for_temp_parse_ids.empty())
        return true;
    switch (_ParserState)
    {
    case ParserState::PARSE_CONT:
        break;
    case ParserState::WAIT_TIME:
        // Whole update deltas: the wait ends in the first turn whose sum reaches it.
        _script_delay_ms_passed += deltaMs;
        if (_script_delay_ms_passed < _script_delay_ms_total)
            return true;
        Logf(LogType::Info, L"[Parser:Continue] WAIT TIME COMPLETE. duration:{}ms (actual:{}ms)",
             _script_delay_ms_total, _script_delay_ms_passed);
        _ParserState = ParserState::PARSE_CONT;
        _script_delay_ms_total = 0.0;
        _script_delay_ms_passed = 0.0;
        break;
    default:
        return true;
    }
    return ReadScript(-1);
}

bool Parser::ReadScript(int32_t destLine)
{
    if (CoreHelper::CoreVars().closeRequested || _ParserState == ParserState::FORBID_READ)
        return false;
    const auto start = std::chrono::steady_clock::now();
    const int32_t from = readlineno;
    _readDestLine = destLine;

    CParserMgr* const parsers = CParserMgr::Exists() ? &CParserMgr::GetInstance() : nullptr;
    if (parsers)
        parsers->EnterRead();
    ReadScript_Parse();
    if (parsers)
        parsers->LeaveRead();

    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    int32_t mainLine = 0;
    if (CParserMgr::Exists() && CParserMgr::GetInstance().GetParserCount() > 0)
        if (const std::shared_ptr<Parser> main = CParserMgr::GetInstance().MainParser())
            mainLine = main->readlineno;
    Logf(LogType::Info,
         L"[Parser::ReadScript] duration:{}ms. script:'{}'(idx:{}) read until line:{} (from:{}) (main:{}) (read mode:{}) \n\n",
         static_cast<double>(elapsed.count()) / 1000.0, _filepath_from_krw_top.filepath_from_krw_top(), stack_index,
         readlineno, from, mainLine, ReadMethodNumber());
    return true;
}

void Parser::ReadScript_Parse()
{
    CParserMgr* const parsers = CParserMgr::Exists() ? &CParserMgr::GetInstance() : nullptr;
    ++readlineno;
    // Set once a line with a real result (not empty, not inside a block comment) was handled.
    bool yieldFlag = false;
    // One record for every line: its texts keep their storage from line to line.
    ParseHandler::ParseInfo info;
    // One reading of the clock ends a line's timer, starts the next line's and answers
    // whether the turn is over.
    int64_t clockNs = LogClock::NowNs();
    for (;;)
    {
        if (ReadScriptBreak())
            break;
        if (yieldFlag && CoreHelper::CoreVars().runMode != 3)
        {
            if (script_type == kScriptTypeParallel)
            {
                _ParserState = ParserState::PARALLEL_SCRIPT_YIELD;
                break;
            }
            if (IsFrameDue(clockNs))
            {
                _ParserState = ParserState::WAIT_CORE_UPDATE;
                break;
            }
        }

        const uint64_t contentBefore = _content_generation;
        const TextReadSnapshot textRead;
        const int32_t lineBefore = readlineno;
        UpdateSkipMode();
        if (isEOF())
        {
            KRW_FAILED_CHECK("!isEOF()", "");
            return;
        }
        _current_line = _script_lines[static_cast<size_t>(readlineno - 1)];

        info.source.clear();
        info.line = _current_line;
        info.parse_type = 0;
        info.is_skippable_line = IsLineRead().read;
        info.suspend_parsers_until_started = false;
        info.continue_parsing_command_index.reset();
        const CommandResult result = ParseHandler::ParseLine_ClockedByCaller(
            unique_id, info, static_cast<int32_t>(_previous_command_result.getCurVal()), clockNs);
        _previous_command_result.setCurVal(result);

        // The line stopped before its last segment: it is read again in a later turn.
        if (continue_parsing_command_index)
        {
            textRead.Restore();
            break;
        }
        // A command jumped or replaced the script: the skip decision is made again for the
        // new place.
        if (stack_index == 0 && (readlineno != lineBefore || _content_generation != contentBefore))
        {
            textRead.Restore();
            UpdateSkipMode();
        }
        ++readlineno;

        const CommandResult previous = _previous_command_result.getCurVal();
        if (!yieldFlag && previous != CMD_EMPTY_LINE && previous != CMD_IN_BLOCK_COMMENT)
            yieldFlag = true;

        if (!parsers)
            continue;
        parsers->CountReadLine();
        if (parsers->IsReadLineLimitReached())
        {
            if (!parsers->IsReadLineLimitLogged())
            {
                Logf(LogType::Error,
                     L"Parser::ReadScript_Parse breaking. potential infinite loop: read more than limited line count: {}",
                     CParserMgr::GetReadLineLimit());
                parsers->SetReadLineLimitLogged();
            }
            _ParserState = ParserState::PARSE_FIN_MAYBE_INFINITE_LOOP;
            break;
        }
    }
    --readlineno;
}

bool Parser::ReadScriptBreak()
{
    if (_ParserState == ParserState::PARSE_SCRIPT_FIN)
        return true;
    const CoreVars& core = CoreHelper::CoreVars();
    // A signal asked the program to end and the loop has not taken it yet: that is a close
    // request too. Without it a script whose lines never let a frame fall due (a save resets
    // the frame clock, so a loop of saves reads on to the read-line limit, seconds of them)
    // held the close back until the exit watchdog ended the program without it.
    if (core.closeRequested || StopRequested() || core.engineState != EngineState::normal)
    {
        _ParserState = ParserState::ENGINE_STATE_YIELD;
        return true;
    }
    // A tool holding the script (never in gameplay) ends this frame's reading.
    if (CoreVars::IsParseHoldRequested())
    {
        _ParserState = ParserState::PARSE_FIN;
        return true;
    }
    if (isEOF())
    {
        Log(LogType::Info, L"[Parser::ReadScriptBreak] end of file");
        _ParserState = ParserState::PARSE_FIN;
        _eof = true;
        return true;
    }
    // Reading the main script up to a chosen line stops after it, whatever the state.
    if (stack_index == 0 && _readDestLine != -1)
    {
        if (readlineno > _readDestLine)
            return true;
        _ParserState = ParserState::PARSE_CONT;
        return false;
    }
    if (IsWaiting())
        return true;
    if (_ParserState == ParserState::PARSE_CONT)
        return false;
    Logf(LogType::Info, L"[Parser::ReadScriptBreak] _ParserState != PARSE_CONT. _ParserState:{}",
         ParserStateToString(_ParserState));
    return true;
}

} // namespace krw
