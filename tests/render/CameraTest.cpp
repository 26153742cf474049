/*
 * Drives the scene camera through creation, reset, following in 2D and 3D, smoothing and ranges,
 * and last through a started engine. The usual path is to add a target, start following by name,
 * draw a frame and read the camera's centre; within a frame the follow step comes first and the
 * ranges are applied to its result. The smoothing velocity belongs to the class and not to a
 * camera, so tests that judge a single smoothed step set it beforehand. Table rows share one
 * fixture, so they reset the camera or overwrite what the previous row left.
 */
#include "CameraTestSupport.h"

#include "components/Location.h"
#include "components/NonDestroyable.h"
#include "components/Playable.h"
#include "components/TweenCtrl.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "support/FailedCheckRecorder.h"

#include <gmock/gmock.h>

#include <typeindex>
#include <vector>

using namespace krw;
using namespace cameratest;
using ::testing::HasSubstr;

namespace {

// Near the default depth of 3000, neighbouring floats are about 0.00024 apart, so this allows a
// few rounding steps and no more.
constexpr float kEps = 1e-3f;

// Compares axis by axis, so a failure names the axis, and does not stop the test. Goals that went
// through a rotation pass a wider eps.
void ExpectNear(const Vec3& actual, const Vec3& expected, float eps = kEps)
{
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

// Angles as the transform keeps them, in [0, 360).
float Wrapped(float degrees)
{
    // fmod keeps the sign of its first argument, so -90 stays -90 and needs a full turn added to
    // become 270, while 450 becomes 90 directly.
    const float w = std::fmod(degrees, 360.0f);
    return w < 0.0f ? w + 360.0f : w;
}

using CameraTest = CameraFixture;

TEST_F(CameraTest, CreateMakesTheAlwaysAliveSceneCameraFittedToTheResolution)
{
    EXPECT_EQ(Camera().GetName(), L"vn_sys_camera");
    EXPECT_EQ(Camera().GetNType(), NType::sysCamera);
    EXPECT_TRUE(Camera().IsAlive());
    EXPECT_FALSE(Camera().Destroy()) << "the camera is never destroyed";
    EXPECT_TRUE(Camera().IsAlive());

    // Collects the component types in stored order. Comparing whole vectors pins the order as well
    // as the set, so a component added, dropped or moved fails here.
    std::vector<std::type_index> order;
    for (const auto& entry : State().GetComponents())
        order.emplace_back(*entry.type);
    EXPECT_EQ(order, (std::vector<std::type_index>{typeid(CNode), typeid(CLocation), typeid(CNonDestroyable),
                                                   typeid(CPlayable), typeid(CTweenCtrl), typeid(CTransform)}));
    EXPECT_EQ(State().GetComponent<CPlayable>()->GetOwnPlayState(), PlayState::playing);
    EXPECT_TRUE(CameraTransform().IsCamera());

    EXPECT_EQ(State()._mode, sCamera::kDefaultMode);
    // The literal values repeat what kDefaultMode should hold, so a changed constant is noticed
    // even though the comparison above would still pass.
    EXPECT_EQ(State()._mode.type, 1);
    EXPECT_EQ(State()._mode._near, -1.0f);
    EXPECT_EQ(State()._mode._far, -400000.0f);
    // (640, 360) is half of 1280 x 720; the depth starts at 3000.
    ExpectNear(CameraCentre(Camera()), {640.0f, 360.0f, 3000.0f});
    ExpectNear(CameraTransform().GetScalePercent(), {100.0f, 100.0f, 100.0f});
    ExpectNear(CameraTransform().GetWorldCenterXYR(), {640.0f, 360.0f, 3000.0f});
}

// Reset has to check the size before it changes anything: the mode and the centre set here must
// survive the failed call.
TEST_F(CameraTest, ResetWithANegativeResolutionFailsAndLeavesTheCameraAlone)
{
    krwtest::FailedCheckRecorder checks;
    SetCameraCentre(Camera(), {10.0f, 20.0f, 30.0f});
    State()._mode.type = 2;
    // Each size has one negative side, so a check of x alone or y alone would let one of them
    // through.
    for (const CoreMath::Vector2<int> size : {CoreMath::Vector2<int>{-1, 720}, CoreMath::Vector2<int>{1280, -5}})
    {
        SCOPED_TRACE(size.x);
        CoreHelper::CoreVars().appResolution = size;
        // The recorded texts pile up over the rounds, so the count is taken anew and must grow by
        // exactly one.
        const size_t before = checks.Texts().size();
        EXPECT_FALSE(Camera().Reset());
        ASSERT_EQ(checks.Texts().size(), before + 1);
        EXPECT_THAT(checks.Texts().back(), HasSubstr(L"FAILED CHECK: viewport_size.x >= 0 && viewport_size.y >= 0"));
        EXPECT_THAT(checks.Texts().back(), HasSubstr(L"FUNCTION:Reset"));
        EXPECT_EQ(State()._mode.type, 2);
        ExpectNear(CameraCentre(Camera()), {10.0f, 20.0f, 30.0f});
        EXPECT_FALSE(NCamera::Create()) << "no camera comes out of a failed reset";
    }
}

TEST_F(CameraTest, ResetKeeps3DDistanceAndOffsetsButStopsFollowing)
{
    AddTarget(L"hero", {300.0f, 200.0f, 10.0f});
    const sCamera::FollowSettings3D settings{L"hero", 7.0f, {1.0f, 2.0f, 3.0f}, {4.0f, 5.0f}, 50.0f};
    ASSERT_TRUE(Camera().FollowTarget3D(settings));
    // From here on the mode, the ranges, the 2D settings, the rotation and the scale all get
    // values unlike those after a reset, so a member that Reset forgot would show.
    State()._mode = {2, -3.0f, -9.0f};
    State()._range_x = CoreMath::Vector2<float>{1.0f, 2.0f};
    State()._range_y = CoreMath::Vector2<float>{1.0f, 2.0f};
    State()._range_r = CoreMath::Vector2<float>{1.0f, 2.0f};
    State()._follow_settings = {L"", {true, true, true}, {1, 2, 3}, 40.0f};
    CameraTransform().SetRotation({10.0f, 20.0f, 30.0f});
    CameraTransform().SetScalePercent({50.0f, 50.0f, 50.0f});

    ASSERT_TRUE(Camera().Reset());

    // The expected 3D settings are the old ones without the name: distance 7, both offsets and the
    // time 50 survive. The 2D settings, in contrast, go back to their defaults as a whole.
    sCamera::FollowSettings3D kept = settings;
    kept.target_name.clear();
    EXPECT_EQ(State()._follow_settings3d, kept);
    EXPECT_EQ(State()._follow_settings, sCamera::FollowSettings{});
    EXPECT_EQ(State()._mode, sCamera::kDefaultMode);
    EXPECT_FALSE(State()._range_x || State()._range_y || State()._range_r);
    EXPECT_FALSE(Camera().GetFollowTargetCache());
    ExpectNear(CameraTransform().GetRotation(), {0.0f, 0.0f, 0.0f});
    ExpectNear(CameraTransform().GetScalePercent(), {100.0f, 100.0f, 100.0f});
    ExpectNear(CameraCentre(Camera()), {640.0f, 360.0f, 3000.0f});
}

// With smoothing 0 the camera centre sits on target + offset on the followed axes every
// frame; the other axes keep their values.
TEST_F(CameraTest, FollowWithoutSmoothingPutsTheCentreOnTheTargetOnTheFollowedAxes)
{
    // Axes that are not followed keep the centre from the reset, (640, 360, 3000). The "none" row
    // shows that following with no axis chosen is accepted and moves nothing.
    const struct
    {
        const char* what;
        CoreMath::Vector3<bool> follow;
        Vec3 expected;  // target (300, 200, 12) + offset (10, -20, 3) where followed
    } cases[] = {
        {"x only", {true, false, false}, {310.0f, 360.0f, 3000.0f}},
        {"y only", {false, true, false}, {640.0f, 180.0f, 3000.0f}},
        {"depth only", {false, false, true}, {640.0f, 360.0f, 15.0f}},
        {"all three", {true, true, true}, {310.0f, 180.0f, 15.0f}},
        {"none", {false, false, false}, {640.0f, 360.0f, 3000.0f}},
    };
    auto hero = AddTarget(L"hero", {300.0f, 200.0f, 12.0f});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Brings the centre back to (640, 360, 3000), which the expected values of the unfollowed
        // axes rely on.
        ASSERT_TRUE(Camera().Reset());
        ASSERT_TRUE(Camera().FollowTarget({L"hero", c.follow, {10, -20, 3}, 0.0f}));
        Frame(16);
        ExpectNear(CameraCentre(Camera()), c.expected);

        // The next frame follows the target where it went.
        MoveTarget(*hero, {500.0f, 400.0f, 20.0f});
        Frame(16);
        // Followed axes go to 500 + 10 = 510, 400 - 20 = 380 and 20 + 3 = 23; the others stay
        // where the first frame left them.
        const Vec3 moved{c.follow.x ? 510.0f : c.expected.x, c.follow.y ? 380.0f : c.expected.y,
                         c.follow.z ? 23.0f : c.expected.z};
        ExpectNear(CameraCentre(Camera()), moved);
        // The rows share one target, so it goes back to the place the next row's numbers assume.
        MoveTarget(*hero, {300.0f, 200.0f, 12.0f});
    }
    // The log is not cleared between rows, so this covers all of them, including the one that
    // follows no axis.
    EXPECT_TRUE(log.Lines().empty());
}

// A positive smoothing time: an axis within 1 unit of its goal lands on it; farther axes
// move part of the way; depth never snaps.
TEST_F(CameraTest, SmoothFollowSnapsAnAxisWithinOneUnitButNeverTheDepth)
{
    // The limit of one unit is inclusive: 309 against 310 and 181 against 180 both land. A depth
    // of 15.5 against 15 is closer than that and still has to move smoothly. Each axis is judged
    // alone, as the first row shows, where x lands and y does not.
    const struct
    {
        const char* what;
        Vec3 start;       // camera centre
        bool xOnGoal, yOnGoal, rOnGoal;
    } cases[] = {
        // goal (310, 180, 15): target (300, 200, 12) + offset (10, -20, 3)
        {"x within half a unit", {310.5f, 100.0f, 3000.0f}, true, false, false},
        {"x and y exactly one unit off", {309.0f, 181.0f, 3000.0f}, true, true, false},
        {"depth half a unit off", {100.0f, 100.0f, 15.5f}, false, false, false},
        {"all far", {0.0f, 0.0f, 100.0f}, false, false, false},
    };
    AddTarget(L"hero", {300.0f, 200.0f, 12.0f});
    const Vec3 goal{310.0f, 180.0f, 15.0f};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Speed left over from the previous row would change how far this single step goes.
        NCamera::SmoothVelocity() = {0.0f, 0.0f, 0.0f};
        ASSERT_TRUE(Camera().FollowTarget({L"hero", {true, true, true}, {10, -20, 3}, 500.0f}));
        // There is no reset between rows; the start position is placed here, after following has
        // begun and before the one frame that is measured.
        SetCameraCentre(Camera(), c.start);
        Frame(16);
        const Vec3 now = CameraCentre(Camera());
        const float starts[3] = {c.start.x, c.start.y, c.start.z};
        const float nows[3] = {now.x, now.y, now.z};
        const float goals[3] = {goal.x, goal.y, goal.z};
        const bool onGoal[3] = {c.xOnGoal, c.yOnGoal, c.rOnGoal};
        for (int axis = 0; axis < 3; ++axis)
        {
            SCOPED_TRACE(axis);
            if (onGoal[axis])
            {
                // Landing assigns the goal itself, so this comparison is much tighter than kEps.
                EXPECT_FLOAT_EQ(nows[axis], goals[axis]);
                continue;
            }
            // Strictly between where it was and the goal.
            EXPECT_NE(nows[axis], goals[axis]);
            EXPECT_LT(std::fabs(goals[axis] - nows[axis]), std::fabs(goals[axis] - starts[axis]));
        }
    }
}

