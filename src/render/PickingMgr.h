#pragma once
// CPickingMgr: decides which of the objects that reacted to the pointer in this update
// actually fire. During the object updates each clickable whose state changed hands in a
// candidate; once per update, after the objects and the tweens, Evaluate looks at the
// touch filter range of the screen space on top: 0 (or no entry) runs every candidate in
// the order they arrived, 1 only the topmost one. Then every candidate is dropped. Created
// by the engine core after the input manager. Core thread only.

#include "foundation/Singleton.h"

#include <functional>
#include <string>
#include <vector>

namespace krw {

struct PickCandidate
{
    // The current name of the object that handed it in.
    std::wstring name;
    // The depth r of the object's world centre: higher is nearer the viewer.
    float order = 0.0f;
    // Runs the clickable's command for its new state.
    std::function<void()> callback;
};

class CPickingMgr : public CoreUtility::Singleton<CPickingMgr>
{
public:
    CPickingMgr();
    virtual ~CPickingMgr();

    // Appends a copy of the candidate to this update's list.
    void Add(const PickCandidate& candidate);
    // Runs the chosen candidates' callbacks, then drops every candidate, keeping the
    // list's storage. A range other than 0 and 1 is an error line and runs none.
    // Candidates handed in while the callbacks run are dropped unrun.
    void Evaluate();

    const std::vector<PickCandidate>& GetCandidates() const { return _candidates; }

private:
    std::vector<PickCandidate> _candidates;
};

} // namespace krw
