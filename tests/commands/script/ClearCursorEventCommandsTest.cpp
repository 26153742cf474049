// The clear colours, the touch filter, the mouse cursor's image and hiding, and engine
// event handlers: what each stores and its refusals.

#include "commands/script/FlowFixture.h"

#include "core/CoreHelper.h"
#include "core/VNLayerMgr.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "input/Cursor.h"
#include "support/FailedCheckRecorder.h"

#include <gtest/gtest.h>

namespace {

using namespace krw;

// Runs single command lines on a live runner and compares what the system variables and the cursor
// entity hold afterwards. Each test hands its lines to Line, checks the returned CommandResult,
// then reads the stored value back through run.Sys(). Accepted and refused lines are mixed, so a
// refusal also has to leave the earlier value alone. The cursor is shared state outside the
// fixture, so it is dropped after each test.
class ClearCursorEventCommandsTest : public krwtest::FlowFixture
{
protected:
    void SetUp() override
    {
        // The script holds nothing but a comment, so the stored values come from the tested lines
        // alone.
        run.Script("main.txt", "// lines come from the tests\n");
        StartRunner();
    }
    void TearDown() override { CoreHelper::Entities().pMouseCursor.reset(); }

    static std::vector<float> Channels(const CoreMath::Colour& c) { return {c.r, c.g, c.b, c.a}; }
};

TEST_F(ClearCursorEventCommandsTest, ClearColours)
{
    struct Case
    {
        std::wstring line;
        CommandResult result;
        std::vector<float> window;
        std::vector<float> scene;
    };
    // Channels run from 0 to 255, and three given channels get alpha 255. In #12GG00 only 12 is
    // read, the number 18, which lands in the lowest colour channel, blue. In #1234GG80 the word
    // has eight digits, so 0x1234 fills the last two channels: blue 0x12 = 18, alpha 0x34 = 52.
    const Case cases[] = {
        {L"windowClearRGB #FF0000", CMD_OK, {255, 0, 0, 255}, {0, 0, 0, 255}},
        {L"windowClearRGB 0 0 255", CMD_OK, {0, 0, 255, 255}, {0, 0, 0, 255}},
        {L"windowClearRGB 1 2 3 4", CMD_OK, {1, 2, 3, 4}, {0, 0, 0, 255}},
        {L"windowClearRGB red", CMD_INVALID_TOKENS, {0, 0, 0, 255}, {0, 0, 0, 255}},
        {L"clearRGB #10203040", CMD_OK, {0, 0, 0, 255}, {16, 32, 48, 64}},
        // A colour word is read up to its first character that is no hexadecimal digit.
        {L"clearRGB #12GG00", CMD_OK, {0, 0, 0, 255}, {0, 0, 18, 255}},
        {L"clearRGB #1234GG80", CMD_OK, {0, 0, 0, 255}, {0, 0, 18, 52}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        SysVars& sys = run.Sys();
        // Both colours restart at opaque black, so each case also proves that its command left the
        // other colour alone.
        sys.windowClearColour.setCurVal(CoreMath::Colour(0.f, 0.f, 0.f, 255.f));
        sys.clear.setCurVal(CoreMath::Colour(0.f, 0.f, 0.f, 255.f));
        EXPECT_EQ(Line(c.line), c.result);
        EXPECT_EQ(Channels(sys.windowClearColour.getCurVal()), c.window);
        EXPECT_EQ(Channels(sys.clear.getCurVal()), c.scene);
    }
}

TEST_F(ClearCursorEventCommandsTest, TheTouchFilterBelongsToTheCurrentScreenSpace)
{
    SysVars::ScreenSpaceInfo menu;
    menu.name = L"menu";
    run.Sys().screenSpaceStack.pushCurVal().push_back(menu);
    EXPECT_EQ(Line(L"touchFilterRange 1"), CMD_OK);
    EXPECT_EQ(Line(L"touchFilterRange many"), CMD_INVALID_TOKENS);
    // With menu gone from the stack, the next range goes under kMainScreenSpace.
    run.Sys().screenSpaceStack.pushCurVal().pop_back();
    EXPECT_EQ(Line(L"touchFilterRange 2.7"), CMD_OK);
    // The menu entry outlives its screen space and still holds 1, as the refused word changed
    // nothing; 2.7 is cut to 2.
    EXPECT_EQ(run.Sys().touchFilterRange.getCurVal(),
              (SysVars::TouchFilterRangeStates{{L"menu", 1}, {std::wstring(SysVars::kMainScreenSpace), 2}}));
}

TEST_F(ClearCursorEventCommandsTest, TheCursorImageAndItsHiding)
{
    struct Case
    {
        std::wstring line;
        CommandResult withoutCursor;
        CommandResult withCursor;
        int32_t hideMs;
    };
    // Without a cursor even the bad arguments give CMD_ERROR, so the cursor is checked before the
    // argument. The word false stores 0, yet a written 0 is refused.
    const Case cases[] = {
        {L"mouseCursor none", CMD_ERROR, CMD_OK, 0},
        {L"mouseCursorAutoHide 1500", CMD_ERROR, CMD_OK, 1500},
        {L"mouseCursorAutoHide false", CMD_ERROR, CMD_OK, 0},
        {L"mouseCursorAutoHide true", CMD_ERROR, CMD_INVALID_TOKENS, 0},
        {L"mouseCursorAutoHide 0", CMD_ERROR, CMD_INVALID_TOKENS, 0},
        {L"mouseCursorAutoHide -5", CMD_ERROR, CMD_INVALID_TOKENS, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        // Every case expects its own report of the same missing cursor, so earlier reports are
        // forgotten first.
        ForgetReportedDataChecks();
        run.log.Clear();
        CoreHelper::Entities().pMouseCursor.reset();
        run.Sys().mouseCursorAutoHide_ms.setCurVal(0);
        {
            krwtest::FailedCheckRecorder checks;
            EXPECT_EQ(Line(c.line), c.withoutCursor);
            // A fatal check, because front() on an empty list is undefined.
            ASSERT_EQ(checks.Texts().size(), 1u);
            EXPECT_NE(checks.Texts().front().find(L"FAILED CHECK: krw::CoreHelper::Entities().pMouseCursor"),
                      std::wstring::npos);
            // Named as the handler of the command word.
            const std::wstring handler = L"\nFUNCTION:Execute_" + c.line.substr(0, c.line.find(L' ')) + L"\n";
            // The line breaks around the name keep Execute_mouseCursor from matching inside
            // Execute_mouseCursorAutoHide.
            EXPECT_NE(checks.Texts().front().find(handler), std::wstring::npos) << NHelper::toUtf8(checks.Texts().front());
        }
        CoreHelper::Entities().pMouseCursor = std::make_shared<NCursor>();
        EXPECT_EQ(Line(c.line), c.withCursor);
        EXPECT_EQ(run.Sys().mouseCursorAutoHide_ms.getCurVal(), c.hideMs);
    }
    // "none" asks for no fetch at all.
    EXPECT_TRUE(krw::CStreamLoadMgr::GetInstance().IsFetchIdle());
}

TEST_F(ClearCursorEventCommandsTest, EventHandlers)
{
    CVNLayerMgr::CreateInstance();
    EXPECT_EQ(Line(L"event close_signal after t_rec closing now"), CMD_OK);
    EXPECT_EQ(Line(L"event close_signal before t_rec never"), CMD_OK);
    EXPECT_EQ(Line(L"event load after t_rec first"), CMD_OK);
    EXPECT_EQ(Line(L"event load after t_rec loaded"), CMD_OK);
    // Handlers are kept by event name, then by 1 for after and 0 for before. A second handler for
    // the same event and moment replaces the first, so load keeps only "t_rec loaded".
    const SysVars::Events expected = {
        {L"close_signal", {{1, L"t_rec closing now"}, {0, L"t_rec never"}}},
        {L"load", {{1, L"t_rec loaded"}}},
    };
    EXPECT_EQ(run.Sys().events.getCurVal(), expected);
    // Only the handler stored under 1 may run; the one under 0 would record "never".
    EXPECT_TRUE(CVNLayerMgr::GetInstance().TriggerEvent(L"close_signal", 1));
    Play(2);
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec closing now"}));
    CVNLayerMgr::DestroyInstance();
}

} // namespace