// Calls the step directly, without a target or a frame, so position, velocity, elapsed time and
// smoothing time are all under control. The step returns the new position and leaves the new
// velocity in SmoothVelocity().
TEST_F(CameraTest, SmoothFollowStep)
{
    const struct
    {
        const char* what;
        Vec3 current, goal, velocity;
        double dt;
        float smooth;
        // Expected: on the goal with no velocity, or strictly on the way.
        bool onGoalAtRest;
    } cases[] = {
        {"smoothing 0 returns the goal", {0, 0, 0}, {100, -50, 7}, {3, 3, 3}, 16.0, 0.0f, true},
        {"a step that would pass the goal ends on it", {0, 0, 0}, {1, 0, 0}, {1000, 0, 0}, 16.0, 100.0f, true},
        {"an ordinary step moves part of the way", {0, 0, 0}, {100, 0, 0}, {0, 0, 0}, 16.0, 200.0f, false},
        {"no time passed keeps the camera", {5, 5, 5}, {100, 0, 0}, {0, 0, 0}, 0.0, 200.0f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        NCamera::SmoothVelocity() = c.velocity;
        const Vec3 out = NCamera::SmoothFollowStep(c.current, c.goal, c.dt, c.smooth);
        if (c.onGoalAtRest)
        {
            EXPECT_EQ(out, c.goal);
            // A step cut short at the goal clears the velocity, so the old speed of 1000 cannot
            // carry the camera past it on the next step. A jump does not touch the velocity, which
            // stays (3, 3, 3).
            if (c.smooth != 0.0f)
                EXPECT_EQ(NCamera::SmoothVelocity(), (Vec3{0, 0, 0}));
            else
                EXPECT_EQ(NCamera::SmoothVelocity(), c.velocity) << "a jump leaves the velocity alone";
            continue;
        }
        // With no time passed the position must come back exactly, not as the result of a division
        // by zero.
        if (c.dt == 0.0)
        {
            EXPECT_EQ(out, c.current);
            continue;
        }
        // Only x is compared, because y and z start on the goal in this row.
        EXPECT_GT(out.x, c.current.x);
        EXPECT_LT(out.x, c.goal.x);
        EXPECT_GT(NCamera::SmoothVelocity().x, 0.0f);
    }
}

TEST_F(CameraTest, SmoothFollowStepConvergesOnTheGoalOverFramesAndStaysFinite)
{
    Vec3 at{0, 0, 0};
    const Vec3 goal{1000, -500, 20};
    // 300 steps of 16 ms make 4.8 seconds, about 19 times the smoothing time of 250 ms. Each
    // result is the next start, while the velocity carries over between the calls by itself.
    for (int frame = 0; frame < 300; ++frame)
        at = NCamera::SmoothFollowStep(at, goal, 16.0, 250.0f);
    ExpectNear(at, goal, 0.01f);

    // A goal absurdly far away is approached by a bounded step, never by inf or NaN.
    NCamera::SmoothVelocity() = {0, 0, 0};
    // The largest float is about 3.4e38, so scaling this distance by as little as 1.2 would
    // already overflow to infinity.
    const Vec3 far = NCamera::SmoothFollowStep({0, 0, 0}, {3e38f, 0, 0}, 16.0, 100.0f);
    EXPECT_TRUE(std::isfinite(far.x) && std::isfinite(far.y) && std::isfinite(far.z));
    EXPECT_TRUE(std::isfinite(NCamera::SmoothVelocity().x));
}

// The smoothing time of 5000 ms would leave the camera far from its goal after 16 ms, so landing
// there in one frame shows that smoothing is skipped.
TEST_F(CameraTest, OutsideGameplayModeBothFollowKindsJumpToTheGoal)
{
    AddTarget(L"hero", {300.0f, 200.0f, 12.0f});
    CoreHelper::CoreVars().gameplaymode = false;

    ASSERT_TRUE(Camera().FollowTarget({L"hero", {true, true, true}, {0, 0, 0}, 5000.0f}));
    Frame(16);
    ExpectNear(CameraCentre(Camera()), {300.0f, 200.0f, 12.0f});

    // The distance of 10 adds 10 to the target's depth of 12, which gives 22.
    ASSERT_TRUE(Camera().FollowTarget3D({L"hero", 10.0f, {0, 0, 0}, {0, 0}, 5000.0f}));
    Frame(16);
    ExpectNear(CameraCentre(Camera()), {300.0f, 200.0f, 22.0f});
}

TEST_F(CameraTest, ADestroyedTargetEmptiesTheNameAndTheCameraStaysWhereItIs)
{
    for (const bool threeD : {false, true})
    {
        SCOPED_TRACE(threeD ? "3D" : "2D");
        ASSERT_TRUE(Camera().Reset());
        // The name differs between the passes, so the second lookup cannot find the target
        // destroyed in the first.
        auto hero = AddTarget(threeD ? L"hero3d" : L"hero2d", {300.0f, 200.0f, 12.0f});
        if (threeD)
            ASSERT_TRUE(Camera().FollowTarget3D({hero->GetName(), 10.0f, {0, 0, 0}, {0, 0}, 0.0f}));
        else
            ASSERT_TRUE(Camera().FollowTarget({hero->GetName(), {true, true, true}, {0, 0, 0}, 0.0f}));
        Frame(16);
        const Vec3 before = CameraCentre(Camera());

        ASSERT_TRUE(hero->Destroy());
        // The dead target is moved on purpose: a camera that still followed it would leave its
        // place and fail the comparison below.
        MoveTarget(*hero, {900.0f, 900.0f, 90.0f});
        Frame(16);

        EXPECT_TRUE(State()._follow_settings.target_name.empty());
        EXPECT_TRUE(State()._follow_settings3d.target_name.empty());
        EXPECT_FALSE(Camera().GetFollowTargetCache());
        ExpectNear(CameraCentre(Camera()), before);
        EXPECT_FALSE(log.Contains(L"invalid follow target")) << "a dead target ends following quietly";
    }
}

// The counterpart of the destroyed target: here the name leads to no object at all, and the step
// that looks it up has to report it, empty the name and leave the camera in place.
TEST_F(CameraTest, ATargetThatVanishedBeforeTheFrameIsAnErrorFromTheStep)
{
    const struct
    {
        const char* what;
        bool threeD;
        const wchar_t* function;
    } cases[] = {
        {"2D", false, L"UpdateFollowTarget"},
        {"3D", true, L"UpdateFollowTarget3D"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        log.Clear();
        ASSERT_TRUE(Camera().Reset());
        // Names written straight into the state (as a load does): nothing is cached yet.
        if (c.threeD)
            State()._follow_settings3d.target_name = L"ghost";
        else
            State()._follow_settings.target_name = L"ghost";
        const Vec3 before = CameraCentre(Camera());
        Frame(16);
        // One line exactly: the step reports the lost target once and not again from another place
        // in the same frame.
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].type, LogType::Error);
        EXPECT_THAT(log.Lines()[0].text, HasSubstr(L"invalid follow target: ghost\n("));
        // The colon before and the bracket after the name make the match exact; otherwise
        // "UpdateFollowTarget" would also be found in "UpdateFollowTarget3D".
        EXPECT_THAT(log.Lines()[0].text, HasSubstr(std::wstring(L":") + c.function + L")"));
        EXPECT_TRUE(State()._follow_settings.target_name.empty());
        EXPECT_TRUE(State()._follow_settings3d.target_name.empty());
        ExpectNear(CameraCentre(Camera()), before);
    }
}

