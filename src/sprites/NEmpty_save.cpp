#include "sprites/NEmpty.h"

#include "foundation/DataCheck.h"
#include "foundation/Helper.h"

#include <pugixml.hpp>

namespace krw {

// The empty object writes nothing beyond the base writer: its placement, colour, render
// settings, play state and tweens are saved by its components.

std::shared_ptr<NEmpty> NEmpty::CreateFromData(const pugi::xml_node& obj_node)
{
    // Saves come from outside: a broken element is an error line and no object, and the
    // rest of the load goes on.
    if (obj_node.empty())
    {
        KRW_DATA_CHECK_FAILED("obj_node", "");
        return nullptr;
    }
    // The object has no properties of its own; a "properties" child, if any, is not read.
    const std::string name = obj_node.attribute("name").value();
    std::shared_ptr<NEmpty> obj = Create(NHelper::fromUtf8(name));
    if (!obj)
    {
        KRW_DATA_CHECK_FAILED("obj", "");
        return nullptr;
    }
    if (!obj->InitFromData(obj_node))
    {
        KRW_DATA_CHECK_FAILED("obj->InitFromData(obj_node)", "");
        return nullptr;
    }
    return obj;
}

} // namespace krw
