// The flowing image: how its offset moves with speed, time and play state, the program
// offset it gives, and its stripes read back from the scene.

#include "sprites/EffectObjectFixture.h"

#include "components/Playable.h"
#include "components/Transform.h"
#include "render/effects/NShader_FlowCGImpl.h"
#include "sprites/effects/NFlowCG.h"

#include <cmath>

using namespace krw;
using namespace effectobjtest;

namespace {

using Offset = CoreMath::Vector2<float>;

// Checks the flowing image at three stages: the pixel offset that updates build up, the texture
// offset computed from it, and the columns finally drawn. Flow adds an image 256 pixels wide and
// then sets its speed and direction; Tick moves the offset by speed times frame length. The
// drawing test sets the offset by hand instead, so its result does not depend on timing.
class FlowImageTest : public EffectObjectTest
{
protected:
    void SetUp() override
    {
        EffectObjectTest::SetUp();
        Solid("band.png", 256, 64, {255, 255, 255, 255});
    }
    std::shared_ptr<NFlowCG> Flow(float speed, uint8_t direction)
    {
        // Adding runs a first update. Speed and direction are set after it, so that update does
        // not move the offset at the tested speed.
        std::shared_ptr<NFlowCG> flow = Added(NFlowCG::Create(L"flow", L"band.png"));
        if (flow)
        {
            flow->GetState().move_units_per_second = speed;
            flow->GetState().direction = direction;
        }
        return flow;
    }
};

TEST_F(FlowImageTest, TheOffsetFollowsSpeedTimeAndPlayState)
{
    const struct
    {
        const char* what;
        float speed;
        uint8_t direction;
        bool paused;
        Offset expected;
    } cases[] = {
        {"speed 30 for one second in 2 ms updates", 30, 0, false, {30, 0}},
        {"a negative speed", -30, 0, false, {-30, 0}},
        {"paused", 30, 0, true, {0, 0}},
        {"direction 1 flows along y", 30, 1, false, {0, 30}},
        {"so does direction 2", 30, 2, false, {0, 30}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::shared_ptr<NFlowCG> flow = Flow(c.speed, c.direction);
        ASSERT_TRUE(flow);
        if (c.paused)
            flow->GetState().FindComponent<CPlayable>()->SetPlayState(PlayState::paused);
        // Each update adds 30 * 0.002 = 0.06 px. The sum of 500 stays well below the picture's 256
        // x 64, so wrapping plays no part, and the tolerance covers accumulated float rounding.
        for (int i = 0; i < 500; ++i)
            Tick(2);
        EXPECT_NEAR(flow->GetState().offset_px.x, c.expected.x, 1e-3f);
        EXPECT_NEAR(flow->GetState().offset_px.y, c.expected.y, 1e-3f);
        ClearTree();
    }
}

TEST_F(FlowImageTest, TheOffsetWrapsAtThePicturesWidth)
{
    for (const float speed : {30.f, -30.f})
    {
        SCOPED_TRACE(speed);
        std::shared_ptr<NFlowCG> flow = Flow(speed, 0);
        double wrappedAt = 0;
        float previous = 0;
        // Stops at the first wrap. At 3 px per update the offset reaches 255 after 85 updates; the
        // 86th makes 258, which wraps to 2. Without a wrap wrappedAt stays 0 and the check below
        // the loop fails.
        for (int i = 1; i <= 100 && wrappedAt == 0; ++i)
        {
            Tick(100);
            const float x = flow->GetState().offset_px.x;
            EXPECT_LT(std::abs(x), 256.f);
            EXPECT_EQ(std::signbit(x), std::signbit(speed)) << "the sign of the flow is kept";
            if (std::abs(x) < std::abs(previous))
                wrappedAt = i * 0.1;
            previous = x;
        }
        EXPECT_NEAR(wrappedAt, 8.6, 1e-9) << "256 / 30 = 8.53 s, seen at the next 100 ms update";
        // The overshoot of 2 px is carried over; a reset to 0 would make the flow jump.
        EXPECT_NEAR(std::abs(previous), 258.f - 256.f, 1e-2f);
        ClearTree();
    }
}

TEST_F(FlowImageTest, ProgramOffsetNegatesXOnly)
{
    const struct
    {
        Offset offset;
        Offset uv;
    } cases[] = {
        {{0, 0}, {0, 0}},
        {{64, 0}, {0.75f, 0}},
        {{-64, 0}, {0.25f, 0}},
        {{0, 64}, {0, 0.25f}},
        {{0, -64}, {0, 0.75f}},
    };
    for (const auto& c : cases)
    {
        // For x, 64 / 256 = 0.25 is negated and brought back into 0 to 1 as 0.75; for y, 64 gives
        // 0.25 directly and -64 gives 0.75.
        const Offset uv = NFlowCG::UvOffset(c.offset, {256, 256});
        EXPECT_FLOAT_EQ(uv.x, c.uv.x) << c.offset.x << ", " << c.offset.y;
        EXPECT_FLOAT_EQ(uv.y, c.uv.y) << c.offset.x << ", " << c.offset.y;
    }
}

TEST_F(FlowImageTest, FourStripesShiftedByAQuarterMoveByOneStripe)
{
    const Rgba stripes[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
    Picture("stripes.png", 8, 2, [&stripes](int x, int) { return stripes[x / 2]; });
    std::shared_ptr<NFlowCG> flow = Added(NFlowCG::Create(L"stripes", L"stripes.png"));
    ASSERT_TRUE(flow);
    // The 8 x 2 picture centred here has its top-left pixel at (400, 100).
    PlaceCentre(*flow, 404, 101);
    Frame();
    for (int x = 0; x < 8; ++x)
        ASSERT_EQ(At(400 + x, 100), stripes[x / 2]) << "unshifted, column " << x;
    flow->GetState().offset_px = {2.f, 0.f};
    Frame();
    // A positive offset moves the picture right: column 0 now shows stripe 3, which left on the
    // right side, and column 2 shows stripe 0.
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(At(400 + x, 100), stripes[(x / 2 + 3) % 4]) << "shifted, column " << x;
    // Two flowing images share one program, each drawn with its own offset.
    std::shared_ptr<NFlowCG> second = Added(NFlowCG::Create(L"second", L"stripes.png"));
    PlaceCentre(*second, 504, 101);
    Frame();
    // With one shared program, an offset left over from the first image would shift the second, so
    // the pixels of both are checked.
    EXPECT_EQ(&flow->GetShader()->GetProgram(), &second->GetShader()->GetProgram());
    for (int x = 0; x < 8; ++x)
    {
        EXPECT_EQ(At(400 + x, 100), stripes[(x / 2 + 3) % 4]) << "first, column " << x;
        EXPECT_EQ(At(500 + x, 100), stripes[x / 2]) << "second, column " << x;
    }
}

} // namespace
