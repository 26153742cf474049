/*
 * Works out an object's world colour by climbing the parent links held in CNode and scaling alpha
 * on the way back down.
 */
#include "components/ColourComponent.h"

#include "components/Container.h"
#include "components/Node.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"

namespace krw {

CColour::~CColour() = default;

std::unique_ptr<CComponent> CColour::Clone() const
{
    return std::make_unique<CColour>(*this);
}

CoreMath::Colour CColour::GetColourWorld() const
{
    NObj* owner = GetOwnerObjOrNull();
    if (owner == nullptr)
        return _val;
    const CNode* node = owner->GetAbstractState(NStateGetMethod::GET).FindComponent<CNode>();
    NObj* parent = node != nullptr ? node->GetParent() : nullptr;
    if (parent == nullptr)
        return _val;
    const CColour* parentColour = parent->GetAbstractState(NStateGetMethod::GET).FindComponent<CColour>();
    if (parentColour == nullptr)
        return _val;
    // The recursion has already folded in the ancestors above: a parent world alpha of 51 and an
    // own alpha of 200 give 51 / 255 * 200 = 40.
    const float parentAlpha = parentColour->GetColourWorld().a;
    return CoreMath::Colour(_val.r, _val.g, _val.b, parentAlpha / 255.0f * _val.a);
}

} // namespace krw
