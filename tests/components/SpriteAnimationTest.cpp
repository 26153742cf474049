// Frame stepping and the texture queries of the picture component, on textures placed in
// the texture manager's pool and a fixed update delta.

#include "components/BehaviourFixture.h"
#include "components/ComponentFixture.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "objects/SpriteAnimationQuery.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace krw;

namespace {

// Shared set-up for the picture tests. log captures from the fixture's construction on, so the
// counts in a test cover its whole body, and clock sets the delta that the next updates see.
class SpriteAnimationTest : public ::testing::Test
{
protected:
    // Frames f0.png, f1.png, ... of 32 x 32 pixels with the given duration texts.
    void SetFrames(CSpriteAnimationCtrl& ctrl, const std::vector<std::wstring>& durations)
    {
        // Starts from an empty list, so calling this again replaces the frames instead of adding
        // to them.
        ctrl._data.anim_vec.clear();
        for (size_t i = 0; i < durations.size(); ++i)
        {
            AnimFrame frame;
            const std::wstring name = L"f" + std::to_wstring(i) + L".png";
            frame.filepath = NFilepath::EvalKrwPath(L"Images/", name);
            // The texture goes into the pool, and the frame also keeps its own reference to it.
            // Tests that want a frame without a cached texture have to reset this.
            frame.texture_cached = pictures.Place(name, {32, 32});
            // Durations are texts that get evaluated, so an expression such as "40 + 60" is
            // allowed.
            frame.duration = durations[i];
            ctrl._data.anim_vec.push_back(std::move(frame));
        }
    }

