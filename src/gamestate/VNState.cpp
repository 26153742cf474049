#include "gamestate/VNState.h"

#include "components/Node.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "objects/NObj.h"
#include "objects/NRoot.h"
#include "objects/NState_Abstract.h"
#include "objects/SysObjects.h"

namespace krw {

namespace {

// Gives the object and each object below it a writable state entry at the current line,
// depth first in the children's order.
void PushStateDFS(NObj& obj)
{
    obj.GetAbstractState(NStateGetMethod::PUSH);
    CNode* node = obj.GetAbstractState(NStateGetMethod::GET).FindComponent<CNode>();
    if (!node)
        return;
    for (const std::shared_ptr<NObj>& child : node->GetChildren())
        if (child)
            PushStateDFS(*child);
}

} // namespace

VNState::VNState() : sysvars(std::make_shared<SysVars>()), entities(std::make_shared<Entities>()) {}

VNState::VNState(std::shared_ptr<SysVars> sysvars_, std::shared_ptr<Entities> entities_)
    : sysvars(std::move(sysvars_)), entities(std::move(entities_))
{
}

VNState::VNState(const VNState& other) { *this = other; }

VNState& VNState::operator=(const VNState& other)
{
    if (this == &other)
        return *this;
    sysvars = other.sysvars ? std::make_shared<SysVars>(*other.sysvars) : std::make_shared<SysVars>();
    entities = other.entities ? std::make_shared<Entities>(*other.entities) : std::make_shared<Entities>();

    // The objects are shared: the two states part through the objects' state histories,
    // which get an entry at the current line here. The cursor, the debug objects and the
    // spare slot are left alone.
    if (entities->pRoot)
        PushStateDFS(*entities->pRoot);
    if (const std::shared_ptr<NObj> camera = SysObjects::Camera(*entities))
        camera->GetAbstractState(NStateGetMethod::PUSH);
    if (const std::shared_ptr<NObj> backlog = SysObjects::Backlog(*entities))
        backlog->GetAbstractState(NStateGetMethod::PUSH);
    return *this;
}

void VNState::Update()
{
    if (sysvars)
        sysvars->Update();
}

} // namespace krw
