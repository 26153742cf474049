/*
 * Moves tweens forward one step at a time, both for the tween controls of objects, which call in
 * through the stepper interface, and for its own queue of tweens aimed at names. A step moves the
 * tween's clock and lets applyTween change the target; the tween then either runs on or goes
 * through one shared ending that logs, settles a tile route and releases a waiting script. While
 * text is skipped, tweens whose skip_condition is 0 jump ahead instead of following their clock.
 */
#include "tweens/TweenMgr.h"

#include "components/TileConfiguration.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/ManagerTrace.h"
#include "core/TimeMgr.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "gamestate/LineTrackVar.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "objects/NObj.h"
#include "components/TweenCtrl.h"
#include "objects/NState_Abstract.h"
#include "objects/TweenQueries.h"
#include "tweens/TweenKinds.h"

#include <algorithm>
#include <fmt/format.h>
#include <fmt/xchar.h>

namespace krw {

namespace {

// Asked at every step of every tween: the game state is looked up once.
bool IsTextSkipping()
{
    if (!IsGameplayMode() || !CoreMgr::Exists())
        return false;
    const auto& states = CoreMgr::GetInstance().GetVNStates();
    return !states.empty() && states.back() && states.back()->sysvars &&
           states.back()->sysvars->sysTextReadMethod == TextReadMethod::skip;
}

// Start and destination agree everywhere (a NaN never agrees): the tween has nothing to
// change.
bool ChangesNothing(const TweenInfo& tween)
{
    // A tween without start values is left to its kind, and one that kills its entity must still
    // run out its time, so neither may be cut short here.
    if (tween.initVals.empty() || tween.killEntityWhenDone || tween.initVals.size() != tween.destVals.size())
        return false;
    for (size_t i = 0; i < tween.initVals.size(); ++i)
        if (!(tween.initVals[i] == tween.destVals[i]))
            return false;
    return true;
}

// A walk that ends settles on the last cell of its route and runs its command.
void SettleTileRoute(NObj& obj)
{
    CTileConfiguration* tiles = obj.GetAbstractState(NStateGetMethod::GET).FindComponent<CTileConfiguration>();
    if (tiles == nullptr)
        return;
    if (!tiles->destination_route.empty())
    {
        // The last cell must be read before the route is cleared, and the route is cleared before
        // the command runs, so a new route set by that command would survive.
        tiles->SetCurrentTileXY(tiles->destination_route.back());
        tiles->destination_route.clear();
    }
    tiles->ExecuteCommandAfterMovement();
}

bool HasKillEntityTween(NState_Abstract& state)
{
    const CTweenCtrl* control = state.FindComponent<CTweenCtrl>();
    return control != nullptr && control->HasKillEntityTween();
}

bool HasTweenThatEnds(NState_Abstract& state)
{
    const CTweenCtrl* control = state.FindComponent<CTweenCtrl>();
    return control != nullptr && !control->HasOnlyEndlessTweens();
}

} // namespace

CTweenMgr::CTweenMgr()
{
    ManagerTrace::Created("CTweenMgr");
    SetTweenStepper(this);
    // The object model asks the tween controls whether an object is dying by a tween and
    // whether a wait for named objects' tweens can end.
    SetTweenQueries({&HasKillEntityTween, &HasTweenThatEnds});
}

CTweenMgr::~CTweenMgr()
{
    // A replacement installed itself before this one goes.
    if (GetTweenStepper() == this)
        SetTweenStepper(nullptr);
    ManagerTrace::Destroyed("CTweenMgr");
}

void CTweenMgr::Update()
{
    ManagerTrace::Called("CTweenMgr::Update");
    UpdateTweens(false, CTimeMgr::Exists() ? CTimeMgr::GetInstance().GetDeltaUpdateMs() : 0.0);
}

void CTweenMgr::Update_Fixed()
{
    ManagerTrace::Called("CTweenMgr::Update_Fixed");
    UpdateTweens(true, CTimeMgr::Exists() ? CTimeMgr::GetInstance().GetFixedUpdateLapseMs() : 0.0);
}

void CTweenMgr::UpdateTweens(bool fixed, double dt)
{
    std::deque<TweenInfo> kept;
    while (!_tweens.empty())
    {
        // Taken out before it is stepped, so no reference into the deque is held should the step
        // append to _tweens.
        TweenInfo tween = std::move(_tweens.front());
        _tweens.pop_front();
        // The update kind is tested first, so a tween of the other kind is kept without its clock
        // moving. An answer other than TWEEN_RUNNING drops the tween.
        if (tween.IsFixedUpdate() != fixed || execTween(tween, dt) == TWEEN_RUNNING)
            kept.push_back(std::move(tween));
    }
    _tweens = std::move(kept);
}

void CTweenMgr::pushExternalTween(const TweenInfo& tween)
{
    const std::wstring* name = std::get_if<std::wstring>(&tween.target);
    if (name == nullptr || name->empty())
    {
        KRW_FAILED_CHECK("std::holds_alternative<tstring>(tween.target) && !std::get<tstring>(tween.target).empty()",
                         "");
        return;
    }
    TweenInfo queued = tween;
    queued.SetSourceParser();
    // A step of 0 ms applies the start values and leaves passed_ms as it came, so a fresh tween
    // still counts at most 1 ms on its next step. A tween that ends right here, such as one whose
    // start equals its destination, is never queued.
    if (execTween(queued, 0.0) == TWEEN_RUNNING)
        _tweens.push_back(std::move(queued));
}

uint8_t CTweenMgr::execTween(TweenInfo& tween, double dt)
{
    NObj* obj = nullptr;
    if (NObj* const* target = std::get_if<NObj*>(&tween.target))
    {
        // Each early exit releases the parser, or a script waiting for this tween would stay held.
        if (*target == nullptr)
        {
            KRW_FAILED_CHECK("std::get<NObj*>(tweenInfo.target) != nullptr", "");
            tween.release_parser_sync_cmd_state_if_needed();
            return TWEEN_FINISHED;
        }
        obj = *target;
    }
    else if (const std::wstring* name = std::get_if<std::wstring>(&tween.target))
    {
        if (name->empty())
        {
            KRW_FRAME_DATA_CHECK_FAILED("!std::get<tstring>(tweenInfo.target).empty()", "");
            tween.release_parser_sync_cmd_state_if_needed();
            return TWEEN_FINISHED;
        }
    }
    else
    {
        // No target at all: nothing to change, but a script waiting on the tween goes on.
        tween.release_parser_sync_cmd_state_if_needed();
        return TWEEN_FINISHED;
    }

    // A fresh tween met by a 40 ms frame moves to 1 ms, and a 16 ms frame after it brings 17 ms.
    // With dt 0 it stays at 0 and so still counts as fresh.
    if (tween.passed_ms != 0.0 || tween.replaced_running_tween)
        tween.passed_ms += dt;
    else if (dt > 0.0)
        tween.passed_ms += std::min(dt, 1.0);

    // While text is skipped the step jumps to the end of the run, taken in single precision:
    // a duration that single precision rounds down is not reached and the tween runs on.
    const bool skipping = tween.skip_condition == 0 && IsTextSkipping();
    double t = skipping ? double(float(tween._duration_ms)) : tween.passed_ms;

    uint8_t applied = TWEEN_RUNNING;
    // A tween with nothing to change goes straight to the ending below, whatever its duration.
    if (!ChangesNothing(tween))
    {
        if (skipping && tween.tween_play_type != TweenInfo::once)
        {
            // A negative count means endless: there is no end to jump to, so the clock is rewound
            // and the target left alone while skipping lasts.
            if (tween.tween_reps_dest < 0)
            {
                tween.passed_ms = 0.0;
                return TWEEN_RUNNING;
            }
            // A counted repeat gets one step at its full duration, then ends below without asking
            // CheckFinished.
            if (tween.tween_play_type == TweenInfo::repeat)
                applied = applyTween(tween, tween._duration_ms, tween._duration_ms);
            else if (tween.tween_play_type != TweenInfo::back_and_forth)
                KRW_FRAME_DATA_CHECK_FAILED("false", fmt::format("invalid configuration. tween_play_type: {}",
                                                           tween.tween_play_type));
        }
        else
        {
            // Skipping passes t as both time and step, one step covering the whole run: a 500 ms
            // tween gets 500 and 500, while a 16 ms frame that brings the clock to 100 gets 100
            // and 16.
            applied = skipping ? applyTween(tween, t, t) : applyTween(tween, tween.passed_ms, dt);
            const bool checkedFinished = tween.CheckFinished(t);
            if (applied == TWEEN_RUNNING && !checkedFinished)
                return TWEEN_RUNNING;
        }
    }

    const std::wstring name = obj != nullptr ? obj->GetName() : std::get<std::wstring>(tween.target);
    Logf(LogType::Info,
         L"[CTweenMgr::execTween] fin. name:{}, wanted-duration:{}ms, real-duration:{}ms, triggerLine:{} "
         L"(tweenType:{})",
         name, tween._duration_ms, t, tween.trigger_line, static_cast<int>(tween.tweenType));
    if (obj != nullptr && (tween.tweenType == TweenType::tile_move_x || tween.tweenType == TweenType::tile_move_y))
        SettleTileRoute(*obj);
    if (tween.release_parser_sync_cmd_state_if_needed())
        Logf(LogType::Info, L"[CTweenMgr::execTween] SYNC_EXEC COMPLETE. name: '{}', duration: {}ms", name, t);
    return tween.killEntityWhenDone || applied == TWEEN_FINISHED_DESTROY_TARGET ? TWEEN_FINISHED_DESTROY_TARGET
                                                                                 : TWEEN_FINISHED;
}

} // namespace krw
