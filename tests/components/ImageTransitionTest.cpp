// Image transitions: the timed cross-fade from the shown picture to another one, the rule
// image, the script that waits for the end, and what a transition does to the control.

#include "buffers/TextureMgr.h"
#include "components/BehaviourFixture.h"
#include "components/ComponentFixture.h"
#include "components/SpriteAnimation.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace krw;

namespace {

// Fixture with three pictures of equal size, a rule image, a clock the tests move by hand and a
// log capture. Equal sizes matter because a transition between pictures of different size is
// refused.
class ImageTransitionTest : public ::testing::Test
{
protected:
    ImageTransitionTest()
    {
        // The returned pointers are kept so that tests can tell by identity which picture a
        // control shows.
        a = pictures.Place(L"a.png", {100, 100});
        b = pictures.Place(L"b.png", {100, 100});
        c = pictures.Place(L"c.png", {100, 100});
        pictures.Place(L"rule.png", {100, 100});
    }

    // A control showing a.png.
    std::unique_ptr<CSpriteAnimationCtrl> Showing(const std::wstring& name = L"a.png")
    {
        auto ctrl = std::make_unique<CSpriteAnimationCtrl>();
        EXPECT_TRUE(ctrl->loadTextureFromFile(name));
        return ctrl;
    }

    // Moves the clock first and then updates, so the control sees exactly these milliseconds as
    // passed.
    void Step(CSpriteAnimationCtrl& ctrl, double ms)
    {
        clock.Next(ms);
        ctrl.Update();
    }

