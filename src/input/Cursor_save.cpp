#include "input/Cursor.h"

#include "foundation/DataCheck.h"

#include <pugixml.hpp>

namespace krw {

// The cursor writes nothing beyond the base writer: its picture, placement, tweens and mask
// are saved by its components.

std::shared_ptr<NCursor> NCursor::CreateFromData(const pugi::xml_node& obj_node)
{
    // Saves come from outside: a broken element is an error line and no cursor.
    if (obj_node.empty())
    {
        KRW_DATA_CHECK_FAILED("obj_node", "");
        return nullptr;
    }
    std::shared_ptr<NCursor> obj = Create();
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
