#include "render/PickingMgr.h"

#include "core/CoreHelper.h"
#include "core/ManagerTrace.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"

#include <list>
#include <optional>
#include <utility>

namespace krw {

namespace {

// The touch filter range of the screen space on top; none when it has no entry (or there
// is no game state), which acts as 0.
std::optional<int32_t> TopScreenSpaceRange()
{
    if (!CoreHelper::SysVars_Exists())
        return std::nullopt;
    SysVars& vars = CoreHelper::SysVars();
    const std::list<SysVars::ScreenSpaceInfo>& stack = vars.screenSpaceStack.getCurVal();
    if (stack.empty())
        return std::nullopt;
    const SysVars::TouchFilterRangeStates& ranges = vars.touchFilterRange.getCurVal();
    const auto found = ranges.find(stack.back().name);
    if (found == ranges.end())
        return std::nullopt;
    return found->second;
}

} // namespace

CPickingMgr::CPickingMgr() { ManagerTrace::Created("CPickingMgr"); }

CPickingMgr::~CPickingMgr() { ManagerTrace::Destroyed("CPickingMgr"); }

void CPickingMgr::Add(const PickCandidate& candidate) { _candidates.push_back(candidate); }

void CPickingMgr::Evaluate()
{
    ManagerTrace::Called("CPickingMgr::Evaluate");
    if (_candidates.empty())
        return;
    const int32_t range = TopScreenSpaceRange().value_or(0);

    // The callbacks run over the list as it stands now. A callback may hand in candidates
    // of its own; they land in the emptied member, never in the list being walked, and are
    // dropped below with the others.
    std::vector<PickCandidate> running;
    running.swap(_candidates);
    if (range == 0)
    {
        for (const PickCandidate& candidate : running)
            if (candidate.callback)
                candidate.callback();
    }
    else if (range == 1)
    {
        // Only a strictly greater depth replaces the best: the first of equal depths wins.
        const PickCandidate* best = &running.front();
        for (const PickCandidate& candidate : running)
            if (candidate.order > best->order)
                best = &candidate;
        if (best->callback)
            best->callback();
    }
    else
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"CPickingMgr. Invalid button filter range: {}", range)));

    running.clear();
    // Back into the member: the storage grown by busy updates serves the next ones.
    _candidates.clear();
    _candidates.swap(running);
}

} // namespace krw
