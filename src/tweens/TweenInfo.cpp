/*
 * Sets up a tween, decides when its run is over and ties it to the script that made it.
 * Construction settles the running time once in _duration_ms; CheckFinished compares the step's
 * clock with that value and, when another run follows, rewrites passed_ms and, where needed, the
 * value lists. SetRepetitions reads tween_play_type, so the play type has to be set before it is
 * called. SetSourceParser stores the script's unique id, and
 * release_parser_sync_cmd_state_if_needed later uses that id to find the waiting script.
 */
#include "tweens/TweenInfo.h"

#include "core/CoreHelper.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "gamestate/LineTrackVar.h"
#include "gamestate/SysVars.h"
#include "objects/NObj.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "tweens/TweenHelper.h"
#include "tweens/TweenKinds.h"

#include <algorithm>
#include <cmath>

namespace krw {

namespace {

// The screen space on top of the stack when the tween starts.
std::wstring CurrentScreenspaceName()
{
    if (!CoreHelper::SysVars_Exists())
        return {};
    const auto& stack = CoreHelper::SysVars().screenSpaceStack.getCurVal();
    return stack.empty() ? std::wstring() : stack.back().name;
}

// The parser whose line runs now; none without a parser manager or an empty stack.
std::shared_ptr<Parser> TweenParsingParser()
{
    if (!CParserMgr::Exists() || CParserMgr::GetInstance().GetParserCount() == 0)
        return nullptr;
    return CParserMgr::GetInstance().CurParser_Parsing_Optional();
}

} // namespace

TweenInfo::TweenInfo(Target&& target_, TweenType tweenType_, TweenMethod tweenMethod_, const Duration& duration_,
                     std::vector<float> initVals_, std::vector<float> destVals_, bool killEntityWhenDone_)
    : target(std::move(target_)),
      tweenType(tweenType_),
      method(tweenMethod_),
      killEntityWhenDone(killEntityWhenDone_),
      trigger_line(GetCurReadLineNo()),
      screenspace_name(CurrentScreenspaceName()),
      duration(duration_),
      initVals(std::move(initVals_)),
      destVals(std::move(destVals_))
{
    // Moving a variant that holds a raw pointer only copies the pointer, so the caller's target is
    // emptied by hand; otherwise both would still name the object.
    target_ = std::monostate{};
    if (initVals.size() != destVals.size())
        KRW_FAILED_CHECK("initVals.size() == destVals.size()", "");
    if (method == TweenMethod::unknown)
        KRW_FAILED_CHECK("tweenMethod_ != TweenMethod::unknown", "");

    switch (duration.type)
    {
    // An endless_timed tween gets a running time too, although CheckFinished never ends it by that
    // time.
    case total_time_ms:
    case endless_timed:
        _duration_ms = duration.time;
        break;
    case unit_per_sec:
        // The speed applies to the straight-line distance between the two lists: from {0, 0} to
        // {30, 40} is 50 units, and 100 units per second gives 50 / 100 * 1000 = 500 ms. With an
        // easing method _duration_ms stays 0, so CheckFinished ends the tween at its first check.
        if (method == TweenMethod::Linear)
        {
            double sum = 0.0;
            // Unequal lists are only reported above, so the shorter length keeps the loop inside
            // both.
            const size_t count = std::min(initVals.size(), destVals.size());
            for (size_t i = 0; i < count; ++i)
            {
                const float difference = destVals[i] - initVals[i];
                sum += static_cast<double>(difference) * static_cast<double>(difference);
            }
            _duration_ms = std::sqrt(sum) / duration.time * 1000.0;
        }
        else
            Log(LogType::Error,
                KRW_WITH_LOCATION(L"cannot use unit_per_sec tween on acceleration != TweenMethod::Linear"));
        break;
    case endless:
        break;
    default:
        KRW_FAILED_CHECK("false", "");
        break;
    }
    // A speed of 0 divides by zero (an infinite or undefined time): the tween then has no
    // time to run, like any other time that is not a finite one.
    if (!std::isfinite(_duration_ms) || _duration_ms < 0.0)
        _duration_ms = 0.0;
}

bool TweenInfo::IsFixedUpdate() const
{
    return method != TweenMethod::Linear && duration.type != total_time_ms;
}

bool TweenInfo::CheckFinished(double& t)
{
    // Tested before the duration type, so a one-frame tween ends even when it is endless.
    if (duration.one_frame_only)
        return true;
    if (duration.type == endless || duration.type == endless_timed)
        return false;
    if (t < _duration_ms)
        return false;
    // Has to come before the play types: a repeat without length would otherwise restart at every
    // check. It ends a hold as well.
    if (_duration_ms == 0.0)
        return true;
    if (_duration_ms < 0.0)
        return false;
    if (tween_reps_dest >= 0)
    {
        // Counting comes before the restart, so the last run ends with the target at its
        // destination instead of swapping or jumping back. With tween_reps_dest 3 the third run
        // end raises the count from 2 to 3 and finishes; -1 skips the count and sets no limit.
        ++tween_reps_cur;
        if (tween_reps_cur >= tween_reps_dest)
            return true;
    }
    switch (tween_play_type)
    {
    case once:
        return true;
    case back_and_forth:
        // The next half-run simply reads the lists the other way round, 0 to 100 and then 100 to
        // 0. The distance is the same, so _duration_ms stays valid for a speed too.
        std::swap(initVals, destVals);
        passed_ms = 0.0;
        t = 0.0;
        return false;
    case repeat:
    {
        passed_ms = 0.0;
        t = 0.0;
        // The relative form of a command (its name ending in "2") goes on from where the
        // run ended; any other jumps back to the start values.
        const std::vector<std::wstring> tokens = ParseHandler::Tokenize(tween_loop_cmd, false, false);
        if (!tokens.empty() && !tokens.front().empty() && tokens.front().back() == L'2')
        {
            // Shifts both ends by one run's distance: 10 to 30 becomes 30 to 50, then 50 to 70.
            // The old start is kept in a local because initVals is overwritten before the
            // difference is taken.
            for (size_t i = 0; i < destVals.size() && i < initVals.size(); ++i)
            {
                const float start = initVals[i];
                initVals[i] = destVals[i];
                destVals[i] = destVals[i] + (destVals[i] - start);
            }
            return false;
        }
        // Both ends hold the start values during this one applyTween call, which puts the target
        // back there. The real destination and time are saved first and restored after it, since
        // the next run needs them.
        const std::vector<float> dest = destVals;
        const double time = duration.time;
        destVals = initVals;
        duration.time = 0.0;
        applyTween(*this, 0.0, 0.0);
        destVals = dest;
        duration.time = time;
        return false;
    }
    // A hold arrives here at each check after its time is up; its clock and values are left alone.
    default:
        return false;
    }
}

std::wstring TweenInfo::GetTargetName() const
{
    // An empty name falls through to the placeholder. The pointer below is dereferenced, so the
    // object must still be alive.
    if (const std::wstring* name = std::get_if<std::wstring>(&target); name != nullptr && !name->empty())
        return *name;
    if (NObj* const* obj = std::get_if<NObj*>(&target); obj != nullptr && *obj != nullptr)
        return (*obj)->GetName();
    return L"_undefined_target_";
}

void TweenInfo::SetRepetitions(int32_t reps)
{
    if (reps < 0)
        return;
    // Once and hold keep -1, which means no count. For 3 repetitions a repeat gets 3 runs and a
    // back-and-forth gets 6 half-runs, there and back each time.
    tween_reps_dest = -1;
    if (tween_play_type == 1)
        tween_reps_dest = reps;
    else if (tween_play_type == 2)
        tween_reps_dest = 2 * reps;
    tween_reps_cur = 0;
}

void TweenInfo::SetSourceParser()
{
    std::shared_ptr<Parser> parser = TweenParsingParser();
    if (!parser)
        return;
    source_script_custom_id = parser->GetCustomId();
    source_script_id = parser->unique_id;
    if (parser->getParserState() == ParserState::TRY_WAIT_CMDFIN)
    {
        // Set before the call because BeginSyncWait returns at once when the flag is clear.
        isSyncCmd = true;
        BeginSyncWait();
    }
}

bool TweenInfo::BeginSyncWait()
{
    if (!isSyncCmd)
        return false;
    if (!CTweenHelper::finalise_parser_sync_cmd_state())
    {
        // Without a script asking to wait there is nothing to release later, so the flag must not
        // stay set.
        isSyncCmd = false;
        return false;
    }
    Logf(LogType::Info, L"sync tween on: '{}'", GetTargetName());
    return true;
}

bool TweenInfo::release_parser_sync_cmd_state_if_needed() const
{
    if (!isSyncCmd || !CParserMgr::Exists())
        return false;
    // The script may have ended or moved on since the tween began; only one still in WAIT_CMDFIN
    // is set going again.
    std::shared_ptr<Parser> parser = CParserMgr::GetInstance().GetParserByUniqueId(source_script_id);
    if (!parser || parser->getParserState() != ParserState::WAIT_CMDFIN)
        return false;
    Logf(LogType::Verbose, L"release_parser_sync_cmd_state_if_needed complete.  source_parser_p: '{}'",
         source_script_id);
    if (!parser->setParserState(ParserState::PARSE_CONT))
        KRW_FAILED_CHECK("source_parser.setParserState(ParserState::PARSE_CONT)", "");
    return true;
}

bool operator==(const TweenInfo& a, const TweenInfo& b)
{
    // Numbers are compared exactly, without a tolerance. The list is kept by hand, so a new saved
    // field has to be added here as well as to SaveToData and CreateFromData.
    return a.tweenType == b.tweenType && a.method == b.method && a.killEntityWhenDone == b.killEntityWhenDone &&
           a.source_script_custom_id == b.source_script_custom_id && a.source_script_id == b.source_script_id &&
           a.trigger_line == b.trigger_line && a.isSyncCmd == b.isSyncCmd &&
           a.screenspace_name == b.screenspace_name && a.skip_condition == b.skip_condition &&
           a.passed_ms == b.passed_ms && a.duration.type == b.duration.type && a.duration.time == b.duration.time &&
           a.duration.one_frame_only == b.duration.one_frame_only && a.tween_loop_cmd == b.tween_loop_cmd &&
           a.tween_play_type == b.tween_play_type && a.tween_reps_dest == b.tween_reps_dest &&
           a.tween_reps_cur == b.tween_reps_cur && a.initVals == b.initVals && a.destVals == b.destVals &&
           a.extra_data == b.extra_data;
}

} // namespace krw
