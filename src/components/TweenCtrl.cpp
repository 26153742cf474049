/*
 * Carries a tween from admission through its first step and its per-frame steps to removal, with
 * the result of ExecTween deciding at each step whether it stays. PushTween runs its exclusion,
 * duplicate and no-change tests before that first step, so the list holds tweens that reported
 * TWEEN_RUNNING or came from a save. Both update kinds share StepTweens and differ in the flag and
 * delta they pass. The tween list and the stack are independent: dropping one leaves the other as
 * it was.
 */
#include "components/TweenCtrl.h"

#include "core/CoreHelper.h"
#include "core/TimeMgr.h"
#include "components/Container.h"
#include "components/NonDestroyable.h"
#include "components/Playable.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "gamestate/LineTrackVar.h"
#include "gamestate/SysVars.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "tweens/TweenHelper.h"
#include "tweens/TweenStepper.h"

#include <fmt/format.h>

namespace krw {

namespace {

// SysVars_Exists has to be asked first, because SysVars ends the process without a game state.
// Unlike CoreHelper::TextSkipActive, this does not depend on gameplaymode.
bool IsTextSkipping()
{
    return CoreHelper::SysVars_Exists() && CoreHelper::SysVars().sysTextReadMethod == TextReadMethod::skip;
}

std::shared_ptr<Parser> ParsingParser()
{
    if (!CParserMgr::Exists() || CParserMgr::GetInstance().GetParserCount() == 0)
        return nullptr;
    return CParserMgr::GetInstance().CurParser_Parsing_Optional();
}

// Only a's size bounds the loop, so b must be at least as long; PushTween compares the sizes
// before calling. Two empty vectors count as equal.
bool ValuesEqual(const std::vector<float>& a, const std::vector<float>& b)
{
    // Element by element: a NaN on either side is a difference.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

} // namespace

CTweenCtrl::~CTweenCtrl()
{
    // Inside a destructor the virtual call stays with this class's own OnDestroy and Release.
    // After an earlier OnDestroy the list is already empty and nothing is released twice.
    OnDestroy();
}

std::unique_ptr<CComponent> CTweenCtrl::Clone() const
{
    // Starts from a default control instead of the copy constructor, so requested exclusions and
    // the stack's elapsed time are not carried over either.
    auto clone = std::make_unique<CTweenCtrl>();
    clone->_excluded_tween_types_forced = _excluded_tween_types_forced;
    return clone;
}

bool CTweenCtrl::IsPaused() const
{
    // Without a container or a playable nothing can pause the tweens, so they run.
    if (!Is_InsideContainer())
        return false;
    const CPlayable* playable = _container->FindComponent<CPlayable>();
    return playable != nullptr && playable->GetPlayState() == PlayState::paused;
}

bool CTweenCtrl::PushTween(TweenInfo& tween)
{
    const int type = static_cast<int>(tween.tweenType);
    if (_excluded_tween_types_forced.contains(tween.tweenType))
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"cannot apply tween type: {} to this object", type)));
        return false;
    }
    // The lookup creates an empty requester set for a type seen for the first time, so an empty
    // set and a missing entry both mean "not excluded".
    if (!_excluded_tween_types_requested[tween.tweenType].empty())
    {
        if (!tween.isSyncCmd)
            return true;
        Log(LogType::Error,
            KRW_WITH_LOCATION(
                fmt::format(L"cannot apply tween type: {} to this object. requested excluded right now.", type)));
        return false;
    }

    // A script that already waits on a tween of this object stops asking for a new wait,
    // so this tween does not become a second sync tween.
    if (std::shared_ptr<Parser> parser = ParsingParser())
        if (std::optional<TweenInfo> sync = GetFirstSyncTween(); sync && sync->source_script_id == parser->unique_id)
            CTweenHelper::finalise_parser_sync_cmd_state();

    // The fade already running will destroy the object, so it keeps its progress and a second one
    // does not restart it.
    if (tween.tweenType == TweenType::colour && tween.killEntityWhenDone)
        for (const TweenInfo& running : _tween_list)
            if (running.tweenType == TweenType::colour && running.killEntityWhenDone)
                return true;

    // Colour and hsl tweens may run side by side; other kinds replace their predecessor. Sync
    // tweens survive because a parser waits on them, and destroying ones because the destruction
    // hangs on them. This comes before the no-change test on purpose of order: a move from 5 to 5
    // still removes a running plain move, then is dropped itself.
    if (tween.tweenType != TweenType::colour && tween.tweenType != TweenType::hsl)
    {
        const size_t removed = _tween_list.remove_if([&tween](const TweenInfo& running) {
            return running.tweenType == tween.tweenType && !running.isSyncCmd && !running.killEntityWhenDone;
        });
        if (removed > 0)
            tween.replaced_running_tween = true;
    }

    if (tween.initVals.size() != tween.destVals.size())
    {
        KRW_FAILED_CHECK("tween.initVals.size() == tween.destVals.size()", "");
        return false;
    }
    // Tweens that end in destruction go on even with equal values, since their effect lies in
    // finishing and not in the values.
    if (!tween.killEntityWhenDone && tween.tweenType != TweenType::delayed_destroy &&
        ValuesEqual(tween.initVals, tween.destVals))
        return true;

    // StepTweens returns at once while the playable is paused, so the new tween would stay frozen
    // after its first step. IsPaused being true also guarantees that the playable looked up here
    // exists.
    if (IsPaused())
    {
        Logf(LogType::Warning, L"push tween on a CPlayable::paused. re-running. name:'{}'", tween.GetTargetName());
        _container->FindComponent<CPlayable>()->SetPlayState(PlayState::playing);
    }

    // The tween's steps change this object: a tween made without an object target is bound
    // to the owner before its first step, as it would be at its later ones.
    if (!std::holds_alternative<NObj*>(tween.target))
        if (NObj* owner = GetOwnerObjOrNull())
            tween.target = owner;
    // Must come before the push_back below, which stores a copy: fields set later on the caller's
    // tween would not reach the list.
    tween.SetSourceParser();

    // The first step has a delta of 0 and runs before the tween is stored, so one that finishes at
    // once never enters the list.
    switch (ExecTween(tween, 0.0))
    {
    case TWEEN_RUNNING:
        _tween_list.push_back(tween);
        break;
    case TWEEN_FINISHED_DESTROY_TARGET:
        if (NObj* owner = GetOwnerObjOrNull())
            owner->Destroy();
        break;
    default:
        break;
    }
    return true;
}

