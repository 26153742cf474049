#pragma once
// CTweenCtrl: the tweens of one object (move, fade, rotate, zoom, colour, volume, ...)
// and a queue of delayed command lines, the tween stack. Tween commands hand a TweenInfo
// to PushTween, which decides whether it is taken, replaces running tweens of its kind,
// runs its first step at once and keeps it while it runs. Every frame the control advances
// its tweens through the tween stepper (the tween manager), in the normal or the
// fixed-step update as each tween asks, drops finished ones and destroys its object when a
// finished tween says so. Stack entries wait their time and then run, one per frame, as
// temporary script lines of the object.
//
// The control also answers what the engine asks about an object's tweens, keeps per-object
// exclusions of tween kinds, and releases every script that waits on one of its tweens
// when the object dies.

#include "components/Component.h"
#include "tweens/TweenInfo.h"

#include <deque>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace krw {

struct TweenStackEntry
{
    // Milliseconds the stack's elapsed time must reach before the entry runs.
    float wait_ms = 0.0f;
    // One script command line.
    std::wstring command;
};

class CTweenCtrl : public CComponent
{
public:
    using TweenTypeSet = std::unordered_set<TweenType>;
    using TweenList = std::list<TweenInfo>;

    CTweenCtrl() = default;
    // Releases waiting scripts (OnDestroy) before the tweens go.
    ~CTweenCtrl() override;

    // A control with the same forced exclusions and nothing else: running tweens and
    // pending stack commands never pass to a copy of a state record.
    std::unique_ptr<CComponent> Clone() const override;
    void SaveToData(pugi::xml_node components_node) const override;
    // None (after a data check) for another element or for one "TweenInfo" child that
    // cannot be read: one bad tween fails the whole component.
    static std::unique_ptr<CTweenCtrl> CreateFromData(const pugi::xml_node& component_node);

    // Steps the normal-update tweens by the update delta, then serves the tween stack.
    void Update() override;
    // Steps the fixed-update tweens by the fixed step.
    void Update_Fixed() override;
    void OnDestroy() override;
    // Releases every parser that waits on a sync tween (not while a save is applied), then
    // drops every tween. Exclusions and the tween stack stay.
    void Release() override;

    // True when the tween was taken, or dropped because it would change nothing,
    // duplicates a running destroy-fade or is excluded on request without being a sync
    // tween; false when refused with an error line. May set the tween's
    // replaced_running_tween and its source-parser fields.
    bool PushTween(TweenInfo& tween);

    bool HasTweens() const { return !_tween_list.empty(); }
    bool HasSyncTween() const;
    bool HasKillEntityTween() const;
    // No stack entry waits and every tween repeats forever or has no end time (also true
    // without tweens).
    bool HasOnlyEndlessTweens() const;
    bool HasTweenOfTypes(const TweenTypeSet& types) const;
    std::optional<TweenInfo> GetTweenOfType(TweenType type) const;
    // A tween was made in the screen space now on top.
    bool HasTweenInCurrentScreenspace() const;
    // Every tween completes at its next step.
    void FinishAllTweens();
    std::optional<TweenInfo> GetFirstSyncTween() const;

    void SetExcludedTweenTypesForced(const TweenTypeSet& types);
    // Excludes the kinds while the requester asks, and finishes running tweens of them.
    void AddExcludeRequest(const TweenTypeSet& types, const std::wstring& requester);
    void RemoveExcludeRequest(const TweenTypeSet& types, const std::wstring& requester);

    // A negative wait is refused ("cannot add duration < 0 to tween stack.").
    bool PushTweenStack(TweenStackEntry&& entry);
    // Drops every entry; the elapsed time stays.
    void ClearTweenStack() { _tween_stack.clear(); }
    // Drops every running tween without stepping it: none reaches its end value.
    void ClearTweens() { _tween_list.clear(); }

    const TweenList& GetTweenList() const { return _tween_list; }
    const std::deque<TweenStackEntry>& GetTweenStack() const { return _tween_stack; }
    float GetTweenStackElapsedMs() const { return _tween_stack_elapsed_ms; }
    const TweenTypeSet& GetExcludedTweenTypesForced() const { return _excluded_tween_types_forced; }
    const std::unordered_map<TweenType, std::unordered_set<std::wstring>>& GetExcludeRequests() const
    {
        return _excluded_tween_types_requested;
    }

private:
    void StepTweens(bool fixed, double deltaMs);
    // The playable of this component's state is paused (its tweens are frozen).
    bool IsPaused() const;
    void ServeTweenStack(double deltaMs);

    TweenList _tween_list;
    TweenTypeSet _excluded_tween_types_forced;
    std::unordered_map<TweenType, std::unordered_set<std::wstring>> _excluded_tween_types_requested;
    std::deque<TweenStackEntry> _tween_stack;
    float _tween_stack_elapsed_ms = 0.0f;
};

} // namespace krw
