/*
 * Writes a checker's expression, last value and command to XML and builds a checker from them
 * again. Loading goes through Create, so the command is queued for the present value before the
 * rest of the saved state is applied. The saved command and expression are first put to the rules
 * for saved texts.
 */
#include "tweens/VarChecker.h"

#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "gamestate/SavedCommandRule.h"

#include <pugixml.hpp>

namespace krw {

void NVarChecker::SaveToData(pugi::xml_node obj_node)
{
    NObj::SaveToData(obj_node);
    pugi::xml_node properties = obj_node.append_child("properties");
    // CreateFromData reads these attribute names back, so both places must change together.
    properties.append_attribute("_check_var_equation").set_value(NHelper::toUtf8(_check_var_equation).c_str());
    properties.append_attribute("_check_var_previous_value")
        .set_value(NHelper::toUtf8(_check_var_previous_value).c_str());
    properties.append_attribute("_command_on_var_update").set_value(NHelper::toUtf8(_command_on_var_update).c_str());
}

std::shared_ptr<NVarChecker> NVarChecker::CreateFromData(const pugi::xml_node& obj_node)
{
    if (obj_node.empty())
    {
        KRW_DATA_CHECK_FAILED("obj_node", "");
        return nullptr;
    }
    const pugi::xml_node properties = obj_node.child("properties");
    const std::wstring name = NHelper::fromUtf8(obj_node.attribute("name").as_string());
    std::wstring command = NHelper::fromUtf8(properties.attribute("_command_on_var_update").as_string());
    // A refused command is emptied, which makes Create answer null, so the whole checker is
    // dropped.
    if (!KeepSavedCommand(command, L"variable checker"))
        command.clear();
    std::wstring equation = NHelper::fromUtf8(properties.attribute("_check_var_equation").as_string());
    // A refused equation gives a value that never changes.
    if (!KeepSavedExpression(equation, L"variable checker equation"))
        equation = L"false";
    auto checker = Create(name, equation, command);
    if (!checker)
    {
        KRW_DATA_CHECK_FAILED("obj", "");
        return nullptr;
    }
    if (!checker->InitFromData(obj_node))
    {
        KRW_DATA_CHECK_FAILED("obj->InitFromData(obj_node)", "");
        return nullptr;
    }
    // Comes after Create, whose RunCommand has just written the present value into this field.
    checker->_check_var_previous_value = NHelper::fromUtf8(properties.attribute("_check_var_previous_value").as_string());
    return checker;
}

} // namespace krw
