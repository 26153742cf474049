// The picture component's save element: golden bytes, restore of the picture, its frame
// and a running transition, missing values and refusals.

#include "components/BehaviourFixture.h"
#include "components/ComponentFixture.h"
#include "components/GoldenElement.h"
#include "components/SpriteAnimation.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace krw;

namespace {

class SpriteSaveTest : public ::testing::Test
{
protected:
    // All images have the same size, so no load or transition here can fail on unequal sizes. The
    // animation walks f0.png to f3.png, which makes 0 to 3 its valid frame indexes.
    SpriteSaveTest()
    {
        pictures.Place(L"a.png", {100, 100});
        pictures.Place(L"b.png", {100, 100});
        for (int i = 0; i < 4; ++i)
            pictures.Place(L"f" + std::to_wstring(i) + L".png", {100, 100});
        pictures.Define(L"walk", 1, {L"1", L"f{}.png", L"0", L"3", L"0", L"3", L"1", L"100"});
    }

    // The control goes through real text and is parsed again, so a value lost in writing shows up
    // as well as one lost in reading. The result is null if the element is refused, so callers
    // must test it first.
    std::unique_ptr<CSpriteAnimationCtrl> RoundTrip(const CSpriteAnimationCtrl& saved)
    {
        krwtest::XmlDoc doc(krwtest::SavedText(saved));
        EXPECT_TRUE(doc.ok);
        return CSpriteAnimationCtrl::CreateFromData(doc.Root());
    }

    krwtest::PictureContext pictures;
    krwtest::UpdateClock clock;
    krwtest::LogCapture log;
};

TEST_F(SpriteSaveTest, SaveElementsMatchTheirGoldenFiles)
{
    CSpriteAnimationCtrl plain;
    ASSERT_TRUE(plain.loadTextureFromFile(L"a.png"));
    plain._data.texture_render_size_override = CoreMath::Vector2<int>{640, 480};
    plain._data.texture_smooth = false;
    plain._data.invertedHor = true;
    plain._data.play_animation = false;
    plain._data.pause_animation_at_idx = 2;
    EXPECT_EQ(krwtest::SavedElement(plain), krwtest::Golden("sprite_animation.xml"));

    CSpriteAnimationCtrl fading;
    fading._data.texture_smooth.reset();
    ASSERT_TRUE(fading.loadTextureFromFile(L"walk"));
    // Loading can set the smoothing again, as it does for a plain image, so it is emptied a second
    // time to save a control without that value.
    fading._data.texture_smooth.reset();
    ASSERT_TRUE(fading.StartImageTransition(L"b.png", L"a.png", 1000, false));
    // The time is written directly instead of running the clock, which puts the saved transition
    // at exactly 400 of its 1000 ms.
    fading._data.frame_passed_ms = 400.0f;
    EXPECT_EQ(krwtest::SavedElement(fading), krwtest::Golden("sprite_animation_transition.xml"));
}

TEST_F(SpriteSaveTest, PictureFrameAndTimingComeBack)
{
    CSpriteAnimationCtrl saved;
    ASSERT_TRUE(saved.loadTextureFromFile(L"walk"));
    // Frame 2 differs from the frame 0 that a fresh load shows, so the index can only match later
    // if it was saved and restored.
    ASSERT_TRUE(saved.UpdateAnimationToIdx(2));
    saved._data.frame_passed_ms = 12.5f;
    saved._data.frames_total_duration_ms_override = 900;
    saved._data.texture_render_size_override = CoreMath::Vector2<int>{50, 60};
    saved._data.invertedVer = true;
    saved._data.transition_type = 0;

    std::unique_ptr<CSpriteAnimationCtrl> loaded = RoundTrip(saved);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetAnimName(), L"walk");
    EXPECT_EQ(loaded->_data.frame_idx, 2);
    EXPECT_EQ(loaded->GetTexture(), saved.GetTexture());
    // Restoring has to show the saved frame before it puts the time back, or the 12.5 ms would be
    // lost. The number is exact in binary, so plain equality is enough.
    EXPECT_EQ(loaded->_data.frame_passed_ms, 12.5f) << "after the frame was shown again";
    EXPECT_EQ(loaded->_data.frames_total_duration_ms_override, 900);
    EXPECT_EQ(loaded->_data.texture_render_size_override, (CoreMath::Vector2<int>{50, 60}));
    EXPECT_TRUE(loaded->_data.invertedVer);
    EXPECT_EQ(loaded->_data.transition_type, 0);
    EXPECT_TRUE(loaded->_data.play_animation);
    EXPECT_EQ(loaded->_data.pause_animation_at_idx, -1);
}