// A refused start logs its error and keeps the settings of the following already running.
TEST_F(CameraTest, ARefusedFollowStartLogsAndKeepsThePreviousSettings)
{
    AddTarget(L"hero", {300.0f, 200.0f, 12.0f});
    // This object exists but has no transform, so it has no position to follow. It is refused with
    // the same message as an unknown name.
    AddBare(L"flat");
    const struct
    {
        const char* what;
        bool threeD;
        const wchar_t* name;
        // The NaN row matters because every ordered comparison with NaN is false, so a plain test
        // for "less than 0" would accept it.
        float smooth;
        const wchar_t* message;
        const wchar_t* function;
    } cases[] = {
        {"2D unknown name", false, L"nobody", 0.0f, L"invalid follow target: nobody", L"FollowTarget"},
        {"2D no transform", false, L"flat", 0.0f, L"invalid follow target: flat", L"FollowTarget"},
        {"2D negative smoothing", false, L"hero", -5.0f, L"invalid approx_time_to_target_ms: -5", L"FollowTarget"},
        {"3D unknown name", true, L"nobody", 0.0f, L"invalid follow target: nobody", L"FollowTarget3D"},
        {"3D no transform", true, L"flat", 0.0f, L"invalid follow target: flat", L"FollowTarget3D"},
        {"3D negative smoothing", true, L"hero", -5.0f, L"invalid approx_time_to_target_ms: -5", L"FollowTarget3D"},
        {"3D smoothing not a number", true, L"hero", std::nanf(""), L"invalid approx_time_to_target_ms: nan",
         L"FollowTarget3D"},
    };
    const sCamera::FollowSettings running2d{L"hero", {true, false, true}, {1, 2, 3}, 40.0f};
    const sCamera::FollowSettings3D running3d{L"hero", 5.0f, {1, 2, 3}, {4, 5}, 60.0f};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starts a valid following of the same kind first, so that there are settings and a cached
        // target for the refused call to damage.
        ASSERT_TRUE(c.threeD ? Camera().FollowTarget3D(running3d) : Camera().FollowTarget(running2d));
        // A copy, so that it keeps the old values whatever the refused call does to the live
        // state.
        const sCamera before = State();
        log.Clear();

        // The refused settings differ from the running ones in more than the bad value, so a
        // partial write before the refusal would show up.
        const bool started = c.threeD ? Camera().FollowTarget3D({c.name, 1.0f, {0, 0, 0}, {0, 0}, c.smooth})
                                      : Camera().FollowTarget({c.name, {true, true, true}, {0, 0, 0}, c.smooth});
        EXPECT_FALSE(started);
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].type, LogType::Error);
        EXPECT_THAT(log.Lines()[0].text, HasSubstr(std::wstring(c.message) + L"\n("));
        EXPECT_THAT(log.Lines()[0].text, HasSubstr(std::wstring(L":") + c.function + L")"));
        EXPECT_EQ(State()._follow_settings, before._follow_settings);
        EXPECT_EQ(State()._follow_settings3d, before._follow_settings3d);
        // The cached target has to survive too, not just the name, or the settings and the cache
        // would disagree.
        EXPECT_EQ(Camera().GetFollowTargetCache()->GetName(), L"hero");
    }
}

