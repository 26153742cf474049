/*
 * Runs the life of a scene object: its entry in the name index, its run state, its destruction
 * with the subtree below it, the choice whether it is saved, and the walks that carry a frame
 * phase from parent to children. Tree links, tweens and the un-destroyable mark are looked up in
 * the state record at each use. Destroy goes through setRunState, which calls Release on an active
 * object, and follows the children only after that. The line queue, the tween queries and the
 * compiled name patterns are statics shared by all objects.
 */
#include "objects/NObj.h"

#include "core/CoreHelper.h"
#include "components/Node.h"
#include "components/NonDestroyable.h"
#include "components/TweenCtrl.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/ScriptRegex.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "objects/NState_Abstract.h"
#include "objects/ObjNameIndex.h"
#include "objects/TweenQueries.h"

#include <optional>

namespace krw {

namespace {

NObj::OnDestroyLineQueue& DestroyLineQueue()
{
    // Made on first use, so it exists however early a queue is installed.
    static NObj::OnDestroyLineQueue s_queue;
    return s_queue;
}

// The tween control's answers, until a test installs its own.
bool HasKillEntityTween(NState_Abstract& state)
{
    const CTweenCtrl* tweens = state.FindComponent<CTweenCtrl>();
    return tweens != nullptr && tweens->HasKillEntityTween();
}

bool HasTweenThatEnds(NState_Abstract& state)
{
    const CTweenCtrl* tweens = state.FindComponent<CTweenCtrl>();
    return tweens != nullptr && !tweens->HasOnlyEndlessTweens();
}

TweenQueries& Tweens()
{
    static TweenQueries s_queries{&HasKillEntityTween, &HasTweenThatEnds};
    return s_queries;
}

// A name pattern of the system variables, compiled once per pattern text: IsSaveable runs
// for every object of every save and thumbnail. A pattern that does not compile is one
// error line and matches nothing.
class NamePatternCache
{
public:
    explicit NamePatternCache(const wchar_t* variable) : _variable(variable) {}

    // Whether the pattern matches the whole name; false for a bad pattern.
    bool Matches(const std::wstring& pattern, const std::wstring& name)
    {
        // _compiled marks a pattern that was tried, so a bad one is logged once and not at each
        // call; only a changed text compiles again.
        if (!_compiled || _pattern != pattern)
            Compile(pattern);
        // A name over the limit counts as no match, which for the save patterns means the object
        // is saved.
        if (!_regex || name.size() > NHelper::kMaxRegexTextLength)
            return false;
        return _regex->MatchWhole(name) == NHelper::ScriptRegex::Outcome::Matched;
    }

private:
    void Compile(const std::wstring& pattern)
    {
        _pattern = pattern;
        _compiled = true;
        _regex.reset();
        // Stands as the reason when the length check skips Compile; otherwise Compile is handed
        // this string for its own.
        std::wstring error = L"longer than " + std::to_wstring(NHelper::kMaxRegexTextLength) + L" characters";
        if (pattern.size() <= NHelper::kMaxRegexTextLength)
            _regex = NHelper::ScriptRegex::Compile(pattern, &error);
        if (!_regex)
            Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"{} is not a valid regular expression: '{}'. error: {}",
                                                              _variable, pattern, error)));
    }

    const wchar_t* _variable;
    std::wstring _pattern;
    bool _compiled = false;
    std::optional<NHelper::ScriptRegex> _regex;
};

// The current value of a name pattern of the system variables; empty without a game state.
const std::wstring& CurrentPattern(LineTrackVar<std::wstring> SysVars::*member)
{
    // Static, because the function returns a reference that must outlive the call.
    static const std::wstring s_none;
    if (!CoreHelper::SysVars_Exists())
        return s_none;
    return (CoreHelper::SysVars().*member).getCurVal();
}

} // namespace

void SetTweenQueries(const TweenQueries& queries) { Tweens() = queries; }

