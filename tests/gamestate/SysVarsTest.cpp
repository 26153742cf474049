/*
 * Checks what a SysVars record holds when new, what Update publishes and prunes, and what a copy
 * shares with its source. Tracked members are written through pushCurVal, SetInitial or getCurVal
 * and read back through getCurVal, Initial and History. Two tables of member paths and expected
 * numbers feed the test of the defaults, while the copy tests change one record and then inspect
 * the other. Copied variables, triggers and lists must be independent, but entity objects and the
 * shader stay shared.
 */
#include "gamestate/SysVars.h"

#include "gamestate/Entities.h"
#include "gamestate/VNState.h"
#include "input/InputMgr.h"
#include "render/NShader.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

using namespace krw;

namespace {

TEST(SysVarsTest, AFreshRecordHasOnlyTheMainScreenSpace)
{
    SysVars vars;
    const std::list<SysVars::ScreenSpaceInfo>& stack = vars.screenSpaceStack.getCurVal();
    // Must stop the test on failure, because front() on an empty list is undefined.
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(stack.front().name, L"vn_screen_space_main");
    EXPECT_EQ(stack.front().source_parser_unique_id, -1);
    EXPECT_FALSE(stack.front().can_ignore_on_return_to_main);
    EXPECT_TRUE(vars.screenSpaceStack.History().empty());
    EXPECT_EQ(vars.sysTextReadMethod, TextReadMethod::normal);
    EXPECT_EQ(vars.sysTextSkipMethod, 1);
    EXPECT_TRUE(vars.sysMsgboxScript.getCurVal().IsEmpty());
}

// Gives the three methods non-default values and plants a string under one of the published names,
// so Update has to replace both the value and the range of an existing variable. The enum is
// published as its number, so TextReadMethod::skip has to come out as 2.
TEST(SysVarsTest, UpdatePublishesTheReadSkipAndVoiceMethodsOverAnyScriptValue)
{
    SysVars vars;
    vars.sysTextReadMethod = TextReadMethod::skip;
    vars.sysTextSkipMethod = 0;
    // The reference returned by pushCurVal is the new current value, so the field is set in place.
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
        // Narrows the name one character at a time, which is enough because the published names
        // are plain ASCII.
        SCOPED_TRACE(std::string(p.name, p.name + wcslen(p.name)));
        auto found = table.find(p.name);
        // Guards the dereferences of found below. The next ASSERT does the same for the value
        // pointer before its number is read.
        ASSERT_NE(found, table.end());
        EXPECT_EQ(found->second.range, VNVarRange::SYSTEM_NON_MODIFIABLE);
        ASSERT_TRUE(found->second.value && found->second.value->IsNumber());
        EXPECT_EQ(found->second.value->number, p.value);
    }
}

// The new stack is the main space plus "menu", because pushCurVal starts from the value held
// before. Of the three locks only "closed" names no open space, so two remain.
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

// Changes x to 2 in the copy and expects the source to keep 1, which fails if both states point at
// one variable table.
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

    // Assigning through a reference puts the same object on both sides. The sysvars pointer must
    // survive that, so assignment may not replace the record with a new one here.
    VNState& self = copy;
    const auto before = copy.sysvars;
    copy = self;
    EXPECT_EQ(copy.sysvars, before);
}

} // namespace

