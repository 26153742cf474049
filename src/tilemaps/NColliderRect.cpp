/*
 * Builds invisible objects that carry nothing but a collision shape, by writing the shape kind and
 * its measure into the collider component of a freshly pushed state.
 */
#include "tilemaps/NColliderRect.h"

#include "components/Collider.h"
#include "components/Transform.h"

namespace krw {

NColliderRect::NColliderRect(const std::wstring& name) : StateObj<sColliderRect>(NType::collider_rect, name) {}

NColliderRect::~NColliderRect() = default;

std::shared_ptr<NColliderRect> NColliderRect::CreateRect(const std::wstring& name, int32_t width, int32_t height)
{
    auto obj = std::make_shared<NColliderRect>(name);
    // The component is used without a null test, so the state type has to carry a CCollider.
    CCollider& collider = *obj->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CCollider>();
    collider._data.shape = ColliderType::rect;
    collider._data.size = {width, height};
    return obj;
}

std::shared_ptr<NColliderRect> NColliderRect::CreateSphere(const std::wstring& name, float radius)
{
    auto obj = std::make_shared<NColliderRect>(name);
    NState_Abstract& state = obj->GetAbstractState(NStateGetMethod::PUSH);
    state.FindComponent<CTransform>()->SetR(0.0f);
    CCollider& collider = *state.FindComponent<CCollider>();
    // The shape kind goes with one measure: a sphere sets the radius and leaves size untouched, a
    // rectangle does the reverse.
    collider._data.shape = ColliderType::sphere;
    collider._data.radius = radius;
    return obj;
}

void NColliderRect::Update() { UpdateState(); }

} // namespace krw
