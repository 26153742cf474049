/*
 * Moves game state away from its start, calls ResetGameStateForClear once and checks what went
 * back and what stayed. Listed SysVars members return to their initial values, while others, such
 * as the variables and events, keep theirs. Key triggers are emptied for the current screen space
 * only, the camera returns to its default mode without a range, and the collision checks and group
 * names are forgotten. A second call, made after the camera is removed, must create one.
 */
#include "core/ResetGameStateForClear.h"

#include "core/CoreHelper.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "render/Camera.h"
#include "render/NShader.h"
#include "support/EngineHarness.h"
#include "support/LogCapture.h"
#include "tilemaps/ColliderMgr.h"

#include <gtest/gtest.h>

using namespace krw;

namespace {

TEST(ResetGameStateForClearTest, TheListedMembersTheTriggersTheCameraAndTheCollisionsStartAgain)
{
    krwtest::EngineHarness engine;
    ASSERT_TRUE(engine.Init());
    SysVars& vars = CoreHelper::SysVars();
    // Never touched by the engine or the test, so it supplies the start values without repeating
    // them as literals.
    const SysVars fresh;

    // The 23 members away from their initial values.
    vars.use_depth_test.setCurVal(false);
    // When adding a member here, pick a value that differs from its initial one; otherwise the
    // check after the reset would pass even if nothing had been reset.
    vars.object_sort_by_camera_z.setCurVal(true);
    vars.object_sort_on_camera_to_front.setCurVal(true);
    vars.light_mode.setCurVal(3);
    vars.render_filter_from_obj.setCurVal({L"hero", 10, true});
    vars.shader_auto_applied.setCurVal({1, 2, std::make_shared<NShader>(L"fx")});
    vars.autoApplyMask.setCurVal({true, L"mask", true});
    vars.collision_filter_from_obj.setCurVal({L"enemy", 20, true});
    vars.run_physics.setCurVal(false);
    vars.physics_entry_allowance.setCurVal(5);
    vars.voiceAutoRes.setCurVal({{L"aki", {L"aki_{}", 3, L"", L""}}});
    vars.logAmplitude.setCurVal(true);
    vars.imageDefaultQuality.setCurVal(ImageQuality::low);
    vars.customTextures.setCurVal({{L"/images/red", {L"16", L"16"}}});
    vars.animations.setCurVal({{L"walk", {1, {L"walk"}, {}, 0}}});
    // Macro tables are changed in place through the pushed entry, where the members above are
    // replaced whole.
    vars.macros.pushCurVal().Set(L"a", {L"b", L""});
    vars.commandMacros.pushCurVal().Set(L"c", {L"d", L""});
    vars.stringMacros.pushCurVal().Set(L"e", {L"f", L""});
    vars.textOverflowAutoWait.setCurVal(false);
    vars.textAutoWait.setCurVal(TextAutoWaitMethod::method2);
    vars.textAutoNewline.setCurVal(true);
    vars.rollbackPointAutoAddMethod.setCurVal(RollbackPointAutoAdd::on_text_line);
    vars.rollbackPointsMax.setCurVal(4);
    // Members the reset leaves alone.
    vars.title_suffix.setCurVal(L" - kept");
    vars.allow_render.setCurVal(false);
    vars.events.setCurVal({{L"load", {{1, L"allowRender true"}}}});
    // Inserted through getCurVal, so the score goes into the current table without a new history
    // entry.
    vars.variables.getCurVal().insert_or_assign(L"score", VNVar(5, VNVarRange::DATA));
    // Key triggers in the current screen space and in another.
    const std::wstring main(SysVars::kMainScreenSpace);
    // Two screen spaces with one trigger each, so the checks can tell clearing the current one
    // from clearing all of them.
    vars.keyTriggers.setCurVal({{main, {{L"f5", {{TriggerKeyState::up, {L"quickSave 320 180", L""}}}}}},
                                {L"menu", {{L"esc", {{TriggerKeyState::up, {L"close", L""}}}}}}});
    // A camera moved away from its start, and the collision state.
    Entities& entities = CoreHelper::Entities();
    // Stops the test here, as the lines below dereference the camera.
    ASSERT_TRUE(entities.pCamera);
    entities.pCamera->GetState(NStateGetMethod::PUSH)._mode.type = 2;
    entities.pCamera->GetState(NStateGetMethod::PUSH)._range_x = CoreMath::Vector2<float>(0.f, 10.f);
    CColliderMgr& colliders = CColliderMgr::GetInstance();
    // Ids are handed out from 1 in the order the names are first asked for. Giving "floor" the 2
    // here is what makes the 1 it gets after the reset meaningful.
    EXPECT_EQ(colliders.GetCollisionGroupID(L"walls"), 1);
    EXPECT_EQ(colliders.GetCollisionGroupID(L"floor"), 2);
    CColliderMgr::CollisionCheck check;
    check.command = L"log hit";
    colliders._collision_checks.pushCurVal().push_back(check);

    EXPECT_TRUE(ResetGameStateForClear());

    // Compared with the untouched SysVars, so a changed default needs no edit here.
    EXPECT_EQ(vars.use_depth_test.getCurVal(), fresh.use_depth_test.getCurVal());
    EXPECT_EQ(vars.object_sort_by_camera_z.getCurVal(), fresh.object_sort_by_camera_z.getCurVal());
    EXPECT_EQ(vars.object_sort_on_camera_to_front.getCurVal(), fresh.object_sort_on_camera_to_front.getCurVal());
    EXPECT_EQ(vars.light_mode.getCurVal(), 0);
    EXPECT_TRUE(vars.render_filter_from_obj.getCurVal().name.empty());
    EXPECT_FALSE(vars.shader_auto_applied.getCurVal().shader);
    EXPECT_FALSE(vars.autoApplyMask.getCurVal().use);
    EXPECT_TRUE(vars.collision_filter_from_obj.getCurVal().name.empty());
    EXPECT_EQ(vars.run_physics.getCurVal(), fresh.run_physics.getCurVal());
    EXPECT_EQ(vars.physics_entry_allowance.getCurVal(), 0);
    EXPECT_TRUE(vars.voiceAutoRes.getCurVal().empty());
    EXPECT_FALSE(vars.logAmplitude.getCurVal());
    // Compared with the member's own initial value, so the check holds whatever value it started
    // from.
    EXPECT_EQ(vars.imageDefaultQuality.getCurVal(), vars.imageDefaultQuality.Initial());
    EXPECT_TRUE(vars.customTextures.getCurVal().empty());
    EXPECT_TRUE(vars.animations.getCurVal().empty());
    EXPECT_TRUE(vars.macros.getCurVal().empty());
    EXPECT_TRUE(vars.commandMacros.getCurVal().empty());
    EXPECT_TRUE(vars.stringMacros.getCurVal().empty());
    EXPECT_EQ(vars.textOverflowAutoWait.getCurVal(), vars.textOverflowAutoWait.Initial());
    EXPECT_EQ(vars.textAutoWait.getCurVal(), vars.textAutoWait.Initial());
    EXPECT_EQ(vars.textAutoNewline.getCurVal(), vars.textAutoNewline.Initial());
    EXPECT_EQ(vars.rollbackPointAutoAddMethod.getCurVal(), RollbackPointAutoAdd::none);
    EXPECT_EQ(vars.rollbackPointsMax.getCurVal(), 0);

    EXPECT_EQ(vars.title_suffix.getCurVal(), L" - kept");
    EXPECT_FALSE(vars.allow_render.getCurVal());
    EXPECT_EQ(vars.events.getCurVal().at(L"load").at(1), L"allowRender true");
    EXPECT_EQ(vars.variables.getCurVal().at(L"score").GetNumber(), 5.0);

    // The entry for the main space must still exist, only empty: at() would throw if the reset had
    // erased the key.
    EXPECT_TRUE(vars.keyTriggers.getCurVal().at(main).empty());
    EXPECT_EQ(vars.keyTriggers.getCurVal().at(L"menu").size(), 1u);

    ASSERT_TRUE(entities.pCamera);
    EXPECT_EQ(entities.pCamera->GetState()._mode, sCamera::kDefaultMode);
    // The range is optional, and it must be unset again, not merely set to zeros.
    EXPECT_FALSE(entities.pCamera->GetState()._range_x);

    EXPECT_TRUE(colliders._collision_checks.getCurVal().empty());
    // The names are forgotten: the next name gets id 1 again.
    EXPECT_EQ(colliders.GetCollisionGroupID(L"floor"), 1);

    // A game state without a camera gets one.
    entities.pCamera.reset();
    EXPECT_TRUE(ResetGameStateForClear());
    // The pointer was emptied just above, so a camera here can only have been made by the second
    // reset.
    EXPECT_TRUE(entities.pCamera);
}

} // namespace