namespace {

// One row of the table of bool defaults. The getter is a plain function pointer, which works
// because the lambdas in the rows capture nothing.
struct BoolDefault
{
    const char* member;
    bool (*get)(const SysVars&);
    bool expected;
};

// Stringising the argument keeps the whole access path, such as "allow_render.getCurVal()", so a
// failed row names its member.
#define KRW_BOOL_ROW(member, expected) {#member, [](const SysVars& v) { return bool(v.member); }, expected}

// Every bool of the record, line-tracked or inside a member's value.
const BoolDefault kBoolDefaults[] = {
    KRW_BOOL_ROW(errorOnNoCommandMatch.getCurVal(), true),
    KRW_BOOL_ROW(errorOnSameLayerObjects.getCurVal(), false),
    KRW_BOOL_ROW(allow_render.getCurVal(), true),
    KRW_BOOL_ROW(use_depth_test.getCurVal(), true),
    KRW_BOOL_ROW(object_sort_by_camera_z.getCurVal(), false),
    KRW_BOOL_ROW(object_sort_on_camera_to_front.getCurVal(), false),
    KRW_BOOL_ROW(run_physics.getCurVal(), true),
    KRW_BOOL_ROW(keyTriggersActive.getCurVal(), true),
    KRW_BOOL_ROW(bgmAutoContinue.getCurVal(), true),
    KRW_BOOL_ROW(logAmplitude.getCurVal(), false),
    KRW_BOOL_ROW(backlog_showing.getCurVal(), false),
    KRW_BOOL_ROW(backlog_overwrite_playing_voices.getCurVal(), true),
    KRW_BOOL_ROW(textOverflowAutoWait.getCurVal(), true),
    KRW_BOOL_ROW(textAutoNewline.getCurVal(), false),
    KRW_BOOL_ROW(restoreReadOnContinue.getCurVal(), true),
    KRW_BOOL_ROW(render_filter_from_obj.getCurVal().includes_z, false),
    KRW_BOOL_ROW(collision_filter_from_obj.getCurVal().includes_z, false),
    KRW_BOOL_ROW(autoApplyMask.getCurVal().use, false),
    KRW_BOOL_ROW(autoApplyMask.getCurVal().mask_inverse, false),
};

#undef KRW_BOOL_ROW

// The numeric counterpart of BoolDefault. Integers, enums and floating values all go through
// double, so a single table can hold them.
struct NumberDefault
{
    const char* member;
    double (*get)(const SysVars&);
    double expected;
};

// A scoped enum has no implicit conversion to a number, so enums go through their underlying type
// first.
template <class T>
double ToNumber(T value)
{
    // The test has to be constexpr: underlying_type_t is not valid for a type that is no enum, so
    // that branch must be discarded for plain numbers.
    if constexpr (std::is_enum_v<T>)
        return static_cast<double>(static_cast<std::underlying_type_t<T>>(value));
    else
        return static_cast<double>(value);
}

// Expected values may be written as integer constants, since a constant that double represents
// exactly is no narrowing inside braces. A non-constant int would not compile here.
#define KRW_NUMBER_ROW(member, expected) {#member, [](const SysVars& v) { return ToNumber(v.member); }, expected}

// Nothing ties this table to the definition of the record, so a new numeric member is checked only
// once it gets a row.
const NumberDefault kNumberDefaults[] = {
    KRW_NUMBER_ROW(mouseCursorAutoHide_ms.getCurVal(), 0),
    KRW_NUMBER_ROW(render_fps_script_defined.getCurVal(), 0),
    KRW_NUMBER_ROW(releaseUnusedMemoryAutoBound.getCurVal(), 0),
    KRW_NUMBER_ROW(light_mode.getCurVal(), 0),
    KRW_NUMBER_ROW(shader_auto_applied.getCurVal().layer_min, -1),
    KRW_NUMBER_ROW(shader_auto_applied.getCurVal().layer_max, -1),
    KRW_NUMBER_ROW(render_filter_from_obj.getCurVal().distance_squared, 0),
    KRW_NUMBER_ROW(physics_entry_allowance.getCurVal(), 0),
    KRW_NUMBER_ROW(default_walk_speed_ms_per_unit.getCurVal(), 100.0),
    KRW_NUMBER_ROW(prevent_scripts_under_unique_id.getCurVal(), -1),
    KRW_NUMBER_ROW(sysVoicePlayConfig.getCurVal().method, 0),
    KRW_NUMBER_ROW(sysVoicePlayConfig.getCurVal().fadeout_ms, 0),
    KRW_NUMBER_ROW(imageDefaultQuality.getCurVal(), 1),
    KRW_NUMBER_ROW(backlog_voice_button_offset.getCurVal().x, 0),
    KRW_NUMBER_ROW(backlog_voice_button_offset.getCurVal().y, 0),
    KRW_NUMBER_ROW(textAutoWait.getCurVal(), 0),
    KRW_NUMBER_ROW(save_text_method.getCurVal(), 0),
    KRW_NUMBER_ROW(rollbackPointAutoAddMethod.getCurVal(), 0),
    KRW_NUMBER_ROW(rollbackPointsMax.getCurVal(), 0),
    KRW_NUMBER_ROW(windowClearColour.getCurVal().r, 0),
    KRW_NUMBER_ROW(windowClearColour.getCurVal().g, 0),
    KRW_NUMBER_ROW(windowClearColour.getCurVal().b, 0),
    KRW_NUMBER_ROW(windowClearColour.getCurVal().a, 255),
    KRW_NUMBER_ROW(clear.getCurVal().r, 0),
    KRW_NUMBER_ROW(clear.getCurVal().g, 0),
    KRW_NUMBER_ROW(clear.getCurVal().b, 0),
    KRW_NUMBER_ROW(clear.getCurVal().a, 255),
};

#undef KRW_NUMBER_ROW

TEST(SysVarsTest, AFreshRecordHoldsTheDefaultOfEveryMember)
{
    const SysVars vars;
    // EXPECT lets the loop go on after a wrong default, so one run reports all the rows that
    // differ.
    for (const BoolDefault& row : kBoolDefaults)
        EXPECT_EQ(row.get(vars), row.expected) << row.member;
    for (const NumberDefault& row : kNumberDefaults)
        EXPECT_EQ(row.get(vars), row.expected) << row.member;

    // Checked apart from the tables because a pointer fits neither getter type.
    EXPECT_EQ(vars.shader_auto_applied.getCurVal().shader, nullptr);
    // Nothing has been written: every value is its member's initial value.
    EXPECT_TRUE(vars.screenSpaceStack.History().empty());
    EXPECT_TRUE(vars.keyTriggers.History().empty());
    EXPECT_TRUE(vars.variables.History().empty());
    EXPECT_TRUE(vars.variables.getCurVal().empty());
    EXPECT_TRUE(vars.macros.getCurVal().empty());
    EXPECT_TRUE(vars.commandMacros.getCurVal().empty());
    EXPECT_TRUE(vars.stringMacros.getCurVal().empty());
}

// A LIST variable holding the numbers.
VNVar ListVar(std::initializer_list<double> numbers)
{
    // Each number gets its own token, and the list stores pointers to them. A copy that duplicated
    // only the list would therefore still share the numbers.
    auto list = std::make_shared<Calc::ListToken>();
    for (double n : numbers)
        list->elements.push_back(Calc::Token::CreateNumber(n));
    VNVar var;
    var.range = VNVarRange::GLOBAL;
    var.value = list;
    return var;
}

// Fills members with nested containers, copies the record, changes the copy at several depths and
// then checks that the source is as it was. The edits go through getCurVal, not pushCurVal, so
// they hit the copied values themselves and would show up in the source if storage were shared.
TEST(SysVarsTest, ACopyIsIndependentOfItsSource)
{
    SysVars source;
    source.variables.pushCurVal().emplace(L"list", ListVar({1, 2}));
    source.keyTriggers.pushCurVal()[L"menu"][L"a"][TriggerKeyState{0}] = {L"jump a", L"main.txt:1"};
    source.btn_wait_group_prefixes.pushCurVal()[L"g"].names = {L"btn1"};
    source.customTextures.pushCurVal()[L"tex"] = {L"textureCreate", L"tex"};
    source.screenSpaceStack.pushCurVal().push_back(SysVars::ScreenSpaceInfo{L"menu", 3, true, L""});
    source.sysVoicePlayConfig.SetInitial(SysVars::VoicePlayConfig{1, 0, L"v.ogg", L"a", L"b"});

    SysVars copy(source);
    // The variable holds its value through a base pointer. The cast is valid because ListVar
    // stored a ListToken there.
    auto& copiedList = static_cast<Calc::ListToken&>(*copy.variables.getCurVal().at(L"list").value);
    copiedList.elements.push_back(Calc::Token::CreateNumber(3));
    // Appending 3 tests the list itself, while this write tests the tokens in it. The copy now
    // reads 9, 2, 3 and the source must still read 1, 2.
    static_cast<Calc::ListToken&>(*copy.variables.getCurVal().at(L"list").value).elements[0]->number = 9;
    copy.keyTriggers.getCurVal()[L"menu"].clear();
    copy.btn_wait_group_prefixes.getCurVal()[L"g"].names.insert(L"btn2");
    copy.customTextures.getCurVal()[L"tex"].push_back(L"more");
    copy.screenSpaceStack.getCurVal().pop_back();
    // The initial value is taken out, edited and set again, which covers the part of a member that
    // the current value does not reach.
    auto voice = copy.sysVoicePlayConfig.Initial();
    voice.last_voice_file = L"other.ogg";
    copy.sysVoicePlayConfig.SetInitial(voice);

    EXPECT_TRUE(source.variables.getCurVal().at(L"list") == ListVar({1, 2}));
    EXPECT_EQ(source.keyTriggers.getCurVal().at(L"menu").size(), 1u);
    EXPECT_EQ(source.btn_wait_group_prefixes.getCurVal().at(L"g").names, std::unordered_set<std::wstring>{L"btn1"});
    EXPECT_EQ(source.customTextures.getCurVal().at(L"tex").size(), 2u);
    // Two entries are the main space and "menu"; the copy has just dropped its last one.
    EXPECT_EQ(source.screenSpaceStack.getCurVal().size(), 2u);
    EXPECT_EQ(source.sysVoicePlayConfig.Initial().last_voice_file, L"v.ogg");
}

// Follows the lifetime of the shader through a weak pointer, which observes without owning. The
// source dies at the end of the inner block, so from there only the copy can keep the shader
// alive.
TEST(SysVarsTest, TheAutoAppliedShaderIsSharedAndOutlivesItsSource)
{
    std::weak_ptr<NShader> watched;
    std::unique_ptr<SysVars> copy;
    {
        auto source = std::make_unique<SysVars>();
        auto shader = std::make_shared<NShader>(L"fx");
        watched = shader;
        source->shader_auto_applied.pushCurVal() = SysVars::AutoShader{2, 5, shader};
        // Gives up the local reference, leaving the record as the owner.
        shader.reset();
        copy = std::make_unique<SysVars>(*source);
        EXPECT_EQ(copy->shader_auto_applied.getCurVal().shader, source->shader_auto_applied.getCurVal().shader);
    }
    EXPECT_FALSE(watched.expired());
    EXPECT_EQ(copy->shader_auto_applied.getCurVal().layer_max, 5);
    copy.reset();
    // With the copy gone nothing may hold the shader any more, so a leftover owner would fail
    // here.
    EXPECT_TRUE(watched.expired());
}

} // namespace
