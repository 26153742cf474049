#include "sprites/NSprite.h"

#include "foundation/DataCheck.h"
#include "foundation/Helper.h"

#include <pugixml.hpp>

namespace krw {

// The sprite writes nothing beyond the base writer: its picture, placement, colour,
// tweens, mask and effects are saved by its components.

std::shared_ptr<NSprite> NSprite::CreateFromData(const pugi::xml_node& obj_node, NType nType)
{
    // Saves come from outside: a broken element is an error line and no object, and the
    // rest of the load goes on.
    if (obj_node.empty())
    {
        KRW_DATA_CHECK_FAILED("obj_node", "");
        return nullptr;
    }
    // A missing name is the empty name, the name's default.
    auto obj = std::make_shared<NSprite>(nType, NHelper::fromUtf8(obj_node.attribute("name").value()));
    if (!obj->InitFromData(obj_node))
    {
        KRW_DATA_CHECK_FAILED("obj->InitFromData(obj_node)", "");
        return nullptr;
    }
    // After the components: the restored shown size, override included, is compared with
    // the resolution as it is now. Saved bounds stay as they are.
    if (nType == NType::bg)
        obj->FitToScreen();
    return obj;
}

} // namespace krw