const TweenQueries& GetTweenQueries() { return Tweens(); }

void NObj::SetOnDestroyLineQueue(OnDestroyLineQueue queue) { DestroyLineQueue() = std::move(queue); }

NObj::NObj(const NType& type, const std::wstring& name)
    : _name(name), _nType(type), _runState(NRunState::not_created)
{
    // The initial value stays not_created and active is set on top of it; Destroy reads the
    // initial value and refuses an object where that is active.
    _runState.setCurVal(NRunState::active);
    ObjNameIndex::Enter(this, GetName());
}

// The shared_from_this base is built fresh, so the copy has no owner until a shared_ptr takes it.
NObj::NObj(const NObj& other)
    : std::enable_shared_from_this<NObj>(), _name(other._name), _nType(other._nType), _runState(other._runState)
{
    ObjNameIndex::Enter(this, GetName());
}

NObj::~NObj() { ObjNameIndex::Leave(this, GetName()); }

NState_Abstract& NObj::GetAbstractState(const NStateGetMethod&)
{
    // One record shared by every class without a record of its own; made on first use
    // (a thread-safe static) and released at exit.
    static NState_Abstract s_default;
    return s_default;
}

void NObj::Rename(const std::wstring& name)
{
    // A copy, not a reference: setCurVal changes what GetName refers to, and the index needs the
    // old name as well as the new one.
    const std::wstring old = GetName();
    _name.setCurVal(name);
    ObjNameIndex::Move(this, old, GetName());
}

void NObj::UnlinkChildren(NState_Abstract& state)
{
    CNode* node = state.FindComponent<CNode>();
    if (!node)
        return;
    for (const std::shared_ptr<NObj>& child : node->GetChildren())
    {
        if (!child)
            continue;
        CNode* childNode = child->GetAbstractState().FindComponent<CNode>();
        // Only a link that still points here is cleared; a child that has since gone to another
        // parent keeps its link.
        if (childNode && childNode->GetParentLink() == this)
            childNode->ClearParent();
    }
}

// Assigning a whole new variable drops the entry the constructor set; setCurVal would leave
// not_created as the initial value.
void NObj::MakeRunStatePermanent() { _runState = LineTrackVar<NRunState>(NRunState::active); }

void NObj::setRunState(const NRunState& state)
{
    // Copied before the change, because the choice between Release and Restore depends on the
    // state being left.
    const NRunState cur = GetRunState();
    if (is_terminated_state(cur))
    {
        if (!is_terminated_state(state))
        {
            KRW_FAILED_CHECK("is_terminated_state(state)", "");
            return;
        }
        // terminated_gameplay is final. Another terminated state may still change to a different
        // terminated one, without a second Release, since cur is not active then.
        if (cur == NRunState::terminated_gameplay)
            return;
    }
    // Written before the hooks run, so Release and Restore already see the new state.
    _runState.setCurVal(state);
    if (state != NRunState::active)
    {
        if (cur == NRunState::active)
            Release();
    }
    else if (cur != NRunState::not_created)
    {
        Restore();
    }
}

int NObj::getCreatedLineNo()
{
    if (_runState.History().empty())
    {
        KRW_FAILED_CHECK("!_runState.empty()", "");
        return -1;
    }
    return _runState.History().begin()->first;
}

