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
    // Nothing but the resources is read: a loaded game starts with an empty backlog, and
    // the lines, voices and waiting lines that saves of an earlier version hold beside the
    // resources stay unread.
    const std::optional<UIBasicRes> resources = UIBasicRes::InitFromData(obj_node.child("properties"));
    if (!resources)
    {
        KRW_DATA_CHECK_FAILED("resources", "");
        return nullptr;
    }
    backlog->_button_res = *resources;
    return backlog;
}

} // namespace krw
