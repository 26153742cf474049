// Frames left undrawn while a game waits with nothing moving, at any cpu_low_usage_mode: the
// scene target keeps what the last drawn frame left in it, and a change after such
// frames is drawn again. The target is painted blue behind the engine's back after the
// frames that must be drawn, so an undrawn frame shows blue and a drawn one the scene.

#include "buffers/SpriteScene.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/IdleFrameGate.h"
#include "render/RenderMgr.h"
#include "render/gl/Framebuffer.h"

#include <vector>

using namespace krw;
using spritetest::Rgba;

namespace {

const Rgba kIdleRed{255, 0, 0, 255};
const Rgba kIdleBlue{0, 0, 255, 255};
const Rgba kIdleBlack{0, 0, 0, 255};

class IdleFramePictureTest : public spritetest::SpriteScene
{
protected:
    void SetUp() override
    {
        spritetest::SpriteScene::SetUp();
        CoreHelper::CoreVars().gameplaymode = true;
        _square = Add(L"square", spritetest::MakeTexture(64, 64, [](int, int) { return kIdleRed; }), 100, 100);
    }

    // The next due frame (render_fps 120) as the main loop draws it; whether it was drawn.
    bool DueFrame()
    {
        _engine.Harness().clock.AdvanceMs(10);
        const int swaps = _engine.Harness().app.swapCount;
        _engine.Harness().Core().Draw();
        return _engine.Harness().app.swapCount != swaps;
    }

    void PaintTargetBlue() { Render().GetFrameBuffer()->clearColor(0, {0.f, 0.f, 1.f, 1.f}); }

    std::shared_ptr<spritetest::NPictureObj> _square;
};

TEST_F(IdleFramePictureTest, AnUnchangedSceneIsLeftAsDrawnAndAMoveAfterwardsIsDrawn)
{
    EXPECT_TRUE(DueFrame());
    EXPECT_TRUE(DueFrame());
    EXPECT_EQ(At(120, 120), kIdleRed);
    PaintTargetBlue();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(DueFrame()) << i;
    EXPECT_EQ(At(120, 120), kIdleBlue) << "an undrawn frame leaves the target alone";

    // The square moves while frames are left undrawn: the next due frame shows it moved.
    _square->Transform().SetPositionXY(400, 100);
    // The update between two frames, as the main loop runs it.
    _square->Update();
    EXPECT_TRUE(DueFrame());
    EXPECT_EQ(At(120, 120), kIdleBlack);
    EXPECT_EQ(At(420, 120), kIdleRed);

    // So does a change of colour after the scene settled again.
    EXPECT_TRUE(DueFrame());
    EXPECT_FALSE(DueFrame());
    _square->Colour().SetColour({0.f, 0.f, 0.f, 0.f});
    EXPECT_TRUE(DueFrame());
    EXPECT_EQ(At(420, 120), kIdleBlack);
}

TEST_F(IdleFramePictureTest, AnEventOrCommandDrawsTheNextFrameEvenWhenTheSceneStays)
{
    EXPECT_TRUE(DueFrame());
    EXPECT_TRUE(DueFrame());
    EXPECT_FALSE(DueFrame());
    PaintTargetBlue();
    IdleFrameGate::NoteActivity();
    EXPECT_TRUE(DueFrame());
    EXPECT_EQ(At(120, 120), kIdleRed);
}

TEST_F(IdleFramePictureTest, TheLowUsageLevelPlaysNoPart)
{
    for (const int32_t level : {0, 1, 3})
    {
        CoreHelper::CoreVars().cpu_low_usage_mode = level;
        _square->Transform().SetPositionXY(100.f + static_cast<float>(level) * 100.f, 100);
        _square->Update();
        PaintTargetBlue();
        EXPECT_TRUE(DueFrame()) << level;
        EXPECT_EQ(At(120 + level * 100, 120), kIdleRed) << level;
        EXPECT_TRUE(DueFrame()) << level;
        PaintTargetBlue();
        EXPECT_FALSE(DueFrame()) << level;
        EXPECT_EQ(At(120 + level * 100, 120), kIdleBlue) << level;
    }
}

TEST_F(IdleFramePictureTest, AForcedFrameAndAScreenshotFrameAreAlwaysDrawn)
{
    EXPECT_TRUE(DueFrame());
    EXPECT_TRUE(DueFrame());
    EXPECT_FALSE(DueFrame());
    PaintTargetBlue();
    _engine.Harness().Core().Draw(true);
    EXPECT_EQ(At(120, 120), kIdleRed);
    PaintTargetBlue();
    CoreHelper::CoreVars().engineState = EngineState::saveScreenshot;
    _engine.Harness().clock.AdvanceMs(10);
    _engine.Harness().Core().Draw();
    CoreHelper::CoreVars().engineState = EngineState::normal;
    EXPECT_EQ(At(120, 120), kIdleRed);
}

} // namespace