// Both directions are tried, 3D to 2D and back. The two kinds share one cached target, so each
// start has to empty the other kind's name and also replace the cached object.
TEST_F(CameraTest, StartingOneKindOfFollowingStopsTheOther)
{
    AddTarget(L"hero", {300.0f, 200.0f, 12.0f});
    AddTarget(L"other", {0.0f, 0.0f, 0.0f});
    ASSERT_TRUE(Camera().FollowTarget3D({L"hero", 5.0f, {0, 0, 0}, {0, 0}, 0.0f}));
    ASSERT_TRUE(Camera().FollowTarget({L"other", {true, true, false}, {0, 0, 0}, 0.0f}));
    EXPECT_TRUE(State()._follow_settings3d.target_name.empty());
    EXPECT_EQ(Camera().GetFollowTargetCache()->GetName(), L"other");

    ASSERT_TRUE(Camera().FollowTarget3D({L"hero", 5.0f, {0, 0, 0}, {0, 0}, 0.0f}));
    EXPECT_TRUE(State()._follow_settings.target_name.empty());
    EXPECT_EQ(Camera().GetFollowTargetCache()->GetName(), L"hero");

    Camera().ClearFollowTarget();
    EXPECT_TRUE(State()._follow_settings3d.target_name.empty());
    EXPECT_FALSE(Camera().GetFollowTargetCache());
}

