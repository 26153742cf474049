// camera_mode, cameraFollow, cameraFollow3D, the range commands and cameraReset: the
// camera state each line leaves.

#include "commands/media/TweenCommandsFixture.h"

#include "commands/CommandHelper.h"
#include "foundation/Helper.h"
#include "support/FailedCheckRecorder.h"

using namespace mediatest;
using krw::CMD_ERROR;
using krw::CMD_INVALID_TOKENS;
using krw::CMD_OK;

namespace {

// Runs camera lines and reads back the camera they act on. Rows of a table share one camera, so
// the state a row expects includes what earlier rows left, and their order matters.
class CameraCommandsTest : public TweenCommandsTest
{
protected:
    // Dereferences the camera, so it cannot be used after a test has reset the pointer.
    static krw::NCamera& Camera() { return *krw::CoreHelper::Entities().pCamera; }
    // Fetched afresh after each line, so that a check sees the state the last line left.
    static krw::sCamera& State() { return Camera().GetState(); }
};

TEST_F(CameraCommandsTest, CameraModeSelectsTheProjection)
{
    Start();
    struct Case
    {
        std::wstring line;
        CommandResult result;
        int type;
        float nearClip;
        float farClip;
    };
    // The clip distances a camera starts with, which rows that give none must leave alone.
    const krw::sCamera::Mode initial = krw::sCamera::kDefaultMode;
    // 0 is stored as type 1 and 3 as type 2. A refused line keeps the type before it, here the 2
    // set by camera_mode 3. In the last row the word "far" is no number, so the 1 before it is
    // dropped too: the pair stays 10 and 5000 although the type changes.
    const Case cases[] = {
        {L"camera_mode 2", CMD_OK, 2, initial._near, initial._far},
        {L"camera_mode 0", CMD_OK, 1, initial._near, initial._far},
        {L"camera_mode 3", CMD_OK, 2, initial._near, initial._far},
        {L"camera_mode 1", CMD_INVALID_TOKENS, 2, initial._near, initial._far},
        {L"camera_mode 4", CMD_INVALID_TOKENS, 2, initial._near, initial._far},
        {L"camera_mode -2", CMD_INVALID_TOKENS, 2, initial._near, initial._far},
        {L"camera_mode flat", CMD_INVALID_TOKENS, 2, initial._near, initial._far},
        {L"camera_mode 2 10 5000", CMD_OK, 2, 10, 5000},
        {L"camera_mode 0 1 far", CMD_OK, 1, 10, 5000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        EXPECT_EQ(Line(c.line), c.result);
        EXPECT_EQ(State()._mode.type, c.type);
        EXPECT_EQ(State()._mode._near, c.nearClip);
        EXPECT_EQ(State()._mode._far, c.farClip);
    }
}

TEST_F(CameraCommandsTest, CameraFollowReadsItsAxesOffsetsAndTime)
{
    Start();
    auto hero = Obj(L"hero");
    using Flags = CoreMath::Vector3<bool>;
    using Offsets = CoreMath::Vector3<int>;
    // The axes come in the order x, y, r, with one offset for each and then an optional time. In
    // "hero y 20" the 20 lands in the y slot, the others are 0 and the time falls back to 300.
    struct Case
    {
        std::wstring line;
        CommandResult result;
        std::wstring target;
        Flags axes;
        Offsets offsets;
        float ms;
    };
    // The refused rows name no axis, give an axis no offset, or put y before x. They follow the
    // row that clears the target, so an empty name shows that a refused line does not set one.
    const Case cases[] = {
        {L"cameraFollow hero x y 0 -100 500", CMD_OK, L"hero", {true, true, false}, {0, -100, 0}, 500},
        {L"cameraFollow hero y 20", CMD_OK, L"hero", {false, true, false}, {0, 20, 0}, 300},
        {L"cameraFollow hero x y r 1 2 3 0", CMD_OK, L"hero", {true, true, true}, {1, 2, 3}, 0},
        {L"cameraFollow false", CMD_OK, L"", {true, true, true}, {1, 2, 3}, 0},
        {L"cameraFollow hero 500", CMD_INVALID_TOKENS, L"", {true, true, true}, {1, 2, 3}, 0},
        {L"cameraFollow hero x", CMD_INVALID_TOKENS, L"", {true, true, true}, {1, 2, 3}, 0},
        {L"cameraFollow hero y x 1 2", CMD_INVALID_TOKENS, L"", {true, true, true}, {1, 2, 3}, 0},
        {L"cameraFollow nobody x 0", CMD_ERROR, L"", {true, true, true}, {1, 2, 3}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        EXPECT_EQ(Line(c.line), c.result);
        const krw::sCamera::FollowSettings& follow = State()._follow_settings;
        EXPECT_EQ(follow.target_name, c.target);
        // For refused lines and for the cleared target only the name is compared; the other
        // columns of those rows go unchecked.
        if (c.result != CMD_OK || c.target.empty())
            continue;
        EXPECT_EQ(follow.follow_xyr, c.axes);
        EXPECT_EQ(follow.offset_xyr, c.offsets);
        EXPECT_EQ(follow.approx_time_to_target_ms, c.ms);
    }
}

TEST_F(CameraCommandsTest, CameraFollowStartAtTargetLandsAtOnce)
{
    Start();
    auto hero = Obj(L"hero");
    Transform(*hero).SetPositionXY(400, 300);
    const CoreMath::Vector3<float> before = krwtest::Get<krw::CTransform>(Camera()).GetPositionXYR();
    // The smoothing of 5000 ms could not have moved the camera yet, and no frame is run, so a
    // changed position comes from the option alone.
    ASSERT_EQ(Line(L"cameraFollow hero x y 0 0 5000 " + krw::GetCmdOption(L"startAtTarget")), CMD_OK);
    EXPECT_NE(krwtest::Get<krw::CTransform>(Camera()).GetPositionXYR(), before);
}

TEST_F(CameraCommandsTest, CameraFollow3DStartAtTargetLandsAtOnce)
{
    Start();
    auto hero = Obj(L"hero");
    Transform(*hero).SetPositionXY(400, 300);
    // Straight behind the target, with a smoothing that would take seconds.
    ASSERT_EQ(Line(L"cameraFollow3D hero 10 0 0 0 0 0 5000 " + krw::GetCmdOption(L"startAtTarget")), CMD_OK);
    // Centres are compared, not positions, so the sizes of camera and target play no part.
    const CoreMath::Vector3<float> target = Transform(*hero).GetWorldCenterXYR();
    const CoreMath::Vector3<float> camera = krwtest::Get<krw::CTransform>(Camera()).GetWorldCenterXYR();
    // With no rotation and no offset the distance of 10 lies along the depth, so x and y must
    // match the target's.
    EXPECT_NEAR(camera.x, target.x, 0.01f);
    EXPECT_NEAR(camera.y, target.y, 0.01f);
}

TEST_F(CameraCommandsTest, CameraFollow3D)
{
    Start();
    auto hero = Obj(L"hero");
    // The six numbers are the distance, three rotations and two offsets: 10, then 1 2 3, then 4 5.
    // A time may follow as the seventh, as in the second line.
    EXPECT_EQ(Line(L"cameraFollow3D hero 10 1 2 3 4 5 " + krw::GetCmdOption(L"startAtTarget")), CMD_OK);
    const krw::sCamera::FollowSettings3D& follow = State()._follow_settings3d;
    EXPECT_EQ(follow.target_name, L"hero");
    EXPECT_EQ(follow.distance, 10);
    EXPECT_EQ(follow.extra_rotation, (CoreMath::Vector3<float>{1, 2, 3}));
    EXPECT_EQ(follow.offset, (CoreMath::Vector2<float>{4, 5}));
    // Without a time the value is 0, unlike cameraFollow, which falls back to 300.
    EXPECT_EQ(follow.approx_time_to_target_ms, 0);
    EXPECT_EQ(Line(L"cameraFollow3D hero 10 0 0 0 0 0 250"), CMD_OK);
    EXPECT_EQ(State()._follow_settings3d.approx_time_to_target_ms, 250);
    EXPECT_EQ(Line(L"cameraFollow3D hero 10 0 0 left 0 0"), CMD_ERROR) << "a word among the numbers";
    // Too few numbers are a token error, while a word among enough of them is a plain error.
    EXPECT_EQ(Line(L"cameraFollow3D hero 10 0 0"), CMD_INVALID_TOKENS);
    EXPECT_EQ(Line(L"cameraFollow3D false"), CMD_OK);
    // An empty target name is how the state says that nothing is followed.
    EXPECT_TRUE(State()._follow_settings3d.target_name.empty());
}

TEST_F(CameraCommandsTest, RangesAreStoredAsWrittenAndReset)
{
    Start();
    using Range = std::optional<CoreMath::Vector2<float>>;
    EXPECT_EQ(Line(L"cameraRangeX 0 1920"), CMD_OK);
    EXPECT_EQ(State()._range_x, (Range{{0, 1920}}));
    EXPECT_EQ(Line(L"cameraRangeY 500 100"), CMD_OK);
    EXPECT_EQ(State()._range_y, (Range{{500, 100}})) << "min and max as written, not sorted";
    EXPECT_EQ(Line(L"cameraRangeR -5 5"), CMD_OK);
    EXPECT_EQ(State()._range_r, (Range{{-5, 5}}));
    EXPECT_EQ(Line(L"cameraRangeX a 5"), CMD_INVALID_TOKENS);
    // The refused line has not touched the range set earlier, not even its second number, which
    // did read.
    EXPECT_EQ(State()._range_x, (Range{{0, 1920}}));
    EXPECT_EQ(Line(L"cameraRangeReset"), CMD_OK);
    // One line drops all three ranges; an empty optional means that the axis has no limit.
    EXPECT_FALSE(State()._range_x.has_value());
    EXPECT_FALSE(State()._range_y.has_value());
    EXPECT_FALSE(State()._range_r.has_value());
}

TEST_F(CameraCommandsTest, CameraResetStopsAMoveWhereItIs)
{
    Start();
    krw::CTransform& transform = krwtest::Get<krw::CTransform>(Camera());
    const CoreMath::Vector3<float> start = transform.GetPositionXYR();
    // The camera is moved by its name like any object. The tween takes 1000 ms, so the three
    // frames of 100 ms below leave it under way.
    ASSERT_EQ(Line(L"movex " + std::wstring(krw::NCamera::kName) + L" 500 1000"), CMD_OK);
    ASSERT_TRUE(Tweens(Camera()).HasTweens());
    for (int i = 0; i < 3; ++i)
    {
        // The clock goes first, the time manager then takes the new frame from it and the objects
        // update by that; in another order the tween would run on old time.
        run.clock.AdvanceMs(100);
        krw::CTimeMgr::GetInstance().AddUpdateFrame();
        krw::CObjMgr::GetInstance().Update();
    }
    // Makes sure that the tween has moved the camera, or the comparison after the reset would
    // prove nothing.
    EXPECT_NE(transform.GetPositionXYR(), start);
    EXPECT_EQ(Line(L"cameraReset"), CMD_OK);
    EXPECT_FALSE(Tweens(Camera()).HasTweens());
    // The camera is back at its starting position, not at the point the tween had reached.
    EXPECT_EQ(transform.GetPositionXYR(), start);
    krw::CoreHelper::Entities().pCamera.reset();
    EXPECT_EQ(Line(L"cameraReset"), CMD_OK);
    EXPECT_NE(krw::CoreHelper::Entities().pCamera, nullptr) << "a game state without a camera gets one";
}

TEST_F(CameraCommandsTest, WithoutACameraTheCommandsThatNeedOneAnswerErrorAndChangeNothing)
{
    Start();
    // The target exists, so the follow lines can fail for want of a camera only.
    Obj(L"hero");
    krw::CoreHelper::Entities().pCamera.reset();
    // Collects engine checks that fail while the lines run.
    krwtest::FailedCheckRecorder checks;
    for (const wchar_t* line : {L"camera_mode 0", L"cameraRangeX 0 1920", L"cameraRangeY 0 1080", L"cameraRangeR 0 1",
                                L"cameraRangeReset", L"cameraFollow hero x 0", L"cameraFollow false",
                                L"cameraFollow3D hero 10 0 0 0 0 0"})
    {
        SCOPED_TRACE(NHelper::toUtf8(line));
        EXPECT_EQ(Line(line), CMD_ERROR);
        // These commands do not make a camera of their own, as cameraReset does.
        EXPECT_EQ(krw::CoreHelper::Entities().pCamera, nullptr);
    }
    // The missing camera is answered through the result alone, without tripping an engine check.
    EXPECT_TRUE(checks.Texts().empty()) << "no check of its own";
}

} // namespace
