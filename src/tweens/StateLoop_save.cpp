#include "tweens/StateLoop.h"

#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "gamestate/SavedCommandRule.h"

#include <pugixml.hpp>

namespace krw {

void NStateLoop::SaveToData(pugi::xml_node obj_node)
{
    NObj::SaveToData(obj_node);
    const sStateLoop& record = GetState();
    pugi::xml_node properties = obj_node.append_child("properties");
    properties.append_attribute("parent_name").set_value(NHelper::toUtf8(record.parent_name).c_str());
    properties.append_attribute("loop_cmd_filepath").set_value(NHelper::toUtf8(record.loop_cmd_filepath).c_str());
    properties.append_attribute("loop_cmd_bookmark_prefix")
        .set_value(NHelper::toUtf8(record.loop_cmd_bookmark_prefix).c_str());
    properties.append_attribute("state").set_value(NHelper::toUtf8(record.state).c_str());
}

std::shared_ptr<NStateLoop> NStateLoop::CreateFromData(const pugi::xml_node& obj_node)
{
    if (obj_node.empty())
    {
        KRW_DATA_CHECK_FAILED("obj_node", "");
        return nullptr;
    }
    const std::wstring name = NHelper::fromUtf8(obj_node.attribute("name").as_string());
    auto loop = std::make_shared<NStateLoop>(name);
    if (!loop->InitFromData(obj_node))
    {
        KRW_DATA_CHECK_FAILED("obj->InitFromData(obj_node)", "");
        return nullptr;
    }
    // As saved: the quotes were removed once, when the loop was made.
    const pugi::xml_node properties = obj_node.child("properties");
    sStateLoop& record = loop->GetState();
    record.parent_name = NHelper::fromUtf8(properties.attribute("parent_name").as_string());
    record.loop_cmd_filepath = NHelper::fromUtf8(properties.attribute("loop_cmd_filepath").as_string());
    record.loop_cmd_bookmark_prefix = NHelper::fromUtf8(properties.attribute("loop_cmd_bookmark_prefix").as_string());
    record.state = NHelper::fromUtf8(properties.attribute("state").as_string());
    // The fields go into the line that starts the loop's script: a field that is no script
    // file of the game, or no single word, is left empty, and such a loop starts nothing.
    if (!KeepSavedScriptName(record.loop_cmd_filepath, L"state loop loop_cmd_filepath"))
        record.loop_cmd_filepath.clear();
    for (auto [field, owner] : {std::pair{&sStateLoop::parent_name, L"state loop parent_name"},
                                {&sStateLoop::loop_cmd_bookmark_prefix, L"state loop loop_cmd_bookmark_prefix"},
                                {&sStateLoop::state, L"state loop state"}})
        if (!KeepSavedLineWord(record.*field, owner))
            (record.*field).clear();
    return loop;
}

} // namespace krw