TEST_F(CameraTest, UpdateFollowTargetNowLandsA2DCameraOnItsGoalAtOnce)
{
    auto hero = AddTarget(L"hero", {300.0f, 200.0f, 12.0f});
    ASSERT_TRUE(Camera().FollowTarget({L"hero", {true, true, false}, {5, 5, 0}, 10000.0f}));
    // No frame is drawn. The centre goes straight to 300 + 5 and 200 + 5 despite the smoothing
    // time of 10000 ms, and the depth stays at 3000 because it is not followed.
    Camera().UpdateFollowTargetNow();
    ExpectNear(CameraCentre(Camera()), {305.0f, 205.0f, 3000.0f});

    // 3D following is not advanced by it; it only drops the cached target.
    ASSERT_TRUE(Camera().FollowTarget3D({L"hero", 10.0f, {0, 0, 0}, {0, 0}, 0.0f}));
    const Vec3 before = CameraCentre(Camera());
    // The cached object goes but the name stays, so following has not ended: a name without a
    // cached target is also what a freshly loaded camera has.
    Camera().UpdateFollowTargetNow();
    EXPECT_FALSE(Camera().GetFollowTargetCache());
    EXPECT_EQ(State()._follow_settings3d.target_name, L"hero");
    ExpectNear(CameraCentre(Camera()), before);
}