void CTweenCtrl::StepTweens(bool fixed, double deltaMs)
{
    if (IsPaused())
        return;
    NObj* owner = GetOwnerObjOrNull();
    bool destroyOwner = false;
    // Finished tweens are moved here and stay alive until the function returns, past the owner's
    // Destroy call.
    TweenList finished;
    for (auto it = _tween_list.begin(); it != _tween_list.end();)
    {
        // The iterator moves on before the step, because the splice below takes the current node
        // out of the list being walked.
        auto current = it++;
        TweenInfo& tween = *current;
        // Loaded tweens name their target; the control binds them to its own object.
        if (owner != nullptr && !std::holds_alternative<NObj*>(tween.target))
            tween.target = owner;
        if (tween.IsFixedUpdate() != fixed)
            continue;
        const uint8_t result = ExecTween(tween, deltaMs);
        if (result == TWEEN_RUNNING)
            continue;
        if (result == TWEEN_FINISHED_DESTROY_TARGET)
            destroyOwner = true;
        finished.splice(finished.end(), _tween_list, current);
    }
    // Destruction waits until the walk is over, so the remaining tweens still take their step and
    // the owner is destroyed once, however many tweens asked for it. With a CNonDestroyable the
    // object stays, but the finished tween is gone all the same.
    if (destroyOwner && owner != nullptr &&
        !owner->GetAbstractState(NStateGetMethod::GET).HasComponent<CNonDestroyable>())
        owner->Destroy();
}

// Without a time manager the delta is 0: tweens are still stepped but no time passes. A paused
// playable stops only the tweens; the stack goes on being served.
void CTweenCtrl::Update()
{
    const double delta = CTimeMgr::Exists() ? CTimeMgr::GetInstance().GetDeltaUpdateMs() : 0.0;
    StepTweens(false, delta);
    ServeTweenStack(delta);
}

void CTweenCtrl::ServeTweenStack(double deltaMs)
{
    if (_tween_stack.empty())
        return;
    _tween_stack_elapsed_ms = static_cast<float>(static_cast<double>(_tween_stack_elapsed_ms) + deltaMs);
    // With a front wait of 500 and a delta of 16, the elapsed time is 496 after 31 frames and 512
    // after the 32nd, when the entry runs. The surplus 12 is dropped by the reset, not credited to
    // the next entry. Text skipping ignores the wait but still takes one entry per frame.
    if (!(_tween_stack_elapsed_ms >= _tween_stack.front().wait_ms) && !IsTextSkipping())
        return;
    _tween_stack_elapsed_ms = 0.0f;
    NObj* owner = GetOwnerObjOrNull();
    if (owner == nullptr)
    {
        // The entry stays and is tried again next frame: reported once.
        ReportFrameDataCheck("Is_InsideContainer() && GetContainer().GetOwnerObj()", __FILE__, __LINE__, "Update");
        return;
    }
    // The entry leaves the stack before its command is handed over, so a command that changes the
    // stack cannot disturb the entry being run.
    TweenStackEntry entry = std::move(_tween_stack.front());
    _tween_stack.pop_front();
    ParseHandler::PushTemporaryParse_Default(ParseHandler::ParseInfo(owner->GetName(), std::move(entry.command)));
}

void CTweenCtrl::Update_Fixed()
{
    StepTweens(true, CTimeMgr::Exists() ? CTimeMgr::GetInstance().GetFixedUpdateLapseMs() : 0.0);
}

void CTweenCtrl::OnDestroy()
{
    Release();
}