    krwtest::PictureContext pictures;
    krwtest::UpdateClock clock;
    krwtest::LogCapture log;
};

// Steps each play mode and compares the whole run of frame indexes, then the number of loops
// played. Each frame lasts 100 ms.
TEST_F(SpriteAnimationTest, FramesStepByPlayModeCountAndPause)
{
    struct Case
    {
        const char* what;
        size_t frames;
        AnimLoopType mode;
        // -1 plays without counting, and loops_played then stays at -1 too.
        int32_t loopCount;
        bool play;
        int32_t pauseAt;
        double delta;
        std::vector<int> shown; // frame_idx after each update
        int32_t loopsPlayed;
    };
    // "repeat twice" shows the counting: the third update wraps to 0 after the first pass, and at
    // the end of the second the index stays at 2 with two loops played. An update moves one frame
    // at most, so 300 ms gives 1 and not 3. At 50 ms a step, every second update moves on.
    const Case cases[] = {
        {"back and forth, four frames", 4, AnimLoopType::REPEAT_BACK_AND_FORTH, -1, true, -1, 100,
         {1, 2, 3, 2, 1, 0, 1}, -1},
        {"back and forth, two frames", 2, AnimLoopType::REPEAT_BACK_AND_FORTH, -1, true, -1, 100, {1, 0, 1, 0}, -1},
        {"back and forth, one frame", 1, AnimLoopType::REPEAT_BACK_AND_FORTH, -1, true, -1, 100, {0, 0, 0}, -1},
        {"repeat, one frame", 1, AnimLoopType::REPEAT, -1, true, -1, 100, {0, 0}, -1},
        {"repeat twice, three frames", 3, AnimLoopType::REPEAT, 2, true, -1, 100, {1, 2, 0, 1, 2, 2, 2}, 2},
        {"back and forth once, three frames", 3, AnimLoopType::REPEAT_BACK_AND_FORTH, 1, true, -1, 100,
         {1, 2, 1, 0, 0, 0}, 1},
        {"once, counted", 3, AnimLoopType::ONCE, 1, true, -1, 100, {1, 2, 2, 2}, 1},
        {"once, uncounted", 3, AnimLoopType::ONCE, -1, true, -1, 100, {1, 2, 2, 2}, -1},
        {"pause at frame 2", 4, AnimLoopType::REPEAT, -1, false, 2, 100, {1, 2, 2, 2}, -1},
        {"pause at once", 4, AnimLoopType::REPEAT, -1, false, -1, 100, {0, 0}, -1},
        {"three frames' time advances one", 4, AnimLoopType::REPEAT, -1, true, -1, 300, {1, 2, 3, 0}, -1},
        {"half a frame's time", 3, AnimLoopType::REPEAT, -1, true, -1, 50, {0, 1, 1, 2}, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CSpriteAnimationCtrl ctrl;
        SetFrames(ctrl, std::vector<std::wstring>(c.frames, L"100"));
        ctrl._data.anim_type = c.mode;
        ctrl._data.loop_count = c.loopCount;
        // Counted animations start from 0 loops, uncounted ones keep -1.
        ctrl._data.loops_played = c.loopCount >= 0 ? 0 : -1;
        ctrl._data.play_animation = c.play;
        ctrl._data.pause_animation_at_idx = c.pauseAt;
        // Starts the first frame before any time passes, so the first update below measures from
        // the beginning of frame 0.
        ASSERT_TRUE(ctrl.UpdateAnimationToIdx(0));
        std::vector<int> shown;
        for (size_t i = 0; i < c.shown.size(); ++i)
        {
            clock.Next(c.delta);
            ctrl.Update();
            shown.push_back(ctrl._data.frame_idx);
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(ctrl._data.loops_played, c.loopsPlayed);
        EXPECT_EQ(ctrl.GetTexture(), ctrl._data.anim_vec[ctrl._data.frame_idx].texture_cached);
    }
}

// Time beyond a frame's end is thrown away, and an override of the total time is divided among the
// frames.
TEST_F(SpriteAnimationTest, FrameTimeStartsAfreshAtEachFrameAndOverridesSplitTheTotal)
{
    CSpriteAnimationCtrl ctrl;
    SetFrames(ctrl, {L"100", L"40 + 60", L"100"});
    ctrl._data.anim_type = AnimLoopType::REPEAT;
    ASSERT_TRUE(ctrl.UpdateAnimationToIdx(1));
    EXPECT_EQ(ctrl._data.frame_duration_ms, 100);
    // 250 ms on a frame of 100 ms: the index moves to 2 and the surplus of 150 is dropped, so
    // frame_passed_ms is 0.
    clock.Next(250);
    ctrl.Update();
    EXPECT_EQ(ctrl._data.frame_idx, 2);
    EXPECT_EQ(ctrl._data.frame_passed_ms, 0.0f);

    // 1000 ms over three frames is 333 each. The frame already running follows at once: 300 ms
    // after three updates is too short, and the fourth makes 400 and moves to 0. Frame 0 lasts
    // four updates in the same way.
    ctrl._data.frames_total_duration_ms_override = 1000;
    std::vector<int> shown;
    for (int i = 0; i < 8; ++i)
    {
        clock.Next(100);
        ctrl.Update();
        shown.push_back(ctrl._data.frame_idx);
    }
    EXPECT_EQ(shown, (std::vector<int>{2, 2, 2, 0, 0, 0, 0, 1}));
    // One more millisecond is too little to change the frame; the duration read next is 1000 / 3
    // cut to 333.
    clock.Next(1);
    ctrl.Update();
    EXPECT_EQ(ctrl._data.frame_duration_ms, 333);

    // Frame counts multiply the base duration.
    ctrl._data.frames_total_duration_ms_override = 0;
    ctrl._data.anim_vec[0].frame_count = 3;
    ASSERT_TRUE(ctrl.UpdateAnimationToIdx(0));
    EXPECT_EQ(ctrl._data.frame_duration_ms, 300);
}

// A duration of 0 must neither stop the animation nor divide by zero: progress reads 1, and the
// next update leaves the frame.
TEST_F(SpriteAnimationTest, ZeroDurationIsLoggedOnceAndLeftAtTheNextUpdate)
{
    CSpriteAnimationCtrl ctrl;
    SetFrames(ctrl, {L"100", L"0", L"100"});
    ctrl._data.anim_type = AnimLoopType::REPEAT;
    ASSERT_TRUE(ctrl.UpdateAnimationToIdx(0));
    clock.Next(100);
    ctrl.Update();
    EXPECT_EQ(ctrl._data.frame_idx, 1);
    EXPECT_EQ(ctrl._data.frame_duration_ms, 0);
    EXPECT_EQ(ctrl.GetFrameProgress(), 1.0f);
    clock.Next(1);
    ctrl.Update();
    EXPECT_EQ(ctrl._data.frame_idx, 2);
    EXPECT_EQ(log.Count(L"invalid animation time: '0' evaluates to <= 0"), 1u);
}

// A frame whose image cannot be found still takes its turn in the index, but the picture shown
// before it stays up and its duration is not waited for.
TEST_F(SpriteAnimationTest, MissingFrameImageIsPassedOver)
{
    CSpriteAnimationCtrl ctrl;
    SetFrames(ctrl, {L"100", L"100", L"100"});
    ctrl._data.anim_type = AnimLoopType::REPEAT;
    // Both the cached texture and the path have to go; with either one left, the frame could still
    // get its image.
    ctrl._data.anim_vec[1].texture_cached.reset();
    ctrl._data.anim_vec[1].filepath = NFilepath(L"/images/missing.png");
    ASSERT_TRUE(ctrl.UpdateAnimationToIdx(0));
    clock.Next(100);
    ctrl.Update();
    EXPECT_EQ(ctrl._data.frame_idx, 1);
    EXPECT_EQ(ctrl.GetTexture(), ctrl._data.anim_vec[0].texture_cached);
    EXPECT_TRUE(log.Contains(L"animation texture does not exist: /images/missing.png\n("));
    // 1 ms is enough to leave the missing frame although its duration text says 100.
    clock.Next(1);
    ctrl.Update();
    EXPECT_EQ(ctrl._data.frame_idx, 2);
    EXPECT_EQ(ctrl.GetTexture(), ctrl._data.anim_vec[2].texture_cached);
}

// With text skipping on, an animation that has a loop count moves one frame per update whatever
// the delta, while an uncounted one keeps its normal time.
TEST_F(SpriteAnimationTest, SkippingTextRunsCountedAnimationsAFramePerUpdate)
{
    CoreHelper::SysVars().sysTextReadMethod = TextReadMethod::skip;
    for (int32_t loopCount : {3, -1})
    {
        SCOPED_TRACE(loopCount);
        CSpriteAnimationCtrl ctrl;
        SetFrames(ctrl, {L"100", L"100", L"100"});
        ctrl._data.anim_type = AnimLoopType::REPEAT;
        ctrl._data.loop_count = loopCount;
        ctrl._data.loops_played = loopCount > 0 ? 0 : -1;
        ASSERT_TRUE(ctrl.UpdateAnimationToIdx(0));
        // The two updates add 2 ms at most, far below the 100 ms of a frame, so any movement comes
        // from the skipping.
        clock.Next(1);
        ctrl.Update();
        ctrl.Update();
        EXPECT_EQ(ctrl._data.frame_idx, loopCount > 0 ? 2 : 0);
    }
}

// An unknown mode does not wrap at the last frame, so the updates keep asking for index 2, which
// does not exist with two frames. The refusal leaves the index at 1 and is logged once for these
// repeats, while direct calls are logged each time.
TEST_F(SpriteAnimationTest, UnknownPlayModeRefusesTheIndexOncePerCause)
{
    CSpriteAnimationCtrl ctrl;
    SetFrames(ctrl, {L"100", L"100"});
    // The cast makes a value that is none of the modes used in the other tests.
    ctrl._data.anim_type = static_cast<AnimLoopType>(7);
    ASSERT_TRUE(ctrl.UpdateAnimationToIdx(0));
    for (int i = 0; i < 5; ++i)
    {
        clock.Next(100);
        ctrl.Update();
    }
    EXPECT_EQ(ctrl._data.frame_idx, 1);
    EXPECT_EQ(log.Count(L"cannot update animation to idx: 2"), 1u);
    // A call from a command or a load is reported every time.
    EXPECT_FALSE(ctrl.UpdateAnimationToIdx(-1));
    EXPECT_FALSE(ctrl.UpdateAnimationToIdx(-1));
    EXPECT_EQ(log.Count(L"cannot update animation to idx: -1"), 2u);
    // Brings the count for index 2 to two: one from the updates above and one from this direct
    // call.
    EXPECT_FALSE(ctrl.UpdateAnimationToIdx(2));
    EXPECT_EQ(log.Count(L"cannot update animation to idx: 2"), 2u);
}

TEST_F(SpriteAnimationTest, FrameProgressAndTheFrameTheRendererBlendsTowards)
{
    // Without frames the progress is 0 and the optional queries return nothing.
    CSpriteAnimationCtrl empty;
    EXPECT_EQ(empty.GetFrameProgress(), 0.0f);
    EXPECT_FALSE(empty.GetCurrentTextureInfo_Optional());
    EXPECT_FALSE(empty.GetNextTransitionTextureInfo_Optional());

    CSpriteAnimationCtrl ctrl;
    SetFrames(ctrl, {L"100", L"100", L"100", L"100"});
    ctrl._data.anim_type = AnimLoopType::REPEAT;
    ASSERT_TRUE(ctrl.UpdateAnimationToIdx(3));
    // Set by hand, so no clock is needed: 25 of 100 ms is a quarter, and 150 below is capped at 1.
    ctrl._data.frame_passed_ms = 25.0f;
    EXPECT_FLOAT_EQ(ctrl.GetFrameProgress(), 0.25f);
    ctrl._data.frame_passed_ms = 150.0f;
    EXPECT_EQ(ctrl.GetFrameProgress(), 1.0f);

    // With type 0 the blend target is the current frame itself; with type 1 it is the following
    // one, and from frame 3 of 4 in repeat mode that is frame 0.
    ctrl._data.transition_type = 0;
    EXPECT_EQ(ctrl.GetNextTransitionTextureInfo().texture, ctrl._data.anim_vec[3].texture_cached);
    ctrl._data.transition_type = 1;
    const TextureInfo next = ctrl.GetNextTransitionTextureInfo();
    EXPECT_EQ(next.texture, ctrl._data.anim_vec[0].texture_cached);
    EXPECT_EQ(next.render_size, (CoreMath::Vector2<int>{0, 0}));

    struct Case
    {
        AnimLoopType mode;
        int playBackwards;
        int from;
        int expected;
    };
    // The last index is 3. ONCE stays there, REPEAT wraps to 0, and back and forth turns round at
    // either end: 3 goes to 2, and 0 while playing backwards goes to 1.
    for (const Case& c : {Case{AnimLoopType::ONCE, 0, 3, 3}, Case{AnimLoopType::REPEAT, 0, 3, 0},
                          Case{AnimLoopType::REPEAT_BACK_AND_FORTH, 0, 3, 2},
                          Case{AnimLoopType::REPEAT_BACK_AND_FORTH, 1, 0, 1}, Case{AnimLoopType::REPEAT, 0, 1, 2}})
    {
        ctrl._data.anim_type = c.mode;
        ctrl._data.play_backwards = c.playBackwards;
        EXPECT_EQ(ctrl.nextFrameIndexFrom(c.from), c.expected);
    }
}

TEST_F(SpriteAnimationTest, RenderSizeComesFromTheOverrideOrTheShownPart)
{
    CSpriteAnimationCtrl ctrl;
    auto sheet = pictures.Place(L"sheet.png", {512, 256});
    // Shows the left half of the sheet: 0.5 of 512 and all of 256 give a render size of 256 x 256.
    ctrl.SetTexture(sheet, CoreMath::RectF(0.0f, 0.0f, 0.5f, 1.0f));
    EXPECT_EQ(ctrl.GetCurrentTextureInfo().render_size, (CoreMath::Vector2<int>{256, 256}));
    ctrl._data.texture_render_size_override = CoreMath::Vector2<int>{640, 480};
    EXPECT_EQ(ctrl.GetCurrentTextureInfo().render_size, (CoreMath::Vector2<int>{640, 480}));

    // The filtering the control asks for is applied to the texture it hands out.
    ctrl._data.texture_smooth = false;
    // Called for its effect on the texture; the returned info is not needed.
    ctrl.GetCurrentTextureInfo();
    EXPECT_FALSE(sheet->IsSmooth());
}

// Update fills in the bounds from the shown part of the picture, but only when nothing has been
// set yet.
TEST_F(SpriteAnimationTest, UpdateGivesAnUnsizedTransformThePicturesSize)
{
    auto obj = krwtest::MakeObj(L"pic");
    CTransform& transform = krwtest::Add<CTransform>(*obj);
    CSpriteAnimationCtrl& ctrl = krwtest::Add<CSpriteAnimationCtrl>(*obj);
    // Half of the 200 pixels in width and the full 100 in height, hence bounds of 100 x 100.
    ctrl.SetTexture(pictures.Place(L"bg.png", {200, 100}), CoreMath::RectF(0.0f, 0.0f, 0.5f, 1.0f));
    transform.SetBounds({0, 0, 0});
    ctrl.Update();
    EXPECT_EQ(transform.GetBounds(), (CoreMath::Vector3<float>{100.0f, 100.0f, 0.0f}));
    // One component other than 0 already counts as a size, so Update leaves these bounds alone.
    transform.SetBounds({7, 0, 0});
    ctrl.Update();
    EXPECT_EQ(transform.GetBounds(), (CoreMath::Vector3<float>{7.0f, 0.0f, 0.0f}));

    // An object without a transform keeps its picture and its animation going.
    auto bare = krwtest::MakeObj(L"bare");
    CSpriteAnimationCtrl& alone = krwtest::Add<CSpriteAnimationCtrl>(*bare);
    SetFrames(alone, {L"10", L"10"});
    alone._data.anim_type = AnimLoopType::REPEAT;
    ASSERT_TRUE(alone.UpdateAnimationToIdx(0));
    clock.Next(10);
    alone.Update();
    EXPECT_EQ(alone._data.frame_idx, 1);
    EXPECT_TRUE(log.Lines().empty());
}

// Only the frame index goes back. The loop count reached so far and the playing direction are
// kept, so a counted animation does not get its loops back.
TEST_F(SpriteAnimationTest, RestartReturnsToTheFirstFrameOnly)
{
    CSpriteAnimationCtrl ctrl;
    SetFrames(ctrl, {L"100", L"100", L"100"});
    ctrl._data.anim_type = AnimLoopType::REPEAT_BACK_AND_FORTH;
    ctrl._data.loop_count = 4;
    ctrl._data.loops_played = 2;
    ctrl._data.play_backwards = 1;
    ASSERT_TRUE(ctrl.UpdateAnimationToIdx(2));
    ctrl.RestartAnimation();
    EXPECT_EQ(ctrl._data.frame_idx, 0);
    EXPECT_EQ(ctrl._data.loops_played, 2);
    EXPECT_EQ(ctrl._data.play_backwards, 1);
}

// Release takes the frames' textures out of the pool, but whoever still holds a reference keeps
// the texture itself alive.
TEST_F(SpriteAnimationTest, ReleaseOfAnUncachedAnimationErasesItsFramesFromThePool)
{
    CSpriteAnimationCtrl ctrl;
    SetFrames(ctrl, {L"100", L"100"});
    // Taken before the frames let go of their textures, so that it can be compared with the
    // control's texture after the release.
    auto held = ctrl._data.anim_vec[0].texture_cached;
    for (AnimFrame& frame : ctrl._data.anim_vec)
        frame.texture_cached.reset();
    // With this cache type a frame does not keep the texture it fetched, as the check after the
    // start shows.
    ctrl._data.cache_type = 2;
    ASSERT_TRUE(ctrl.UpdateAnimationToIdx(0));
    EXPECT_FALSE(ctrl._data.anim_vec[0].texture_cached) << "uncached frames fetch their texture when they start";
    CTextureMgr& textures = CTextureMgr::GetInstance();
    ctrl.Release();
    EXPECT_TRUE(ctrl.IsCacheReleased());
    EXPECT_FALSE(textures.IsPooled(L"/images/f0.png"));
    EXPECT_FALSE(textures.IsPooled(L"/images/f1.png"));
    EXPECT_EQ(ctrl.GetTexture(), held) << "a texture still held lives on";

    // Released once per loaded picture.
    pictures.Place(L"f0.png", {32, 32});
    // The control is already marked as released, so this second call must not erase the texture
    // that was just put back under the same name.
    ctrl.Release();
    EXPECT_TRUE(textures.IsPooled(L"/images/f0.png"));
}

// The copy points to the same textures, while the frame index and the transition info are carried
// over as values.
TEST_F(SpriteAnimationTest, CloneSharesTexturesAndCopiesTheRest)
{
    CSpriteAnimationCtrl ctrl;
    SetFrames(ctrl, {L"100", L"100"});
    ASSERT_TRUE(ctrl.UpdateAnimationToIdx(1));
    ctrl._image_transition_info.dest_texture_name_in_images = L"next";
    std::unique_ptr<CComponent> clone = ctrl.Clone();
    auto& copy = static_cast<CSpriteAnimationCtrl&>(*clone);
    EXPECT_EQ(copy.GetTexture(), ctrl.GetTexture());
    EXPECT_EQ(copy._data.anim_vec[0].texture_cached, ctrl._data.anim_vec[0].texture_cached);
    EXPECT_EQ(copy._data.frame_idx, 1);
    EXPECT_EQ(copy._image_transition_info.dest_texture_name_in_images, L"next");
}

} // namespace

namespace {

// The query is true only while counted loops remain, and false for an object without a picture
// component or without frames.
TEST_F(SpriteAnimationTest, AScriptWaitsForAnimationsWithAPlayCountUntilTheyAreDone)
{
    auto obj = krwtest::MakeObj(L"anim");
    EXPECT_FALSE(IsPlayingLimitedSpriteAnimation(*obj)) << "no picture component";
    CSpriteAnimationCtrl& ctrl = krwtest::Add<CSpriteAnimationCtrl>(*obj);
    EXPECT_FALSE(IsPlayingLimitedSpriteAnimation(*obj)) << "no frames";
    SetFrames(ctrl, {L"100", L"100"});
    ctrl._data.anim_type = AnimLoopType::REPEAT;
    ASSERT_TRUE(ctrl.UpdateAnimationToIdx(0));
    struct Case
    {
        int32_t loopCount;
        int32_t loopsPlayed;
        bool playing;
    };
    // Of two loops, one played means still playing and two mean done. Neither an uncounted
    // animation (-1) nor a count of 0 makes a script wait.
    for (const Case& c : {Case{-1, -1, false}, Case{0, 0, false}, Case{2, 1, true}, Case{2, 2, false}})
    {
        // Both counters are set directly, so no updates are needed to reach each state.
        ctrl._data.loop_count = c.loopCount;
        ctrl._data.loops_played = c.loopsPlayed;
        EXPECT_EQ(IsPlayingLimitedSpriteAnimation(*obj), c.playing) << c.loopCount << " " << c.loopsPlayed;
    }
}

} // namespace