TEST_F(CameraTest, RangesPushTheCentreBackInsideWhateverTheCameraSize)
{
    // A range limits the centre and not the camera's edges. At a centre of x = 100 a camera 1280
    // wide reaches left to -540, and the minimum of 100 still counts as kept; the row with the 64
    // x 32 camera expects the same result.
    const struct
    {
        const char* what;
        CoreMath::Vector2<int> size;
        Vec3 centre;
        // An empty optional leaves its axis unlimited, as the "no range" row shows with -999 on
        // all three axes.
        std::optional<CoreMath::Vector2<float>> rx, ry, rr;
        Vec3 expected;
    } cases[] = {
        {"x below the minimum", {1280, 720}, {50, 300, 3000}, {{100, 500}}, {}, {}, {100, 300, 3000}},
        {"x below the minimum, small camera", {64, 32}, {50, 300, 3000}, {{100, 500}}, {}, {}, {100, 300, 3000}},
        {"x above the maximum", {1280, 720}, {800, 300, 3000}, {{100, 500}}, {}, {}, {500, 300, 3000}},
        {"inside stays", {1280, 720}, {250, 300, 3000}, {{100, 500}}, {{0, 1000}}, {{0, 5000}}, {250, 300, 3000}},
        {"y and depth", {1280, 720}, {250, -40, 3000}, {}, {{0, 1000}}, {{-10, 2000}}, {250, 0, 2000}},
        {"no range", {1280, 720}, {-999, -999, -999}, {}, {}, {}, {-999, -999, -999}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CoreHelper::CoreVars().appResolution = c.size;
        // Has to come after the new resolution, which it fits the camera to, and before the ranges
        // and the centre, which it would clear or overwrite.
        ASSERT_TRUE(Camera().Reset());
        State()._range_x = c.rx;
        State()._range_y = c.ry;
        State()._range_r = c.rr;
        SetCameraCentre(Camera(), c.centre);
        Frame(16);
        ExpectNear(CameraCentre(Camera()), c.expected);
        // The world centre has to agree with the camera's own position after the push, so a world
        // transform kept from before it would fail here.
        ExpectNear(CameraTransform().GetWorldCenterXYR(), c.expected);
    }
}

// The order decides the result: following puts x at 50 and the range then lifts it to 100. Applied
// the other way round, the frame would end at 50, outside the range.
TEST_F(CameraTest, RangesApplyAfterFollowing)
{
    AddTarget(L"hero", {50.0f, 200.0f, 12.0f});
    ASSERT_TRUE(Camera().FollowTarget({L"hero", {true, true, false}, {0, 0, 0}, 0.0f}));
    State()._range_x = CoreMath::Vector2<float>{100.0f, 500.0f};
    Frame(16);
    ExpectNear(CameraCentre(Camera()), {100.0f, 200.0f, 3000.0f});
}

// 3D following: the goal is the target's centre plus (offset.x, offset.y, distance x 100)
// turned by the target's rotation plus the extra rotation; the camera takes that rotation
// with x and y negated.
TEST_F(CameraTest, ThreeDFollowPlacesTheCameraBehindTheTurnedTarget)
{
    // Depth counts hundredths of the x and y unit. A distance of 10 gives an arm of 1000, which is
    // 10 in depth when not turned (12 + 10 = 22), but 1000 in x after 90 degrees about y (300 +
    // 1000 = 1300). In the offset row the x offset of 5 turns into depth, 12 - 0.05 = 11.95, while
    // the y offset of 7 stays in y, 207.
    const struct
    {
        const char* what;
        Vec3 targetRotation, extra;
        CoreMath::Vector2<float> offset;
        Vec3 expectedCentre;  // target centre (300, 200, 12)
        Vec3 expectedRotation;
    } cases[] = {
        {"not turned", {0, 0, 0}, {0, 0, 0}, {0, 0}, {300, 200, 22}, {0, 0, 0}},
        {"turned 90 degrees about y", {0, 90, 0}, {0, 0, 0}, {0, 0}, {1300, 200, 12}, {0, -90, 0}},
        {"turned by the extra rotation", {0, 0, 0}, {0, 90, 0}, {0, 0}, {1300, 200, 12}, {0, -90, 0}},
        {"offset in the turned frame", {0, 90, 0}, {0, 0, 0}, {5, 7}, {1300, 207, 11.95f}, {0, -90, 0}},
        {"turned about x", {90, 0, 0}, {0, 0, 0}, {0, 0}, {300, -800, 12}, {-90, 0, 0}},
        {"z rotation keeps its sign", {0, 0, 30}, {0, 0, 0}, {0, 0}, {300, 200, 22}, {0, 0, 30}},
    };
    auto hero = AddTarget(L"hero", {300.0f, 200.0f, 12.0f});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        hero->Transform().SetRotation(c.targetRotation);
        hero->Transform().ClearWorldTransformCache();
        ASSERT_TRUE(Camera().FollowTarget3D({L"hero", 10.0f, c.extra, c.offset, 0.0f}));
        Frame(16);
        // An arm of 1000 units magnifies the rounding of the rotation, so the tolerance is wider
        // than kEps.
        ExpectNear(CameraCentre(Camera()), c.expectedCentre, 0.01f);
        const Vec3 rotation = CameraTransform().GetRotation();
        // Both sides are wrapped, so an expected -90 matches a stored 270.
        EXPECT_NEAR(Wrapped(rotation.x), Wrapped(c.expectedRotation.x), kEps);
        EXPECT_NEAR(Wrapped(rotation.y), Wrapped(c.expectedRotation.y), kEps);
        EXPECT_NEAR(Wrapped(rotation.z), Wrapped(c.expectedRotation.z), kEps);
        // What is remembered is the target's own rotation, without the extra rotation and without
        // the changed signs.
        EXPECT_EQ(Camera().GetLastTargetRotation(), hero->Transform().GetRotation());
    }
}