    krwtest::PictureContext pictures;
    krwtest::UpdateClock clock;
    krwtest::LogCapture log;
    // Declared after the picture context, so these references are dropped before the context is
    // torn down.
    std::shared_ptr<Texture> a, b, c;
};

TEST_F(ImageTransitionTest, FadesOverItsDurationAndReleasesTheWaitingScriptInTheSameTick)
{
    std::shared_ptr<Parser> main = pictures.StartParsers();
    main->setParserState(ParserState::PARSE_CONT);
    // The script has to be in this state before a waiting transition starts; the start then turns
    // it into WAIT_CMDFIN.
    ASSERT_TRUE(main->setParserState(ParserState::TRY_WAIT_CMDFIN));

    auto ctrl = Showing();
    ASSERT_TRUE(ctrl->StartImageTransition(L"b.png", L"", 500, true));
    EXPECT_EQ(main->getParserState(), ParserState::WAIT_CMDFIN);
    // The control remembers the script by its unique id, which tells it whom to release at the
    // end.
    EXPECT_EQ(ctrl->_image_transition_info.src_script_idx, main->unique_id);
    EXPECT_EQ(ctrl->GetCurrentTextureInfo().texture, a);
    EXPECT_EQ(ctrl->GetNextTransitionTextureInfo().texture, b);
    EXPECT_FALSE(ctrl->GetTransitionTexture());

    Step(*ctrl, 250);
    // 250 of 500 ms gives a progress of 0.5, and the current texture is still the old one.
    EXPECT_FLOAT_EQ(ctrl->GetFrameProgress(), 0.5f);
    EXPECT_EQ(ctrl->GetTexture(), a);
    // At 499 of 500 ms nothing has ended yet: a is still current and the script still waits.
    Step(*ctrl, 249);
    EXPECT_EQ(ctrl->GetTexture(), a);
    EXPECT_EQ(main->getParserState(), ParserState::WAIT_CMDFIN);
    const std::wstring released = L"[CSpriteAnimationCtrl] image transition to 'b.png' done: the waiting script reads on";
    EXPECT_EQ(log.Count(released), 0u);
    // The total reaches exactly 500 ms, and this one update swaps the picture, clears the flag,
    // releases the script and writes the log line.
    Step(*ctrl, 1);
    EXPECT_EQ(log.Count(released), 1u);
    for (const krwtest::LogCapture::Line& line : log.Lines())
    {
        if (line.text.find(released) != std::wstring::npos)
        {
            EXPECT_EQ(line.type, LogType::Info);
        }
    }
    EXPECT_EQ(ctrl->GetTexture(), b);
    EXPECT_EQ(ctrl->GetAnimName(), L"b.png");
    EXPECT_TRUE(ctrl->_data.anim_vec.empty()) << "an ordinary image again";
    EXPECT_FALSE(ctrl->_image_transition_info._is_image_transition);
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
}

TEST_F(ImageTransitionTest, RepeatedAndChainedTransitions)
{
    auto ctrl = Showing();
    // Asking for the picture already shown counts as success but starts no transition.
    EXPECT_TRUE(ctrl->StartImageTransition(L"a.png", L"", 500, false)) << "already shown";
    EXPECT_FALSE(ctrl->_image_transition_info._is_image_transition);

    ASSERT_TRUE(ctrl->StartImageTransition(L"b.png", L"rule.png", 500, false));
    Step(*ctrl, 200);
    // The same destination again returns true and changes nothing: the time stays at 200 ms, and
    // the empty rule name does not clear the rule image.
    EXPECT_TRUE(ctrl->StartImageTransition(L"b.png", L"", 500, false));
    EXPECT_FLOAT_EQ(ctrl->_data.frame_passed_ms, 200.0f) << "the running transition is not restarted";
    EXPECT_TRUE(ctrl->GetTransitionTexture()) << "nor its rule image dropped";

    // Another destination: b is shown at once, then the fade runs from b to c.
    ASSERT_TRUE(ctrl->StartImageTransition(L"c.png", L"", 300, false));
    EXPECT_EQ(ctrl->GetTexture(), b);
    EXPECT_EQ(ctrl->GetAnimName(), L"b.png");
    EXPECT_EQ(ctrl->GetNextTransitionTextureInfo().texture, c);
    // The new fade counts from zero and takes over none of the 200 ms already passed.
    EXPECT_EQ(ctrl->_data.frame_passed_ms, 0.0f);
    Step(*ctrl, 300);
    EXPECT_EQ(ctrl->GetTexture(), c);
}

TEST_F(ImageTransitionTest, ZeroDurationChangesAtOnce)
{
    for (const wchar_t* rule : {L"", L"rule.png"})
    {
        SCOPED_TRACE(rule);
        auto ctrl = Showing();
        // Plants an old rule image, so the case with an empty rule name proves that a transition
        // clears it even with no duration.
        ctrl->GetTransitionTexture() = a;
        ASSERT_TRUE(ctrl->StartImageTransition(L"b.png", rule, 0, false));
        EXPECT_EQ(ctrl->GetTexture(), b);
        EXPECT_EQ(static_cast<bool>(ctrl->GetTransitionTexture()), *rule != L'\0');
        EXPECT_FALSE(ctrl->_image_transition_info._is_image_transition);
    }
    auto ctrl = Showing();
    // A negative duration is refused with a log line, unlike zero, and the picture stays a.
    EXPECT_FALSE(ctrl->StartImageTransition(L"b.png", L"", -1, false));
    EXPECT_TRUE(log.Contains(L"CSpriteAnimationCtrl::StartImageTransition. duration < 0"));
    EXPECT_EQ(ctrl->GetTexture(), a);
}

TEST_F(ImageTransitionTest, RefusedTransitionsKeepTheOldPicture)
{
    pictures.Place(L"wide.png", {200, 100});
    pictures.Define(L"seq", 1, {L"1", L"s{}.png", L"0", L"3", L"0", L"3", L"1", L"100"});
    struct Case
    {
        const char* what;
        const wchar_t* destination;
        const wchar_t* rule;
        std::wstring line;
        size_t frames;
    };
    // The last column is the number of frames left after the refusal. A refused destination leaves
    // the shown picture alone, while a missing rule image is found out after the destination has
    // joined it, so two remain.
    const Case cases[] = {
        {"other size", L"wide.png", L"",
         L"CSpriteAnimationCtrl::StartImageTransition. texture sizes not equal. current:(100,100), new:(200,100)\n(",
         1},
        {"missing", L"gone.png", L"", L"CSpriteAnimationCtrl::StartImageTransition. 'gone.png' doesn't exist.\n(", 1},
        {"sequence pattern", L"seq", L"", L"CSpriteAnimationCtrl::StartImageTransition. 'seq' doesn't exist.\n(", 1},
        {"missing rule image", L"b.png", L"norule.png",
         L"CSpriteAnimationCtrl::StartImageTransition. 'norule.png' doesn't exist.\n(", 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Without clearing, a line logged by an earlier case could satisfy the check for this one.
        log.Clear();
        auto ctrl = Showing();
        EXPECT_FALSE(ctrl->StartImageTransition(c.destination, c.rule, 500, false));
        EXPECT_TRUE(log.Contains(c.line));
        EXPECT_EQ(ctrl->_data.anim_vec.size(), c.frames);
        // Even with two frames left the old picture stays first, and so it remains the one shown.
        EXPECT_EQ(ctrl->_data.anim_vec[0].texture_cached, a);
        EXPECT_EQ(ctrl->GetTexture(), a);
        EXPECT_FALSE(ctrl->_image_transition_info._is_image_transition);
    }

    // Refused while another transition runs: that one has been finished at once, and the
    // flag keeps the value it had.
    auto running = Showing();
    ASSERT_TRUE(running->StartImageTransition(L"b.png", L"", 500, false));
    EXPECT_FALSE(running->StartImageTransition(L"wide.png", L"", 500, false));
    EXPECT_EQ(running->GetTexture(), b);
    EXPECT_EQ(running->_image_transition_info.dest_texture_name_in_images, L"wide.png");
    EXPECT_TRUE(running->_image_transition_info._is_image_transition);

    // A control that has loaded nothing has no picture to fade from, so the start fails on the
    // check for the current texture.
    CSpriteAnimationCtrl empty;
    EXPECT_FALSE(empty.StartImageTransition(L"b.png", L"", 500, false));
    EXPECT_TRUE(log.Contains(L"GetCurrentTextureInfo_Optional()"));
}

TEST_F(ImageTransitionTest, ADestinationGoneByTheEndIsTheUpdatesFailedCheck)
{
    auto ctrl = Showing();
    ASSERT_TRUE(ctrl->StartImageTransition(L"b.png", L"", 100, false));
    // The fixture's own reference goes first and then the manager's entry, found by the evaluated
    // path, so the load at the end of the fade has nothing to find.
    b.reset();
    CTextureMgr::GetInstance().EraseLocked(NFilepath::EvalKrwPath(L"Images/", L"b.png").filepath_from_krw_top());
    Step(*ctrl, 100);
    // The flag is cleared although the load failed, so later updates do not try to finish the same
    // transition again.
    EXPECT_FALSE(ctrl->_image_transition_info._is_image_transition);
    const std::wstring check = L"FAILED CHECK: loadTextureFromFile(_image_transition_info.dest_texture_name_in_images)";
    ASSERT_EQ(log.Count(check), 1u);
    for (const std::wstring& text : log.Texts())
        if (text.find(check) != std::wstring::npos)
        {
            EXPECT_NE(text.find(L"FUNCTION:UpdateAnimation"), std::wstring::npos) << text;
            EXPECT_EQ(text.find(L"INFO:"), std::wstring::npos) << text;
        }
}

TEST_F(ImageTransitionTest, DefinitionsFadeToTheirFirstPicture)
{
    pictures.Place(L"sheet.png", {400, 200});
    pictures.Define(L"list", 0, {L"1", L"x3", L"b.png", L"100", L"c.png", L"100"});
    pictures.Define(L"cells", 2, {L"1", L"sheet.png", L"100", L"100", L"1", L"1", L"horizontal", L"2", L"80"});
    struct Case
    {
        const wchar_t* destination;
        std::shared_ptr<Texture> texture;
        CoreMath::RectF rect;
    };
    // The cells rectangle is in fractions of the 400 by 200 sheet: 100 / 400 = 0.25 wide, 100 /
    // 200 = 0.5 high, and a left edge of 0.25 lies one cell in.
    const Case cases[] = {
        {L"list", b, {0, 0, 1, 1}},
        // The cell the animation shows first: rows count from the top of the sheet.
        {L"cells", nullptr, {0.25f, 0.0f, 0.25f, 0.5f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.destination);
        auto ctrl = Showing();
        // The sheet is larger than a.png but its cell is 100 by 100 too, and the transition is
        // accepted.
        ASSERT_TRUE(ctrl->StartImageTransition(c.destination, L"", 100, false));
        const TextureInfo next = ctrl->GetNextTransitionTextureInfo();
        // The null texture in the cells case means the sheet is not compared, just the rectangle.
        if (c.texture)
        {
            EXPECT_EQ(next.texture, c.texture);
        }
        EXPECT_EQ(next.texture_rect, c.rect);
        Step(*ctrl, 100);
        // The control takes the name of the definition, not that of the picture it faded to.
        EXPECT_EQ(ctrl->GetAnimName(), c.destination);
        EXPECT_EQ(ctrl->GetTextureRect(), c.rect) << "the animation starts on the same cell";
    }
}

TEST_F(ImageTransitionTest, SkippingEndsATransitionAtTheNextUpdate)
{
    auto ctrl = Showing();
    ASSERT_TRUE(ctrl->StartImageTransition(L"b.png", L"", 5000, false));
    // Set after the start, so the running transition must notice it: 1 ms of 5000 is enough to
    // reach b.
    CoreHelper::SysVars().sysTextReadMethod = TextReadMethod::skip;
    Step(*ctrl, 1);
    EXPECT_EQ(ctrl->GetTexture(), b);
}

TEST_F(ImageTransitionTest, ATransitionIgnoresThePauseSettings)
{
    auto ctrl = Showing();
    ctrl->_data.play_animation = false;
    ASSERT_TRUE(ctrl->StartImageTransition(L"b.png", L"", 100, false));
    // Starting a transition switches playing back on, so a control that was paused stays unpaused
    // afterwards.
    EXPECT_TRUE(ctrl->_data.play_animation);
    // Paused again in the middle, the fade still counts its time and ends after 100 ms.
    ctrl->_data.play_animation = false;
    Step(*ctrl, 100);
    EXPECT_EQ(ctrl->GetTexture(), b);
}

TEST_F(ImageTransitionTest, AnAbandonedTransitionLetsItsScriptReadOn)
{
    std::shared_ptr<Parser> main = pictures.StartParsers();
    struct Case
    {
        const char* what;
        // The two ways to drop a running transition: releasing the control, or starting another
        // that does not wait itself.
        std::function<void(CSpriteAnimationCtrl&)> abandon;
    };
    const Case cases[] = {
        {"object released", [](CSpriteAnimationCtrl& ctrl) { ctrl.Release(); }},
        {"replaced by another transition",
         [](CSpriteAnimationCtrl& ctrl) { EXPECT_TRUE(ctrl.StartImageTransition(L"c.png", L"", 100, false)); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The previous case leaves the shared script waiting, so it is set back to reading before
        // the next wait.
        main->setParserState(ParserState::PARSE_CONT);
        ASSERT_TRUE(main->setParserState(ParserState::TRY_WAIT_CMDFIN));
        auto ctrl = Showing();
        ASSERT_TRUE(ctrl->StartImageTransition(L"b.png", L"", 1000, true));
        ASSERT_EQ(main->getParserState(), ParserState::WAIT_CMDFIN);
        // The script is released within this call, with no update in between and long before the
        // 1000 ms are over.
        c.abandon(*ctrl);
        EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
        // A later wait of the same script is not taken for this transition's.
        main->setParserState(ParserState::WAIT_CMDFIN);
        // The control has already given up its claim on the script, so neither a release nor a
        // full step may end this new wait.
        ctrl->Release();
        Step(*ctrl, 1000);
        EXPECT_EQ(main->getParserState(), ParserState::WAIT_CMDFIN);
    }
}

TEST_F(ImageTransitionTest, DestroyingTheObjectMidwayReleasesTheScript)
{
    std::shared_ptr<Parser> main = pictures.StartParsers();
    main->setParserState(ParserState::PARSE_CONT);
    ASSERT_TRUE(main->setParserState(ParserState::TRY_WAIT_CMDFIN));
    auto obj = krwtest::MakeObj(L"bg");
    CSpriteAnimationCtrl& ctrl = krwtest::Add<CSpriteAnimationCtrl>(*obj);
    ASSERT_TRUE(ctrl.loadTextureFromFile(L"a.png"));
    ASSERT_TRUE(ctrl.StartImageTransition(L"b.png", L"", 1000, true));
    Step(ctrl, 400);
    // At 400 of 1000 ms no update will finish the fade any more, so destroying the object has to
    // release the script or it would wait for good.
    ASSERT_TRUE(obj->Destroy());
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
}

} // namespace
