#include "gamestate/SysVars.h"

#include <algorithm>

namespace krw {

namespace {

std::list<SysVars::ScreenSpaceInfo> InitialScreenSpaceStack()
{
    SysVars::ScreenSpaceInfo main;
    main.name = std::wstring(SysVars::kMainScreenSpace);
    main.can_ignore_on_return_to_main = false;
    return {main};
}

} // namespace

SysVars::SysVars() : screenSpaceStack(InitialScreenSpaceStack()) {}

void SysVars::Update()
{
    // Input locks belong to screen spaces still on the stack.
    std::unordered_set<std::wstring>& locked = input_locked_screenspaces.getCurVal();
    if (!locked.empty())
    {
        const std::list<ScreenSpaceInfo>& stack = screenSpaceStack.getCurVal();
        std::erase_if(locked, [&stack](const std::wstring& name) {
            for (const ScreenSpaceInfo& entry : stack)
                if (entry.name == name)
                    return false;
            return true;
        });
    }

    UserVars& vars = variables.getCurVal();
    const auto publish = [&vars](const wchar_t* name, int8_t number) {
        VNVar published(static_cast<float>(number), VNVarRange::SYSTEM_NON_MODIFIABLE);
        auto found = vars.find(name);
        if (found == vars.end())
            vars.emplace(name, std::move(published));
        else
            found->second = std::move(published);
    };
    publish(L"vn_sysTextSkipMethod", sysTextSkipMethod);
    publish(L"vn_sysTextReadMethod", static_cast<int8_t>(sysTextReadMethod));
    publish(L"vn_sysVoicePlayType", sysVoicePlayConfig.getCurVal().method);
}

std::vector<const SysVars::UserVars::value_type*> SysVars::SystemVarsByName(const UserVars& vars)
{
    std::vector<const UserVars::value_type*> systemVars;
    for (const auto& entry : vars)
        if (entry.second.range == VNVarRange::SYSTEM)
            systemVars.push_back(&entry);
    std::sort(systemVars.begin(), systemVars.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    return systemVars;
}

bool SysVars::LoadGlobalVars() { return true; }

} // namespace krw