// Once a smoothing 3D camera has reached its goal it stays glued to a turning target; a
// camera still on its way smooths after a turn.
TEST_F(CameraTest, ThreeDFollowStaysGluedToATurningTargetOnceArrived)
{
    const struct
    {
        const char* what;
        bool arriveFirst;
        bool onGoalAfterTurn;
    } cases[] = {
        {"arrived", true, true},
        {"still on its way", false, false},
    };
    auto hero = AddTarget(L"hero", {300.0f, 200.0f, 12.0f});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The previous row left the target turned by 90 degrees, which would put the first goal
        // somewhere else.
        hero->Transform().SetRotation({0, 0, 0});
        NCamera::SmoothVelocity() = {0, 0, 0};
        ASSERT_TRUE(Camera().FollowTarget3D({L"hero", 10.0f, {0, 0, 0}, {0, 0}, 500.0f}));
        if (c.arriveFirst)
        {
            // Exactly the goal for a target that is not turned, 12 + 10 = 22 in depth, so the next
            // frame counts as arrived.
            SetCameraCentre(Camera(), {300.0f, 200.0f, 22.0f});
            Frame(16);
            EXPECT_TRUE(Camera().IsArrived());
        }
        else
        {
            // The depth is already right, but x and y are 300 and 200 units away, too far for one
            // frame at a smoothing time of 500 ms.
            SetCameraCentre(Camera(), {0.0f, 0.0f, 22.0f});
            Frame(16);
            EXPECT_FALSE(Camera().IsArrived());
        }
        // The turn moves the goal from (300, 200, 22) to (1300, 200, 12) at once. The arrived
        // camera has to cover those 1000 units in one frame, while the other one covers just a
        // part of them.
        hero->Transform().SetRotation({0, 90, 0});
        Frame(16);
        const Vec3 goal{1300.0f, 200.0f, 12.0f};
        if (c.onGoalAfterTurn)
            ExpectNear(CameraCentre(Camera()), goal, 0.01f);
        else
            EXPECT_GT(std::fabs(CameraCentre(Camera()).x - goal.x), 1.0f);
    }
}

} // namespace

