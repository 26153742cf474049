/*
 * Copies, saves and loads a single float, kept as "val" in a CVolume element.
 */
#include "components/Volume.h"

#include "components/ComponentSave.h"
#include "foundation/DataCheck.h"
#include "foundation/HelperXML.h"

#include <cmath>
#include <fmt/format.h>
#include <pugixml.hpp>

namespace krw {

CVolume::~CVolume() = default;

std::unique_ptr<CComponent> CVolume::Clone() const
{
    return std::make_unique<CVolume>(*this);
}

void CVolume::SaveToData(pugi::xml_node components_node) const
{
    pugi::xml_node node = ComponentSave::AppendElement(components_node, "CVolume");
    NHelperXML::WriteFloat(node, "val", val);
}

std::unique_ptr<CVolume> CVolume::CreateFromData(const pugi::xml_node& component_node)
{
    if (!KRW_CHECK_COMPONENT_ELEMENT(component_node, "CVolume"))
        return nullptr;
    auto volume = std::make_unique<CVolume>();
    // The new object's own initial value serves as the default, so the two cannot drift apart.
    const float val = NHelperXML::ReadFloat(component_node, "val", volume->val);
    // NaN or infinity leaves the initial value in place and the component is still returned; only
    // a wrong element gives null.
    if (std::isfinite(val))
        volume->val = val;
    else
        KRW_DATA_CHECK_FAILED("std::isfinite(val)", fmt::format("val: {}", val));
    return volume;
}

} // namespace krw
