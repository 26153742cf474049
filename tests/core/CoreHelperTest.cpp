/*
 * Checks the shared CoreVars object behind CoreHelper: that a reset restores its starting values,
 * that the core thread is told apart by the id recorded there, and that App returns the core's
 * application. ScopedCoreVars brackets each test because they all write to that one object.
 */
#include "core/CoreHelper.h"

#include "core/CoreMgr.h"
#include "support/RecordingApp.h"
#include "support/ScopedCoreVars.h"

#include <gtest/gtest.h>

#include <thread>

using namespace krw;

namespace {

class CoreHelperTest : public ::testing::Test
{
protected:
    krwtest::ScopedCoreVars coreVars;
};

TEST_F(CoreHelperTest, ResetRestoresEveryInitialValue)
{
    CoreVars& vars = CoreHelper::CoreVars();
    vars.novelTitle = L"A Game";
    vars.sysProjectFolder = L"MyGame";
    vars.render_fps = 30;
    vars.gameplaymode = false;
    vars.renderAllowed = false;
    vars.patchOverlay = false;
    vars.windowMode = 0;
    vars.runMode = 1;
    vars.engineState = EngineState::saveWrite;
    vars.core_thread_id = std::this_thread::get_id();
    vars.memory_auto_release_display_error = false;
    vars.originDefault = {0.5f, 0.5f, 0.5f};

    // Passing true resets the object in place and returns the same one, so references taken
    // earlier stay valid and see the restored values.
    CoreVars& reset = CoreHelper::CoreVars(true);
    EXPECT_EQ(&reset, &vars);
    EXPECT_TRUE(reset.novelTitle.empty());
    EXPECT_TRUE(reset.sysProjectFolder.empty());
    EXPECT_EQ(reset.render_fps, 120);
    EXPECT_TRUE(reset.gameplaymode);
    EXPECT_TRUE(reset.renderAllowed);
    EXPECT_TRUE(reset.patchOverlay);
    EXPECT_EQ(reset.windowMode, 1);
    EXPECT_EQ(reset.runMode, 0);
    EXPECT_EQ(reset.engineState, EngineState::normal);
    // A default-constructed id stands for no thread, so after a reset no running thread matches
    // it.
    EXPECT_EQ(reset.core_thread_id.load(), std::thread::id());
    EXPECT_TRUE(reset.memory_auto_release_display_error);
    EXPECT_EQ(reset.originDefault, (CoreMath::Vector3<float>{0.f, 0.f, 0.f}));
}

TEST_F(CoreHelperTest, OnlyTheRecordedThreadIsTheCoreThread)
{
    EXPECT_FALSE(CoreHelper::IsCoreThread()); // none recorded yet
    CoreHelper::CoreVars().core_thread_id = std::this_thread::get_id();
    EXPECT_TRUE(CoreHelper::IsCoreThread());
    bool otherIsCore = true;
    // The flag starts as true so that the thread has to clear it, and join makes the write visible
    // before it is read.
    std::thread([&] { otherIsCore = CoreHelper::IsCoreThread(); }).join();
    EXPECT_FALSE(otherIsCore);
}

TEST_F(CoreHelperTest, AppIsTheCoresApplication)
{
    krwtest::RecordingApp app;
    krwtest::ScopedCore core(app);
    EXPECT_EQ(CoreHelper::App(), &app);
}

} // namespace
