#pragma once
// CTweenMgr: the one step of every tween (execTween), whether the tween lives in an
// object's tween control or in the manager's own queue, and that queue: the tweens whose
// target is a name (variable tweens), advanced every update and every fixed step, and
// saved with the game state. The engine core creates it after the expression manager; it
// installs itself as the tween stepper that the tween controls call.

#include "foundation/Singleton.h"
#include "tweens/TweenInfo.h"
#include "tweens/TweenStepper.h"

#include <deque>

namespace pugi {
class xml_node;
}

namespace krw {

class CTweenMgr : public CoreUtility::Singleton<CTweenMgr>, public ITweenStepper
{
public:
    CTweenMgr();
    ~CTweenMgr() override;

    // Per update: advances the queued tweens of the normal update by the update delta.
    void Update();
    // Per fixed step: advances the queued tweens flagged for the fixed update by one step.
    void Update_Fixed();
    // Advances the queued tweens of one update kind by dt ms, dropping finished ones. The
    // queue keeps its order; a tween queued meanwhile is processed in the same pass.
    void UpdateTweens(bool fixed, double dt);

    // Advances one tween by dt ms: moves its clock (a fresh tween's first step counts at
    // most 1 ms, unless it replaced a running one), applies its kind, and at its end logs
    // the finish, settles a tile route and lets a waiting script go. Answers a
    // TweenStepResult.
    uint8_t execTween(TweenInfo& tween, double dt) override;

    // Queues a tween whose target is a name: records its parser (holding the script when
    // it asked to wait), applies its start values at once and keeps it while it runs.
    void pushExternalTween(const TweenInfo& tween);

    const std::deque<TweenInfo>& GetTweens() const { return _tweens; }

    // Appends "CTweenMgr" with one "TweenInfo" per queued tween, in queue order.
    bool SaveToData(pugi::xml_node node) const;
    // Replaces the queue by the tweens of the node's "CTweenMgr" child; false (with an
    // error line) when there is none. A record that cannot be stepped is left out with an
    // error line and the others load.
    bool CreateFromData(const pugi::xml_node& node);

private:
    std::deque<TweenInfo> _tweens;
};

} // namespace krw
