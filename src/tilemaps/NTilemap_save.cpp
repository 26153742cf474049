#include "tilemaps/NTilemap.h"

#include "foundation/DataCheck.h"
#include "foundation/Helper.h"

#include <pugixml.hpp>

namespace krw {

// The map writes nothing beyond the base writer: its layers save their map file
// themselves, and a restored map holds no resource.

std::shared_ptr<NTilemap> NTilemap::CreateFromData(const pugi::xml_node& obj_node)
{
    // Saves come from outside: a broken element is an error line and no object, and the
    // rest of the load goes on.
    if (obj_node.empty())
    {
        KRW_DATA_CHECK_FAILED("obj_node", "");
        return nullptr;
    }
    const std::string name = obj_node.attribute("name").value();
    auto obj = std::make_shared<NTilemap>(NHelper::fromUtf8(name));
    if (!obj->InitFromData(obj_node))
    {
        KRW_DATA_CHECK_FAILED("obj->InitFromData(obj_node)", "");
        return nullptr;
    }
    return obj;
}

} // namespace krw