bool NObj::Destroy()
{
    if (_runState.Initial() == NRunState::active || GetAbstractState().HasComponent<CNonDestroyable>())
    {
        Logf(LogType::Warning, L"attempting to destroy un-destroyable entity: '{}'. skipping.", GetName());
        return false;
    }
    if (is_terminated_state(_runState.Initial()))
        return true;

    // Called for what an override does on PUSH; the result is dropped. It comes before
    // setRunState, so that Release runs after it.
    GetAbstractState(NStateGetMethod::PUSH);
    setRunState(NRunState::terminated_gameplay);

    // Read after Release: the components have had their say.
    CNode* node = GetAbstractState().FindComponent<CNode>();
    if (!node)
        return true;
    node->ClearParent();
    bool result = true;
    // The size is asked anew on each turn, because a child's Destroy may change the list. A child
    // that refuses makes the result false, but its siblings are still destroyed.
    for (size_t i = 0; i < node->GetChildren().size(); ++i)
    {
        const std::shared_ptr<NObj> child = node->GetChildren()[i];
        if (child && !child->Destroy())
            result = false;
    }
    // Comes after the children, so their lines are queued first: for a parent P with children A
    // and B the order is A, B, P.
    if (!node->_on_destroy.empty())
    {
        const OnDestroyLineQueue& queue = DestroyLineQueue();
        if (queue)
            queue(GetName(), node->_on_destroy);
    }
    return result;
}

bool NObj::IsDeadOrDying()
{
    if (is_terminated_state(GetRunState()))
        return true;
    NState_Abstract& state = GetAbstractState();
    // The mark outranks the tween: Destroy would refuse such an object, so a tween meant to end it
    // does not make it dying.
    if (state.HasComponent<CNonDestroyable>())
        return false;
    const TweenQueries& tweens = Tweens();
    return tweens.hasKillEntityTween != nullptr && tweens.hasKillEntityTween(state);
}

bool NObj::IsSaveable()
{
    // The cache holds one pattern, so each of the two questions keeps its own; a shared one would
    // compile again whenever differing patterns alternate.
    static NamePatternCache s_noSave(L"noSaveRange");
    if (GetAbstractState().HasComponent<CNonDestroyable>())
        return true;
    const std::wstring& pattern = CurrentPattern(&SysVars::noSaveRange);
    if (pattern.empty())
        return true;
    // The match covers the name from end to end: the pattern tmp keeps out tmp but not tmp2.
    return !s_noSave.Matches(pattern, GetName());
}

bool NObj::IsSavedInScreenshot()
{
    static NamePatternCache s_noScreenshot(L"noSaveScreenshotRange");
    // What is left out of the save is left out here too. A CNonDestroyable object passes this test
    // but can still be excluded by the second pattern.
    if (!IsSaveable())
        return false;
    const std::wstring& pattern = CurrentPattern(&SysVars::noSaveScreenshotRange);
    if (pattern.empty())
        return true;
    return !s_noScreenshot.Matches(pattern, GetName());
}

void NObj::RenderIfAlive()
{
    if (IsAlive())
        Render();
}

// Goes depth first, parent before children. The run state is tested once, before the phase, so an
// object that stops itself during its phase still has its children walked in this pass.
template <void (NObj::*Phase)()>
void NObj::PhaseWalk()
{
    if (GetRunState() != NRunState::active)
        return;
    (this->*Phase)();
    // The node and its list are read anew for every child: a phase may add a sibling (it
    // may then be visited in this walk) or drop one.
    for (size_t i = 0;; ++i)
    {
        CNode* node = GetAbstractState().FindComponent<CNode>();
        if (!node || i >= node->GetChildren().size())
            return;
        const CNode::Children& children = node->GetChildren();
        // Siblings lie apart in memory: start fetching the next one while this one walks.
        if (i + 1 < children.size())
            __builtin_prefetch(children[i + 1].get());
        // Holding a shared_ptr of its own keeps the child alive through its walk, even if a phase
        // drops it from the list.
        const std::shared_ptr<NObj> child = children[i];
        if (child)
            child->PhaseWalk<Phase>();
    }
}

void NObj::Update_First_DFS() { PhaseWalk<&NObj::Update_First>(); }

void NObj::Update_DFS() { PhaseWalk<&NObj::Update>(); }

void NObj::Update_Last_DFS() { PhaseWalk<&NObj::Update_Last>(); }

void NObj::Update_Fixed_DFS() { PhaseWalk<&NObj::Update_Fixed>(); }

} // namespace krw
