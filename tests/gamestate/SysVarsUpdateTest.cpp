/*
 * Runs SysVars::Update on small prepared records and checks what it leaves behind. Each row of the
 * case table pairs a setup with a check, and one loop builds a fresh record, applies the setup,
 * calls Update once and runs the check. The rows cover triggers, locks and touch filters of closed
 * screen spaces, and button groups without names. A last test covers the published method
 * variables.
 */
#include "gamestate/SysVars.h"

#include "input/InputMgr.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace krw;

namespace {

using Names = std::unordered_set<std::wstring>;

// Adds the names behind the main space that a fresh record already has, so opening "menu" gives
// two open spaces.
void OpenScreenSpaces(SysVars& vars, std::initializer_list<const wchar_t*> names)
{
    std::list<SysVars::ScreenSpaceInfo>& stack = vars.screenSpaceStack.pushCurVal();
    for (const wchar_t* name : names)
        stack.push_back(SysVars::ScreenSpaceInfo{name, 1, true, L""});
}

// Every call pushes a value that starts from the previous one, so triggers added for several
// spaces accumulate.
void AddTrigger(SysVars& vars, const wchar_t* screenSpace)
{
    vars.keyTriggers.pushCurVal()[screenSpace][L"a"][TriggerKeyState{0}] = {L"jump x", L""};
}

// Reduces a map to its key set, so a check can compare which entries survived without spelling out
// their contents.
Names KeysOf(const auto& map)
{
    Names names;
    for (const auto& entry : map)
        names.insert(entry.first);
    return names;
}

struct UpdateCase
{
    const char* name;
    std::function<void(SysVars&)> setup;
    std::function<void(const SysVars&)> check;
};

const std::wstring kMain(SysVars::kMainScreenSpace);

const UpdateCase kUpdateCases[] = {
    {"a closed screen space loses its key triggers and input lock",
     [](SysVars& v) {
         AddTrigger(v, L"vn_screen_space_main");
         AddTrigger(v, L"closed");
         v.input_locked_screenspaces.pushCurVal() = {kMain, L"closed"};
     },
     [](const SysVars& v) {
         EXPECT_EQ(KeysOf(v.keyTriggers.getCurVal()), Names{kMain});
         EXPECT_EQ(v.input_locked_screenspaces.getCurVal(), Names{kMain});
     }},
    {"an open screen space keeps them",
     [](SysVars& v) {
         OpenScreenSpaces(v, {L"menu"});
         AddTrigger(v, L"menu");
         v.input_locked_screenspaces.pushCurVal() = {L"menu"};
     },
     [](const SysVars& v) {
         EXPECT_EQ(KeysOf(v.keyTriggers.getCurVal()), Names{L"menu"});
         EXPECT_EQ(v.input_locked_screenspaces.getCurVal(), Names{L"menu"});
     }},
    {"touch filters of closed spaces go when the counts differ",
     [](SysVars& v) {
         OpenScreenSpaces(v, {L"menu"});
         // Three filters stand against two open spaces, so the counts differ and "closed" is
         // removed. The 0 stored for "menu" does not make its entry removable.
         v.touchFilterRange.pushCurVal() = {{kMain, 1}, {L"menu", 0}, {L"closed", 1}};
     },
     [](const SysVars& v) {
         EXPECT_EQ(v.touchFilterRange.getCurVal(), (SysVars::TouchFilterRangeStates{{kMain, 1}, {L"menu", 0}}));
     }},
    {"a closed space's touch filter stays while an open space has none",
     [](SysVars& v) {
         OpenScreenSpaces(v, {L"menu"});
         // Two filters match two open spaces, so nothing is pruned even though the names differ.
         v.touchFilterRange.pushCurVal() = {{kMain, 1}, {L"closed", 1}};
     },
     [](const SysVars& v) {
         EXPECT_EQ(v.touchFilterRange.getCurVal(), (SysVars::TouchFilterRangeStates{{kMain, 1}, {L"closed", 1}}));
     }},
    {"a screen space open twice counts once",
     [](SysVars& v) {
         // The stack has three entries but two distinct names, which equals the two filters.
         // Counting entries would give 3 against 2 and remove "closed".
         OpenScreenSpaces(v, {L"menu", L"menu"});
         v.touchFilterRange.pushCurVal() = {{kMain, 1}, {L"closed", 0}};
     },
     [](const SysVars& v) {
         EXPECT_EQ(v.touchFilterRange.getCurVal(), (SysVars::TouchFilterRangeStates{{kMain, 1}, {L"closed", 0}}));
     }},
    {"an empty button group disappears",
     [](SysVars& v) {
         auto& groups = v.btn_wait_group_prefixes.pushCurVal();
         groups[L"full"] = {L"btn_", false, {L"btn_1"}};
         groups[L"spent"] = {L"old_", true, {}};
     },
     [](const SysVars& v) {
         // A failed ASSERT leaves only this lambda, so the remaining cases still run. It also
         // protects the at() call below.
         ASSERT_EQ(KeysOf(v.btn_wait_group_prefixes.getCurVal()), Names{L"full"});
         EXPECT_EQ(v.btn_wait_group_prefixes.getCurVal().at(L"full").names, Names{L"btn_1"});
     }},
    {"groups with names stay and no history entry is added",
     [](SysVars& v) {
         SysVars::ButtonWaitGroupStates groups;
         groups[L"a"] = {L"a_", false, {L"a_1", L"a_2"}};
         groups[L"b"] = {L"b_", true, {L"b_1"}};
         // SetInitial adds no history entry, so one found afterwards could only come from Update.
         v.btn_wait_group_prefixes.SetInitial(groups);
     },
     [](const SysVars& v) {
         EXPECT_TRUE(v.btn_wait_group_prefixes.History().empty());
         EXPECT_EQ(KeysOf(v.btn_wait_group_prefixes.getCurVal()), (Names{L"a", L"b"}));
     }},
};

TEST(SysVarsUpdateTest, EachStepOfTheUpdate)
{
    for (const UpdateCase& c : kUpdateCases)
    {
        SCOPED_TRACE(c.name);
        // A new record per case keeps the pushed values of one row out of the next.
        SysVars vars;
        c.setup(vars);
        vars.Update();
        c.check(vars);
    }
}

// The defaults are published on the first update whatever a script stored under the names.
TEST(SysVarsUpdateTest, TheDefaultMethodsArePublishedOverAScriptValue)
{
    const struct
    {
        const char* name;
        std::function<void(SysVars::UserVars&)> before;
    } cases[] = {
        {"fresh", [](SysVars::UserVars&) {}},
        {"assigned 7", [](SysVars::UserVars& vars) {
             // The two planted sevens differ in range, one already system-owned and one plain
             // data. Update must overwrite both, giving 1 for the skip method and 0 for the voice
             // type.
             vars.insert_or_assign(L"vn_sysTextSkipMethod", VNVar(7, VNVarRange::SYSTEM_NON_MODIFIABLE));
             vars.insert_or_assign(L"vn_sysVoicePlayType", VNVar(7, VNVarRange::DATA));
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SysVars vars;
        c.before(vars.variables.getCurVal());
        vars.Update();
        const std::pair<const wchar_t*, int> expected[] = {
            {L"vn_sysTextSkipMethod", 1}, {L"vn_sysTextReadMethod", 0}, {L"vn_sysVoicePlayType", 0}};
        for (const auto& [name, number] : expected)
        {
            // A missing name makes at() throw, which fails the test.
            const VNVar& var = vars.variables.getCurVal().at(name);
            EXPECT_EQ(var.range, VNVarRange::SYSTEM_NON_MODIFIABLE);
            EXPECT_TRUE(var == VNVar(number, VNVarRange::SYSTEM_NON_MODIFIABLE));
        }
    }
}

} // namespace
