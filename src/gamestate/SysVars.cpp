#include "gamestate/SysVars.h"

#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/GameStateMgr.h"

#include <algorithm>

#include <fmt/xchar.h>
#include <pugixml.hpp>

namespace krw {

namespace {

std::list<SysVars::ScreenSpaceInfo> InitialScreenSpaceStack()
{
    SysVars::ScreenSpaceInfo main;
    main.name = std::wstring(SysVars::kMainScreenSpace);
    main.can_ignore_on_return_to_main = false;
    return {main};
}

// Whether a screen space of that name is on the stack. The stack holds a handful of
// entries: a scan beats building a set every update.
bool IsOpen(const std::list<SysVars::ScreenSpaceInfo>& stack, const std::wstring& name)
{
    return std::any_of(stack.begin(), stack.end(), [&name](const SysVars::ScreenSpaceInfo& entry) {
        return entry.name == name;
    });
}

// The number of distinct names on the stack.
size_t CountOpen(const std::list<SysVars::ScreenSpaceInfo>& stack)
{
    size_t count = 0;
    for (auto it = stack.begin(); it != stack.end(); ++it)
    {
        const bool seenBefore = std::any_of(stack.begin(), it, [&it](const SysVars::ScreenSpaceInfo& entry) {
            return entry.name == it->name;
        });
        if (!seenBefore)
            ++count;
    }
    return count;
}

// Stores the number as a SYSTEM_NON_MODIFIABLE variable of that name. A variable that
// already is exactly that is left as it is, so the steady state allocates nothing.
void Publish(SysVars::UserVars& vars, const std::wstring& name, int8_t number)
{
    auto found = vars.find(name);
    if (found != vars.end())
    {
        const VNVar& var = found->second;
        if (var.range == VNVarRange::SYSTEM_NON_MODIFIABLE && var.value && var.value->type == Calc::TokenType::INTEGER &&
            var.value->number == static_cast<double>(number) && var.value->literal.empty() && var.created_at.empty())
            return;
        found->second = VNVar(static_cast<float>(number), VNVarRange::SYSTEM_NON_MODIFIABLE);
        return;
    }
    vars.emplace(name, VNVar(static_cast<float>(number), VNVarRange::SYSTEM_NON_MODIFIABLE));
}

const std::wstring kTextSkipMethodVar = L"vn_sysTextSkipMethod";
const std::wstring kTextReadMethodVar = L"vn_sysTextReadMethod";
const std::wstring kVoicePlayTypeVar = L"vn_sysVoicePlayType";

} // namespace

SysVars::SysVars() { screenSpaceStack.SetInitial(InitialScreenSpaceStack()); }

void SysVars::Update()
{
    const std::list<ScreenSpaceInfo>& stack = screenSpaceStack.getCurVal();
    // Key triggers belong to screen spaces still on the stack.
    std::erase_if(keyTriggers.getCurVal(), [&stack](const auto& entry) { return !IsOpen(stack, entry.first); });

    // So do input locks.
    std::erase_if(input_locked_screenspaces.getCurVal(),
                  [&stack](const std::wstring& name) { return !IsOpen(stack, name); });

    // A button group without buttons is over; the groups are rewritten only when one is.
    {
        const auto isEmpty = [](const auto& group) { return group.second.names.empty(); };
        const ButtonWaitGroupStates& groups = btn_wait_group_prefixes.getCurVal();
        if (std::any_of(groups.begin(), groups.end(), isEmpty))
            std::erase_if(btn_wait_group_prefixes.pushCurVal(), isEmpty);
    }

    // Touch filters are rewritten only when their count differs from the number of screen
    // spaces; then those of closed screen spaces go.
    {
        const TouchFilterRangeStates& filters = touchFilterRange.getCurVal();
        if (filters.size() != CountOpen(stack))
        {
            TouchFilterRangeStates kept;
            for (const auto& entry : filters)
                if (IsOpen(stack, entry.first))
                    kept.insert(entry);
            touchFilterRange.pushCurVal() = std::move(kept);
        }
    }


    UserVars& vars = variables.getCurVal();
    Publish(vars, kTextSkipMethodVar, sysTextSkipMethod);
    Publish(vars, kTextReadMethodVar, static_cast<int8_t>(sysTextReadMethod));
    Publish(vars, kVoicePlayTypeVar, sysVoicePlayConfig.getCurVal().method);
}

std::wstring SysVars::GetCurUseTextareaName()
{
    return curUseTextareaName.getCurVal();
}

std::wstring SysVars::GetCurBacklogUseTextboxName()
{
    return curBacklogUseTextboxName.getCurVal();
}

std::vector<const SysVars::UserVars::value_type*> SysVars::VarsByName(const UserVars& vars, VNVarRange range)
{
    std::vector<const UserVars::value_type*> found;
    for (const auto& entry : vars)
        if (entry.second.range == range)
            found.push_back(&entry);
    std::sort(found.begin(), found.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    return found;
}

std::vector<const SysVars::UserVars::value_type*> SysVars::SystemVarsByName(const UserVars& vars)
{
    return VarsByName(vars, VNVarRange::SYSTEM);
}

bool SysVars::LoadGlobalVars()
{
    // Settings applied without the manager (a tool, a test) have no global save to read.
    if (!CGameStateMgr::Exists())
        return true;
    const pugi::xml_node globalVars = CGameStateMgr::GetInstance().GetGlobalDoc().child("GlobalVars");
    if (!globalVars)
        return true;
    UserVars& vars = variables.getCurVal();
    for (pugi::xml_node child = globalVars.first_child(); child; child = child.next_sibling())
    {
        if (child.type() != pugi::node_element)
            continue;
        const std::wstring name = NHelper::fromUtf8(child.attribute("name").as_string());
        if (vars.find(name) != vars.end())
        {
            Log(LogType::Error, fmt::format(L"attempting to load global var: '{}' that is already loaded", name));
            continue;
        }
        // The reader logs what is broken in an element and gives the default record.
        const VNVar& var = vars[name] = VNVar::CreateFromData(child);
        if (!var.value)
        {
            KRW_FAILED_CHECK("var.value", "");
            return false;
        }
    }
    return true;
}

} // namespace krw