namespace {

// The engine started in-process: the first game state has its scene camera, and the
// drawn frames of the engine's own loop move it after its target.
TEST(CameraEngineTest, TheStartedEngineHasASceneCameraThatFollowsOnDrawnFrames)
{
    // The engine is started here instead of the fixture, so the camera, the entities and the frame
    // loop are the ones the engine sets up itself.
    krwtest::EngineHarness engine;
    ASSERT_TRUE(engine.Init());
    const std::shared_ptr<NCamera> camera = CoreHelper::Entities().pCamera;
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->GetName(), L"vn_sys_camera");
    EXPECT_EQ(camera->GetNType(), NType::sysCamera);
    // The scene camera and the object found by its name have to be the same object, not two
    // cameras with one name.
    EXPECT_EQ(CObjHelper::getObjWithName(L"vn_sys_camera"), camera);

    auto hero = std::make_shared<NTarget>(L"hero");
    hero->Transform().SetPositionXYR(400.0f, 300.0f, 5.0f);
    // Comes before FollowTarget, which looks the target up by name and refuses one it cannot find.
    ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(hero));
    ASSERT_TRUE(camera->FollowTarget({L"hero", {true, true, false}, {0, 0, 0}, 0.0f}));

    for (int tick = 0; tick < 2; ++tick)
    {
        // The clock moves only when told to, so each pass advances it before the update and the
        // draw.
        engine.clock.AdvanceMs(21);
        engine.Core().Update();
        engine.Core().Draw();
    }
    const Vec3 centre = CameraCentre(*camera);
    // With no offset and smoothing 0 the centre is the target's own position. The depth is not
    // followed, so it is not compared.
    EXPECT_NEAR(centre.x, 400.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 300.0f, 1e-3f);
}

} // namespace
