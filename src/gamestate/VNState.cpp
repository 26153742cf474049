#include "gamestate/VNState.h"

#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"

namespace krw {

VNState::VNState() : sysvars(std::make_shared<SysVars>()), entities(std::make_shared<Entities>()) {}

VNState::VNState(const VNState& other) { *this = other; }

VNState& VNState::operator=(const VNState& other)
{
    if (this == &other)
        return *this;
    sysvars = other.sysvars ? std::make_shared<SysVars>(*other.sysvars) : std::make_shared<SysVars>();
    entities = other.entities ? std::make_shared<Entities>(*other.entities) : std::make_shared<Entities>();
    return *this;
}

void VNState::Update()
{
    if (sysvars)
        sysvars->Update();
}

} // namespace krw
