#include "gamestate/SysVars.h"

#include "gamestate/Entities.h"
#include "gamestate/VNState.h"

#include <gtest/gtest.h>

using namespace krw;

namespace {

TEST(SysVarsTest, AFreshRecordHasOnlyTheMainScreenSpace)
{
    SysVars vars;
    const std::list<SysVars::ScreenSpaceInfo>& stack = vars.screenSpaceStack.getCurVal();
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(stack.front().name, L"vn_screen_space_main");
    EXPECT_EQ(stack.front().source_parser_unique_id, -1);
    EXPECT_FALSE(stack.front().can_ignore_on_return_to_main);
    EXPECT_TRUE(vars.screenSpaceStack.History().empty());
    EXPECT_EQ(vars.sysTextReadMethod, TextReadMethod::normal);
    EXPECT_EQ(vars.sysTextSkipMethod, 1);
    EXPECT_TRUE(vars.sysMsgboxScript.getCurVal().IsEmpty());
}

TEST(SysVarsTest, UpdatePublishesTheReadSkipAndVoiceMethodsOverAnyScriptValue)
{
    SysVars vars;
    vars.sysTextReadMethod = TextReadMethod::skip;
    vars.sysTextSkipMethod = 0;
    vars.sysVoicePlayConfig.pushCurVal().method = 3;
    vars.variables.getCurVal().insert_or_assign(L"vn_sysTextReadMethod", VNVar(L"set by a script", VNVarRange::DATA));
    vars.Update();

    const struct
    {
        const wchar_t* name;
        double value;
    } published[] = {{L"vn_sysTextReadMethod", 2}, {L"vn_sysTextSkipMethod", 0}, {L"vn_sysVoicePlayType", 3}};
    const SysVars::UserVars& table = vars.variables.getCurVal();
    for (const auto& p : published)
    {
        SCOPED_TRACE(std::string(p.name, p.name + wcslen(p.name)));
        auto found = table.find(p.name);
        ASSERT_NE(found, table.end());
        EXPECT_EQ(found->second.range, VNVarRange::SYSTEM_NON_MODIFIABLE);
        ASSERT_TRUE(found->second.value && found->second.value->IsNumber());
        EXPECT_EQ(found->second.value->number, p.value);
    }
}

TEST(SysVarsTest, UpdateDropsTheInputLocksOfScreenSpacesNoLongerOpen)
{
    SysVars vars;
    SysVars::ScreenSpaceInfo menu;
    menu.name = L"menu";
    vars.screenSpaceStack.pushCurVal().push_back(menu);
    vars.input_locked_screenspaces.pushCurVal() = {L"menu", L"closed", std::wstring(SysVars::kMainScreenSpace)};
    vars.Update();
    EXPECT_EQ(vars.input_locked_screenspaces.getCurVal(),
              (std::unordered_set<std::wstring>{L"menu", std::wstring(SysVars::kMainScreenSpace)}));
}

TEST(VNStateTest, ACopySharesTheEntitiesButNotTheVariables)
{
    VNState source;
    source.sysvars->variables.getCurVal().insert_or_assign(L"x", VNVar(1, VNVarRange::DATA));
    VNState copy(source);
    copy.sysvars->variables.getCurVal().at(L"x").SetFromNum(2.0f);
    EXPECT_EQ(source.sysvars->variables.getCurVal().at(L"x").GetNumber(), 1.0);
    EXPECT_NE(copy.sysvars, source.sysvars);
    EXPECT_NE(copy.entities, source.entities); // a record of its own, holding the same objects
    EXPECT_EQ(copy.entities->pRoot, source.entities->pRoot);

    VNState& self = copy;
    const auto before = copy.sysvars;
    copy = self;
    EXPECT_EQ(copy.sysvars, before);
}

} // namespace
