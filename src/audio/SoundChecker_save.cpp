/*
 * Saves a checker's trigger and command beside the base object data, and reads them back. Loading
 * gives null after a report when the node is empty or the base data fails; a missing trigger reads
 * as 0 and a missing command as empty.
 */
#include "audio/SoundChecker.h"

#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "gamestate/SavedCommandRule.h"

#include <pugixml.hpp>

namespace krw {

void NSoundChecker::SaveToData(pugi::xml_node obj_node)
{
    NObj::SaveToData(obj_node);
    pugi::xml_node properties = obj_node.append_child("properties");
    properties.append_attribute("_command_trigger_ms").set_value(_command_trigger_ms);
    properties.append_attribute("_command").set_value(NHelper::toUtf8(_command).c_str());
}

std::shared_ptr<NSoundChecker> NSoundChecker::CreateFromData(const pugi::xml_node& obj_node)
{
    if (obj_node.empty())
    {
        KRW_DATA_CHECK_FAILED("obj_node", "");
        return nullptr;
    }
    const std::wstring name = NHelper::fromUtf8(obj_node.attribute("name").as_string());
    auto checker = std::make_shared<NSoundChecker>(name);
    if (!checker->InitFromData(obj_node))
    {
        KRW_DATA_CHECK_FAILED("obj->InitFromData(obj_node)", "");
        return nullptr;
    }
    const pugi::xml_node properties = obj_node.child("properties");
    checker->_command_trigger_ms = properties.attribute("_command_trigger_ms").as_float(0.0f);
    checker->_command = NHelper::fromUtf8(properties.attribute("_command").as_string());
    // A command that KeepSavedCommand turns down is blanked instead of failing the load, so the
    // checker still comes back with its name and trigger.
    if (!KeepSavedCommand(checker->_command, L"sound checker"))
        checker->_command.clear();
    return checker;
}

} // namespace krw
