#pragma once
// CPickingMgr: once per update runs the touch handling of the objects under the pointer.
// During the object updates each clickable that changed state offers a candidate; after
// them Evaluate runs the chosen candidates' callbacks and empties the list. Created by the
// engine core after the input manager.
//
// So far every candidate is chosen, in the order offered; the choice by the touch filter
// of the top screen space arrives with the rendering core.

#include "foundation/Singleton.h"

#include <functional>
#include <string>
#include <vector>

namespace krw {

class CPickingMgr : public CoreUtility::Singleton<CPickingMgr>
{
public:
    struct Candidate
    {
        // The offering object's name.
        std::wstring name;
        // Its depth: with a touch filter the greatest value wins.
        float order = 0.0f;
        std::function<void()> callback;
    };

    CPickingMgr();
    virtual ~CPickingMgr();

    // Appends a candidate to this frame's list.
    void Add(Candidate candidate);
    // Runs the candidates' callbacks in the order they were offered, then empties the
    // list. Callbacks that offer candidates themselves offer them for the next frame.
    void Evaluate();

    const std::vector<Candidate>& GetCandidates() const { return _candidates; }

private:
    std::vector<Candidate> _candidates;
};

} // namespace krw
