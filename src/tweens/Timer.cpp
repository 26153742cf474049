/*
 * Runs a delay against game time and queues a command when it is over. Create evaluates the delay
 * and fills the record; Update then adds the frame's delta to passed_ms, and at expiry pushes the
 * command, clears the count and either destroys the timer or evaluates the delay anew. What the
 * timer counts with lives in the sTimer record, while the flag that limits error lines belongs to
 * the object.
 */
#include "tweens/Timer.h"

#include "components/Location.h"
#include "components/Playable.h"
#include "components/TweenCtrl.h"
#include "core/CoreHelper.h"
#include "core/TimeMgr.h"
#include "expr/VarParserMgr.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "script/ParseHandler.h"

namespace krw {

sTimer::sTimer()
{
    EmplaceComponent(std::make_unique<CPlayable>(PlayState::playing));
    EmplaceComponent(std::make_unique<CTweenCtrl>());
}

sTimer::~sTimer() = default;

NTimer::NTimer(const std::wstring& name) : StateObj(NType::timer, name) {}

NTimer::~NTimer() = default;

std::shared_ptr<NTimer> NTimer::Create(const std::wstring& name, bool repeat, const std::wstring& expression,
                                       const std::wstring& command)
{
    auto timer = std::make_shared<NTimer>(name);
    sTimer& state = timer->GetState();
    state.repeat = repeat;
    state.duration_ms_eval_expression = expression;
    const KrwNumberResult duration = CVarParserMgr::GetInstance().ParseKrwNumberExpression(expression);
    if (duration.failed)
    {
        KRW_DATA_CHECK_FAILED("!error", "");
        return nullptr;
    }
    state.duration_ms = static_cast<float>(duration.value);
    state.passed_ms = 0.0f;
    state.exec_cmd = NHelper::unquoteString(command);
    return timer;
}

void NTimer::Update()
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return;
    UpdateState();
    sTimer& state = GetState();
    // Tested before the play state, so a timer stopped while its screen space is covered keeps its
    // count until that space is on top again.
    if (!state.GetComponent<CLocation>()->IsInCurrentScreenspace())
        return;
    const PlayState playState = state.GetComponent<CPlayable>()->GetPlayState();
    if (playState == PlayState::stopped)
    {
        state.passed_ms = 0.0f;
        return;
    }
    if (playState != PlayState::playing)
        return;

    state.passed_ms = static_cast<float>(static_cast<double>(state.passed_ms) + CTimeMgr::GetInstance().GetDeltaUpdateMs());
    // Written as a negation so that a NaN in either number counts as not expired; a plain
    // less-than test would let it fire.
    if (!(state.passed_ms >= state.duration_ms))
        return;

    ParseHandler::PushTemporaryParse(state.GetComponent<CLocation>()->parser_unique_id,
                                     ParseHandler::ParseInfo(GetName(), state.exec_cmd), false);
    state.passed_ms = 0.0f;
    if (!state.repeat)
    {
        // A single-shot timer leaves here, so its expression is not evaluated a second time.
        Destroy();
        return;
    }
    // Evaluated before the queued command runs: the next delay sees the values from before it.
    const KrwNumberResult duration =
        CVarParserMgr::GetInstance().ParseKrwNumberExpression(state.duration_ms_eval_expression);
    if (duration.failed)
    {
        // Meanwhile the timer expires on every counting frame, as a delay of 0 does.
        if (!_duration_error_logged)
            Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"{} does not evaluate to duration for timer: {}",
                                                              state.duration_ms_eval_expression, GetName())));
        _duration_error_logged = true;
        // The expression is kept, so the next expiry tries it again and the timer recovers once it
        // evaluates.
        state.duration_ms = 0.0f;
        return;
    }
    _duration_error_logged = false;
    state.duration_ms = static_cast<float>(duration.value);
}

} // namespace krw
