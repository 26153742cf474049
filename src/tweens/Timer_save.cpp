#include "tweens/Timer.h"

#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "gamestate/SavedCommandRule.h"

#include <fmt/xchar.h>

#include <pugixml.hpp>

#include <cmath>

namespace krw {

namespace {

// A saved number that is not finite would stop the count for good: it reads as 0.
float FiniteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }

} // namespace

void NTimer::SaveToData(pugi::xml_node obj_node)
{
    NObj::SaveToData(obj_node);
    const sTimer& state = GetState();
    pugi::xml_node properties = obj_node.append_child("properties");
    properties.append_attribute("repeat").set_value(state.repeat);
    properties.append_attribute("duration_ms_eval_expression")
        .set_value(NHelper::toUtf8(state.duration_ms_eval_expression).c_str());
    properties.append_attribute("duration_ms").set_value(state.duration_ms);
    properties.append_attribute("passed_ms").set_value(state.passed_ms);
    properties.append_attribute("exec_cmd").set_value(NHelper::toUtf8(state.exec_cmd).c_str());
}

std::shared_ptr<NTimer> NTimer::CreateFromData(const pugi::xml_node& obj_node)
{
    if (obj_node.empty())
    {
        KRW_DATA_CHECK_FAILED("obj_node", "");
        return nullptr;
    }
    const pugi::xml_node properties = obj_node.child("properties");
    std::wstring command = NHelper::fromUtf8(properties.attribute("exec_cmd").as_string());
    if (!KeepSavedCommand(command, L"timer"))
        command.clear();
    std::wstring expression = NHelper::fromUtf8(properties.attribute("duration_ms_eval_expression").as_string());
    // A refused duration keeps the one the timer had.
    if (!KeepSavedExpression(expression, L"timer duration"))
        expression = fmt::format(L"{}", FiniteOrZero(properties.attribute("duration_ms").as_float(0.0f)));
    const bool repeat = properties.attribute("repeat").as_bool(false);
    const std::wstring name = NHelper::fromUtf8(obj_node.attribute("name").as_string());
    // The duration expression is evaluated again: one that no longer gives a number loses
    // the timer.
    std::shared_ptr<NTimer> timer = Create(name, repeat, expression, command);
    if (!timer)
    {
        KRW_DATA_CHECK_FAILED("obj", "");
        return nullptr;
    }
    if (!timer->InitFromData(obj_node))
    {
        KRW_DATA_CHECK_FAILED("obj->InitFromData(obj_node)", "");
        return nullptr;
    }
    sTimer& state = timer->GetState();
    // The saved command was unquoted when the timer was made: unquoted again at each load,
    // a command in quotes would lose a pair of them at every save.
    state.exec_cmd = command;
    state.duration_ms = FiniteOrZero(properties.attribute("duration_ms").as_float(0.0f));
    state.passed_ms = FiniteOrZero(properties.attribute("passed_ms").as_float(0.0f));
    return timer;
}

} // namespace krw
