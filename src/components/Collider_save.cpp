/*
 * Turns a collider's settings into one "CCollider" element and back. Loading starts from a
 * default-constructed collider and replaces its settings one by one, so a rejected number costs
 * only that setting. The names used in both directions have to stay the same.
 */
#include "components/Collider.h"
#include "components/ComponentSave.h"

#include "foundation/DataCheck.h"
#include "foundation/HelperXML.h"

#include <cmath>
#include <fmt/format.h>
#include <pugixml.hpp>

namespace krw {

void CCollider::SaveToData(pugi::xml_node components_node) const
{
    pugi::xml_node node = ComponentSave::AppendElement(components_node, "CCollider");
    // The enumerator's number is what gets saved, so renumbering ColliderType would change the
    // meaning of existing saves.
    NHelperXML::WriteInt(node, "shape", static_cast<int32_t>(_data.shape));
    node.append_attribute("active").set_value(_data.active);
    node.append_attribute("group_id").set_value(_data.group_id);
    ComponentSave::WriteChild(node, "size", _data.size);
    ComponentSave::WriteChild(node, "rect_offset", _data.rect_offset);
    NHelperXML::WriteFloat(node, "radius", _data.radius);
    NHelperXML::WriteInt(node, "accept_collision_type", static_cast<int32_t>(_data.accept_collision_type));
    node.append_attribute("prevent_entry").set_value(_data.prevent_entry);
}

std::unique_ptr<CCollider> CCollider::CreateFromData(const pugi::xml_node& component_node)
{
    if (!KRW_CHECK_COMPONENT_ELEMENT(component_node, "CCollider"))
        return nullptr;
    auto collider = std::make_unique<CCollider>();
    Data& data = collider->_data;

    const int32_t shape = NHelperXML::ReadInt(component_node, "shape", static_cast<int32_t>(data.shape));
    // The range is checked before the cast: 2 becomes sphere, while 3 is reported and the shape
    // stays rect.
    if (shape >= 0 && shape <= static_cast<int32_t>(ColliderType::sphere))
        data.shape = static_cast<ColliderType>(shape);
    else
        KRW_DATA_CHECK_FAILED("shape >= 0 && shape <= ColliderType::sphere", fmt::format("shape: {}", shape));

    // pugixml uses the default given to as_bool only for a missing attribute and reads an empty
    // one as false, so HasValue is asked first.
    if (NHelperXML::HasValue(component_node, "active"))
        data.active = component_node.attribute("active").as_bool(data.active);
    if (NHelperXML::HasValue(component_node, "group_id"))
        data.group_id = component_node.attribute("group_id").as_uint(data.group_id);

    const float radius = NHelperXML::ReadFloat(component_node, "radius", data.radius);
    if (std::isfinite(radius))
        data.radius = radius;
    else
        KRW_DATA_CHECK_FAILED("std::isfinite(radius)", fmt::format("radius: {}", radius));

    // Not range-checked: the enum's fixed int32_t base can hold whatever number is read, named or
    // not.
    data.accept_collision_type = static_cast<JudgeCollisionType>(NHelperXML::ReadInt(
        component_node, "accept_collision_type", static_cast<int32_t>(data.accept_collision_type)));
    if (NHelperXML::HasValue(component_node, "prevent_entry"))
        data.prevent_entry = component_node.attribute("prevent_entry").as_bool(data.prevent_entry);

    // The answers are ignored: a missing child is reported, but the collider is still returned.
    KRW_READ_COMPONENT_CHILD(component_node, "size", data.size);
    KRW_READ_COMPONENT_CHILD(component_node, "rect_offset", data.rect_offset);
    return collider;
}

} // namespace krw