// The release has to precede the clear, because the waiting parsers are reached through the
// tweens. The list is cleared even when the mode or engine state forbids touching parsers.
void CTweenCtrl::Release()
{
    // While a save is applied the parsers are being replaced: none is touched.
    if (IsGameplayMode() && CoreHelper::CoreVars().engineState == EngineState::normal)
    {
        // Every sync tween holds its own parser: releasing only the first would leave the
        // others waiting for ever.
        for (const TweenInfo& tween : _tween_list)
            if (tween.isSyncCmd && tween.release_parser_sync_cmd_state_if_needed())
                Logf(LogType::Info, L"[CTweenCtrl::Release] obj: '{}' releasing paser sync wait state due to destruction.",
                     tween.GetTargetName());
    }
    _tween_list.clear();
}

bool CTweenCtrl::HasSyncTween() const
{
    for (const TweenInfo& tween : _tween_list)
        if (tween.isSyncCmd)
            return true;
    return false;
}

bool CTweenCtrl::HasKillEntityTween() const
{
    for (const TweenInfo& tween : _tween_list)
        if (tween.killEntityWhenDone)
            return true;
    return false;
}

bool CTweenCtrl::HasOnlyEndlessTweens() const
{
    if (!_tween_stack.empty())
        return false;
    for (const TweenInfo& tween : _tween_list)
    {
        bool endless = false;
        // Play types 1 and 2 are endless only with a negative repetition target: -1 counts as
        // endless, 3 does not. Type 3 is endless whatever its other fields say, and the remaining
        // types depend on how their duration is given.
        if (tween.tween_play_type == 1 || tween.tween_play_type == 2)
            endless = tween.tween_reps_dest < 0;
        else if (tween.tween_play_type == 3)
            endless = true;
        else
            endless = tween.duration.type != TweenInfo::total_time_ms;
        if (!endless)
            return false;
    }
    return true;
}

bool CTweenCtrl::HasTweenOfTypes(const TweenTypeSet& types) const
{
    for (const TweenInfo& tween : _tween_list)
        if (types.contains(tween.tweenType))
            return true;
    return false;
}

// Answers a copy of the first match in push order, so changing it does not affect the running
// tween.
std::optional<TweenInfo> CTweenCtrl::GetTweenOfType(TweenType type) const
{
    for (const TweenInfo& tween : _tween_list)
        if (tween.tweenType == type)
            return tween;
    return std::nullopt;
}

bool CTweenCtrl::HasTweenInCurrentScreenspace() const
{
    // Stays empty without a game state or with an empty screen space stack, and then matches the
    // tweens whose screenspace_name is empty.
    std::wstring top;
    if (CoreHelper::SysVars_Exists())
        if (const auto& stack = CoreHelper::SysVars().screenSpaceStack.getCurVal(); !stack.empty())
            top = stack.back().name;
    for (const TweenInfo& tween : _tween_list)
        if (tween.screenspace_name == top)
            return true;
    return false;
}

// The tweens still pass through ExecTween, so a destroying one keeps its effect, unlike with
// ClearTweens. On a paused object they wait until it plays again.
void CTweenCtrl::FinishAllTweens()
{
    for (TweenInfo& tween : _tween_list)
        tween._duration_ms = 0.0;
}

std::optional<TweenInfo> CTweenCtrl::GetFirstSyncTween() const
{
    for (const TweenInfo& tween : _tween_list)
        if (tween.isSyncCmd)
            return tween;
    return std::nullopt;
}

void CTweenCtrl::SetExcludedTweenTypesForced(const TweenTypeSet& types)
{
    // GetExcludedTweenTypesForced hands out a reference to this very set, so a caller may pass it
    // back. Running tweens of the new types are left alone, unlike in AddExcludeRequest.
    if (&types != &_excluded_tween_types_forced)
        _excluded_tween_types_forced = types;
}

// Requesters are kept as a set, not counted: asking twice under one name is undone by one removal,
// while a type requested by two names stays excluded until both are removed.
void CTweenCtrl::AddExcludeRequest(const TweenTypeSet& types, const std::wstring& requester)
{
    for (TweenType type : types)
        _excluded_tween_types_requested[type].insert(requester);
    for (TweenInfo& tween : _tween_list)
        if (types.contains(tween.tweenType))
            tween._duration_ms = 0.0;
}

void CTweenCtrl::RemoveExcludeRequest(const TweenTypeSet& types, const std::wstring& requester)
{
    for (auto& [type, requesters] : _excluded_tween_types_requested)
        if (types.contains(type))
            requesters.erase(requester);
}

// Entries run in push order and each wait starts when the entry before it has run: waits of 100
// and 200 run at about 100 and 300 ms. A refused entry is not moved from.
bool CTweenCtrl::PushTweenStack(TweenStackEntry&& entry)
{
    // A NaN wait could never be met and would stall the stack for good.
    if (!(entry.wait_ms >= 0.0f))
    {
        Log(LogType::Error, L"cannot add duration < 0 to tween stack.");
        return false;
    }
    _tween_stack.push_back(std::move(entry));
    return true;
}

} // namespace krw
