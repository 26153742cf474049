#include "text/Backlog.h"

#include "foundation/DataCheck.h"

#include <pugixml.hpp>

#include <optional>

namespace krw {

void NBacklog::SaveToData(pugi::xml_node obj_node)
{
    NObj::SaveToData(obj_node);
    pugi::xml_node properties = obj_node.append_child("properties");
    _button_res.SaveToData(properties);
}

std::shared_ptr<NBacklog> NBacklog::CreateFromData(const pugi::xml_node& obj_node)
{
    if (!obj_node)
    {
        KRW_DATA_CHECK_FAILED("obj_node", "");
        return nullptr;
    }
    auto backlog = std::make_shared<NBacklog>();
    if (!backlog->InitFromData(obj_node))
    {
        KRW_DATA_CHECK_FAILED("obj->InitFromData(obj_node)", "");
        return nullptr;
    }
    // The element stands in the backlog's place of the save, whatever type it claims.
    if (backlog->GetNType() != NType::sysBacklog)
    {
        KRW_DATA_CHECK_FAILED("nType == sysBacklog", obj_node.attribute("nType").value());
        backlog->SetNType(NType::sysBacklog);
    }
    // Without its resources the backlog still comes back, so the game keeps one; its next
    // Init then reports the missing images. Nothing else of the element is read: a loaded
    // game starts with an empty backlog, and the lines, voices and waiting lines that saves
    // of an earlier version hold beside the resources stay unread.
    const pugi::xml_node properties = obj_node.child("properties");
    if (const std::optional<UIBasicRes> resources = UIBasicRes::InitFromData(properties))
        backlog->_button_res = *resources;
    else
        KRW_DATA_CHECK_FAILED("resources", "");
    return backlog;
}

} // namespace krw
