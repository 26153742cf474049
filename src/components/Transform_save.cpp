/*
 * Writes a transform in the script's units and rebuilds it through the setters, so that z, the
 * applied scale and the local matrix follow from the values read. Neither matrix is saved, as both
 * can be computed again. The camera flag is not written either, so a restored transform starts
 * with it false.
 */
#include "components/ComponentSave.h"
#include "components/Transform.h"
#include "foundation/FailedCheck.h"
#include "foundation/HelperXML.h"
#include "foundation/Log.h"

#include <cmath>
#include <fmt/xchar.h>
#include <pugixml.hpp>

namespace krw {

void CTransform::SaveToData(pugi::xml_node components_node) const
{
    pugi::xml_node node = ComponentSave::AppendElement(components_node, "CTransform");
    ComponentSave::WriteChild(node, "bounds", GetBounds());
    ComponentSave::WriteChild(node, "origin", _origin);
    ComponentSave::WriteChild(node, "xyr", GetPositionXYR());
    ComponentSave::WriteChild(node, "rotation", _rotation);
    NHelperXML::WriteFloat(node, "_scale_multiplier", _scale_multiplier);
    // The percent is saved next to its multiplier, not the applied scale: scale 3 with multiplier
    // 1.5 is written as 200, and loading gives 200 / 100 x 1.5 = 3 again.
    ComponentSave::WriteChild(node, "scale", GetScalePercent());
    NHelperXML::WriteInt(node, "_parent_child_relationship", _parent_child_relationship);
    ComponentSave::WriteChild(node, "_create_origin", _create_origin);
}

std::unique_ptr<CTransform> CTransform::CreateFromData(const pugi::xml_node& component_node)
{
    if (!KRW_CHECK_COMPONENT_ELEMENT(component_node, "CTransform"))
        return nullptr;
    auto transform = std::make_unique<CTransform>();

    // A saved transform always has bounds, (0, 0, 0) when it had none: it places the same.
    Vector3 bounds{};
    KRW_READ_COMPONENT_CHILD(component_node, "bounds", bounds);
    transform->SetBounds(bounds);

    Vector3 origin{};
    KRW_READ_COMPONENT_CHILD(component_node, "origin", origin);
    transform->SetOrigin(origin.x, origin.y);

    Vector3 xyr{};
    KRW_READ_COMPONENT_CHILD(component_node, "xyr", xyr);
    // The third value is r, not z: 2.5 gives a scene depth of 250.
    transform->SetPositionXYR(xyr.x, xyr.y, xyr.z);

    Vector3 rotation{};
    KRW_READ_COMPONENT_CHILD(component_node, "rotation", rotation);
    transform->SetRotation(rotation);

    // The multiplier before the percent: the restored scale is percent / 100 x multiplier.
    // A save may come from anywhere: a multiplier that would divide by zero (or is not a
    // number) is replaced by 1.
    float multiplier = NHelperXML::ReadFloat(component_node, "_scale_multiplier", 1.0f);
    // Infinities are turned away too; a negative multiplier is accepted.
    if (multiplier == 0.0f || !std::isfinite(multiplier))
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"[CTransform] invalid _scale_multiplier: {}, 1 is used", multiplier)));
        multiplier = 1.0f;
    }
    // The new transform still has scale 1 and multiplier 1 here, so the division inside the setter
    // is by 1.
    transform->SetScaleMultiplier(multiplier);

    Vector3 percent{100.0f, 100.0f, 100.0f};
    KRW_READ_COMPONENT_CHILD(component_node, "scale", percent);
    transform->SetScalePercent(percent);

    // These two fields are set directly because the local matrix does not depend on them and needs
    // no rebuild.
    transform->_parent_child_relationship =
        NHelperXML::ReadInt(component_node, "_parent_child_relationship", kRelationshipOrigin);
    KRW_READ_COMPONENT_CHILD(component_node, "_create_origin", transform->_create_origin);
    return transform;
}

} // namespace krw