TEST_F(SpriteSaveTest, MissingValuesTakeTheControlsDefaults)
{
    // The expected values default to the control's own defaults (a case that does not load
    // never reads them).
    struct Case
    {
        const char* element;
        bool loads;
        int32_t frameIdx = 0;
        bool play = true;
        int32_t pauseAt = -1;
        int32_t totalOverride = -1;
    };
    // The animation has frames 0 to 3, so the saved index 9 is dropped and frame 0 stays. An
    // element without a name loads as a control without a picture, at index -1. A missing image, a
    // missing ImageTransitionInfo child and a wrong element name each refuse the whole element.
    const Case cases[] = {
        {R"(<CSpriteAnimationCtrl anim_name="walk"><ImageTransitionInfo/></CSpriteAnimationCtrl>)", true, 0, true,
         -1, -1},
        {R"(<CSpriteAnimationCtrl anim_name="walk" frame_idx="3" play_animation="false" pause_animation_at_idx="0" )"
         R"(frames_total_duration_ms_override="0"><ImageTransitionInfo/></CSpriteAnimationCtrl>)",
         true, 3, false, 0, 0},
        {R"(<CSpriteAnimationCtrl><ImageTransitionInfo/></CSpriteAnimationCtrl>)", true, -1, true, -1, -1},
        {R"(<CSpriteAnimationCtrl anim_name="walk" frame_idx="9"><ImageTransitionInfo/></CSpriteAnimationCtrl>)",
         true, 0, true, -1, -1},
        {R"(<CSpriteAnimationCtrl anim_name="gone.png"><ImageTransitionInfo/></CSpriteAnimationCtrl>)", false},
        {R"(<CSpriteAnimationCtrl anim_name="a.png"/>)", false},
        {R"(<CSpriteAnimation><ImageTransitionInfo/></CSpriteAnimation>)", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.element);
        krwtest::XmlDoc doc(c.element);
        std::unique_ptr<CSpriteAnimationCtrl> loaded = CSpriteAnimationCtrl::CreateFromData(doc.Root());
        ASSERT_EQ(static_cast<bool>(loaded), c.loads);
        if (!loaded)
            continue;
        EXPECT_EQ(loaded->_data.frame_idx, c.frameIdx);
        EXPECT_EQ(loaded->_data.play_animation, c.play);
        EXPECT_EQ(loaded->_data.pause_animation_at_idx, c.pauseAt);
        EXPECT_EQ(loaded->_data.frames_total_duration_ms_override, c.totalOverride);
        EXPECT_EQ(loaded->_image_transition_info.src_script_idx, 0);
    }
    // The log gathers the lines of all cases. The text looked for is the checked expression
    // itself, so renaming a variable in that check means changing it here too.
    EXPECT_TRUE(log.Contains(L"ImageTransitionInfo_node"));
    EXPECT_TRUE(log.Contains(L"component->loadTextureFromFile(component_node.attribute(L\"anim_name\").as_string())"));
    EXPECT_FALSE(log.Contains(L"INFO:")) << "the checks carry their own text only";
}

TEST_F(SpriteSaveTest, ATransitionSavedMidwayResumesAndReleasesTheSavedScript)
{
    std::shared_ptr<Parser> main = pictures.StartParsers();
    // This is the state the script must return to when the transition ends. From it the parser is
    // made to wait for the command to finish.
    main->setParserState(ParserState::PARSE_CONT);
    ASSERT_TRUE(main->setParserState(ParserState::TRY_WAIT_CMDFIN));
    CSpriteAnimationCtrl saved;
    ASSERT_TRUE(saved.loadTextureFromFile(L"a.png"));
    // The last argument makes the command synchronous, which ties the transition to the waiting
    // script.
    ASSERT_TRUE(saved.StartImageTransition(L"b.png", L"", 1000, true));
    clock.Next(400);
    saved.Update();

    std::unique_ptr<CSpriteAnimationCtrl> loaded = RoundTrip(saved);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->_image_transition_info._is_image_transition);
    EXPECT_TRUE(loaded->_image_transition_info.sync_cmd);
    // The saved id is how the restored control finds the script it has to release.
    EXPECT_EQ(loaded->_image_transition_info.src_script_idx, main->unique_id);
    EXPECT_FLOAT_EQ(loaded->GetFrameProgress(), 0.4f);
    EXPECT_EQ(loaded->GetTexture(), saved.GetTexture());

    // With the 400 ms from before saving this makes 999 of 1000, so the script still waits. One
    // more millisecond completes the transition, changes the name to the new picture and lets the
    // script go on. The saved control is not updated any more, so the release comes from the
    // loaded one.
    clock.Next(599);
    loaded->Update();
    EXPECT_EQ(main->getParserState(), ParserState::WAIT_CMDFIN);
    clock.Next(1);
    loaded->Update();
    EXPECT_EQ(loaded->GetAnimName(), L"b.png");
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
}

} // namespace
