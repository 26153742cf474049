#include "tweens/TweenMgr.h"

#include "components/TweenCtrl.h"
#include "core/ManagerTrace.h"
#include "objects/NState_Abstract.h"
#include "objects/TweenQueries.h"

namespace krw {

namespace {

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
    // The object model asks the tween controls whether an object is dying by a tween and
    // whether a wait for named objects' tweens can end.
    SetTweenQueries({&HasKillEntityTween, &HasTweenThatEnds});
}

CTweenMgr::~CTweenMgr() { ManagerTrace::Destroyed("CTweenMgr"); }

void CTweenMgr::Update() { ManagerTrace::Called("CTweenMgr::Update"); }

void CTweenMgr::Update_Fixed() { ManagerTrace::Called("CTweenMgr::Update_Fixed"); }

} // namespace krw
