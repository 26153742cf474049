#include "render/PickingMgr.h"

#include "app/ManagerTrace.h"

namespace krw {

CPickingMgr::CPickingMgr() { ManagerTrace::Created("CPickingMgr"); }

CPickingMgr::~CPickingMgr() { ManagerTrace::Destroyed("CPickingMgr"); }

void CPickingMgr::Add(Candidate candidate) { _candidates.push_back(std::move(candidate)); }

void CPickingMgr::Evaluate()
{
    ManagerTrace::Called("CPickingMgr::Evaluate");
    std::vector<Candidate> candidates;
    candidates.swap(_candidates);
    for (Candidate& candidate : candidates)
        if (candidate.callback)
            candidate.callback();
}

} // namespace krw
