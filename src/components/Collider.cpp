#include "components/Collider.h"

#include "components/Transform.h"
#include "components/TruncateToInt.h"
#include "foundation/DataCheck.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"

#include <cmath>
#include <glm/geometric.hpp>

namespace krw {

namespace {

// The length of a world axis with the object's own scale percent divided out; an axis
// whose percent is 0 has no length to give.
double AxisScale(const glm::vec4& column, float scalePercent)
{
    if (scalePercent == 0.0f)
        return 0.0;
    const double length = glm::length(glm::vec3(column));
    return std::fabs(length / (static_cast<double>(scalePercent) / 100.0));
}

// The owner's transform; null after a data check of `function` when there is none.
CTransform* OwnerTransform(const CComponent& component, std::string_view function)
{
    NObj* obj = component.GetOwnerObjOrNull();
    if (obj == nullptr)
    {
        ReportFrameDataCheck("obj", __FILE__, __LINE__, function);
        return nullptr;
    }
    CTransform* transform = obj->GetAbstractState(NStateGetMethod::GET).FindComponent<CTransform>();
    if (transform == nullptr)
        ReportFrameDataCheck("state.HasComponent<CTransform>()", __FILE__, __LINE__, function);
    return transform;
}

} // namespace

CCollider::~CCollider() = default;

std::unique_ptr<CComponent> CCollider::Clone() const
{
    return std::make_unique<CCollider>(*this);
}

void CCollider::RenderDebug() {}

WorldCollisionRect CCollider::getCollisionRectWorld() const
{
    if (_data.shape != ColliderType::rect && _data.shape != ColliderType::rect_tile)
    {
        KRW_FRAME_DATA_CHECK_FAILED("_data.shape == ColliderType::rect || _data.shape == ColliderType::rect_tile", "");
        return {};
    }
    CTransform* transform = OwnerTransform(*this, __func__);
    if (transform == nullptr)
        return {};

    // The centre is taken with the position shifted by the offset, so the offset runs
    // along the parent's axes whatever the object's own rotation.
    const CTransform::Vector2 position = transform->GetPositionXY();
    transform->SetPositionXY(position.x + static_cast<float>(_data.rect_offset.x),
                             position.y + static_cast<float>(_data.rect_offset.y));
    transform->ClearWorldTransformCache();
    const CoreMath::Vector3<float> centre = transform->GetWorldCenter();
    transform->SetPositionXY(position.x, position.y);

    const glm::mat4& world = transform->GetWorldMatrix();
    const CTransform::Vector3 percent = transform->GetScalePercent();
    const int32_t w = TruncateToInt(AxisScale(world[0], percent.x) * _data.size.x);
    const int32_t h = TruncateToInt(AxisScale(world[1], percent.y) * _data.size.y);

    WorldCollisionRect result;
    result.centre = centre;
    result.rect = CoreMath::RectI(TruncateToInt(centre.x - static_cast<float>(w / 2)),
                                  TruncateToInt(centre.y - static_cast<float>(h / 2)), w, h);
    return result;
}

WorldCollisionSphere CCollider::getCollisionRadiusWorld() const
{
    if (_data.shape != ColliderType::sphere)
    {
        KRW_FRAME_DATA_CHECK_FAILED("_data.shape == ColliderType::sphere", "");
        return {};
    }
    CTransform* transform = OwnerTransform(*this, __func__);
    if (transform == nullptr)
        return {};
    const glm::mat4& world = transform->GetWorldMatrix();
    const CTransform::Vector3 percent = transform->GetScalePercent();
    WorldCollisionSphere result;
    result.centre = transform->GetWorldCenter();
    result.radius = static_cast<float>(AxisScale(world[0], percent.x) * _data.radius);
    return result;
}

} // namespace krw
