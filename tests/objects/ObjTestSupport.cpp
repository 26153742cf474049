/*
 * Builds a probe from its saved element and gives null when InitFromData refuses it.
 */
#include "ObjTestSupport.h"

#include <pugixml.hpp>

#include "foundation/Helper.h"

namespace objtest {

std::shared_ptr<krw::NObj> NProbe::CreateFromData(const pugi::xml_node& obj_node)
{
    // The type stays undefined if the element has none.
    auto probe = MakeProbe(NHelper::fromUtf8(obj_node.attribute("name").value()), krw::NType::undefined);
    if (!probe->InitFromData(obj_node))
        return nullptr;
    return probe;
}

} // namespace objtest
