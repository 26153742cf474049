// Where the engine core calls the camera manager: created with the game state's camera slot
// when the resolution is first set, the free camera after the first object phase (also at
// a breakpoint), the matrices between the world transforms and the render.

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "components/Transform.h"
#include "gamestate/Entities.h"
#include "render/Camera.h"
#include "render/CameraMgr.h"
#include "support/EngineHarness.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace krw;
using Event = IManagerObserver::Event;

namespace {

// Nanoseconds in a millisecond; the harness clock counts in nanoseconds.
constexpr int64_t kMs = 1'000'000;

// Where `sequence` starts as consecutive calls in `calls`; calls.size() when it does not.
size_t FindRun(const std::vector<std::string>& calls, const std::vector<std::string>& sequence)
{
    // std::search returns the end iterator when nothing matches, which makes the difference equal
    // to calls.size(). Callers therefore test for a result below the size. The calls must be
    // adjacent: a call between two of them breaks the match.
    const auto found = std::search(calls.begin(), calls.end(), sequence.begin(), sequence.end());
    return static_cast<size_t>(found - calls.begin());
}

TEST(CoreMgrCameraStartTest, TheFirstResolutionBringsTheCameraManagerOnTheSceneCamera)
{
    krwtest::EngineHarness engine;
    ASSERT_TRUE(engine.Init());
    ASSERT_TRUE(CCameraMgr::Exists());
    // Fatal, because the camera pointer is dereferenced below.
    ASSERT_TRUE(CoreHelper::Entities().pCamera);
    EXPECT_EQ(CCameraMgr::GetInstance().GetBackbufferSize(), (CoreMath::Vector2<int>{1280, 720}));
    const CTransform& camera = *CoreHelper::Entities().pCamera->GetState().FindComponent<CTransform>();
    EXPECT_EQ(camera.GetBounds().x, 1280.f) << "the scene camera was reset to the resolution";
    EXPECT_EQ(camera.GetBounds().y, 720.f);

    const std::vector<std::string> calls = engine.managers.Names(Event::Called);
    const size_t size = FindRun(calls, {"CCameraMgr::setBackbufferSize"});
    const size_t init = FindRun(calls, {"CRenderMgr::Init"});
    ASSERT_LT(size, calls.size());
    EXPECT_LT(size, init) << "the size is set before the render manager's targets";
}

class CoreMgrCameraFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps gtest from running the test body, so the tests can rely
        // on a started engine and its camera.
        ASSERT_TRUE(engine.Init());
        startNs = engine.clock.NowNs();
    }

    krwtest::EngineHarness engine;
    krwtest::LogCapture log;
    int64_t startNs = 0;
};

TEST_F(CoreMgrCameraFrameTest, UpdatesAndDrawsCallTheCameraManagerInPlace)
{
    // For each case, run has to appear as an unbroken series of calls and absent must not appear
    // at all. The first ties the camera call to its exact neighbours; the second shows that
    // updates do not compute the matrices and draws do not move the free camera.
    const struct
    {
        const char* what;
        EngineState state;
        bool draw;
        std::vector<std::string> run;
        std::vector<std::string> absent;
    } cases[] = {
        {"an update: the free camera right after the first object phase", EngineState::normal, false,
         {"CObjMgr::Update_First", "CCameraMgr::UpdateFreeCamera", "CColliderMgr::StartFrame"},
         {"CCameraMgr::UpdateMatrices"}},
        {"a drawn frame: the matrices between the world transforms and the render", EngineState::normal, true,
         {"CObjMgr::Update_Last", "CCameraMgr::UpdateMatrices", "CRenderMgr::Render"},
         {"CCameraMgr::UpdateFreeCamera"}},
        {"an update at a breakpoint still moves the free camera", EngineState::breakpoint, false,
         {"CInputMgr::UpdateHeldKeyStates", "CCameraMgr::UpdateFreeCamera", "CInputMgr::StartFrame"},
         {"CObjMgr::Update_First"}},
        {"a frame drawn at a breakpoint still computes the matrices", EngineState::breakpoint, true,
         {"CCameraMgr::UpdateMatrices", "CRenderMgr::Render"},
         {"CObjMgr::Update_Last"}},
    };
    // Adds up over the cases, giving 21, 42, 63 and 84 ms after the start, so each case runs at a
    // later time than the one before and its update or draw is due.
    int64_t atMs = 0;
    for (const auto& c : cases)
    {
        CoreHelper::CoreVars().engineState = c.state;
        atMs += 21;
        engine.clock.now = startNs + atMs * kMs;
        // Forgets the calls of the start or the previous case, which would otherwise satisfy run
        // or spoil absent.
        engine.managers.Clear();
        if (c.draw)
            engine.Core().Draw();
        else
            engine.Core().Update();
        const std::vector<std::string> calls = engine.managers.Names(Event::Called);
        EXPECT_LT(FindRun(calls, c.run), calls.size()) << c.what;
        for (const std::string& call : c.absent)
            EXPECT_EQ(std::count(calls.begin(), calls.end(), call), 0) << c.what << ": " << call;
    }
    // The last case leaves the state at breakpoint.
    CoreHelper::CoreVars().engineState = EngineState::normal;
}

TEST_F(CoreMgrCameraFrameTest, ADrawnFrameShowsWhereTheCameraIsNow)
{
    CTransform& camera = *CoreHelper::Entities().pCamera->GetState().FindComponent<CTransform>();
    // Moved after the start, so the result below holds only if Draw computes the matrices again
    // from the camera's present position.
    camera.SetPositionXY(200.f, 100.f);
    engine.clock.now = startNs + 21 * kMs;
    engine.Core().Draw();
    CTransform object;
    object.SetPositionXY(200.f, 100.f);
    // The matrix takes the object's own origin to clip space. With the object at the camera's
    // position that point lands in the top left corner, which is (-1, 1) once divided by w; the
    // tolerance covers float rounding.
    const glm::vec4 clip = CCameraMgr::GetInstance().GetTransformationProjectionMatrix(object, 0) *
                           glm::vec4(0.f, 0.f, 0.f, 1.f);
    EXPECT_NEAR(clip.x / clip.w, -1.f, 1e-4f);
    EXPECT_NEAR(clip.y / clip.w, 1.f, 1e-4f);
}

} // namespace
