// The fade effect: the threshold band over time, the rule image, the end of an object's
// fade (a fade-out destroys it), skipping, the script wait, a save in the middle, and the
// screen's post shaders that carry screen fades.

#include "components/ColourComponent.h"
#include "core/CoreHelper.h"
#include "gamestate/SysVars.h"
#include "render/EffectScene.h"
#include "render/RenderMgr.h"
#include "render/effects/NShader_FadeAlphaTex.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace krw;
using namespace effecttest;

namespace {

// One white 8 x 8 object at (100, 100) and a rule image of the same size, so that rule column x
// appears at screen column 100 + x.
class FadeEffectTest : public EffectScene
{
protected:
    void SetUp() override
    {
        EffectScene::SetUp();
        _obj = AddWithShaders(L"hero", Solid(L"white.png", 8, 8, {255, 255, 255, 255}), 100, 100);
        // Column x of the ramp is grey x * 32: 0, 32, ..., 224.
        Picture(L"ramp.png", 8, 8, [](int x, int) { return Rgba(x * 32, x * 32, x * 32, 255); });
    }

    // Held by the fixture, so its state can still be read after a fade-out has destroyed the
    // object.
    std::shared_ptr<NPictureObj> _obj;
};

TEST_F(FadeEffectTest, TheThresholdBandOverTime)
{
    struct Case
    {
        float passed, duration, vague;
        // The expected lower and upper end of the band of rule values that are partly visible.
        float g_min, g_max;
    };
    // With t as passed / duration, at most 1, the band starts at t * (1 + vague) - vague and is
    // vague wide. For 500 of 1000 and 0.5 that is 0.5 * 1.5 - 0.5 = 0.25, up to 0.75. Time past
    // the end counts as t = 1, and so does a duration of 0, which avoids a division by zero.
    const Case cases[] = {
        {0, 1000, 0.5f, -0.5f, 0.f},   {500, 1000, 0.5f, 0.25f, 0.75f}, {1000, 1000, 0.5f, 1.f, 1.5f},
        {2000, 1000, 0.f, 1.f, 1.f},   {250, 1000, 0.f, 0.25f, 0.25f},  {0, 0, 0.2f, 1.f, 1.2f},
    };
    for (const Case& c : cases)
    {
        const NShader_FadeAlphaTex::Band band = NShader_FadeAlphaTex::ComputeBand(c.passed, c.duration, c.vague);
        EXPECT_FLOAT_EQ(band.g_min, c.g_min) << c.passed << " of " << c.duration;
        EXPECT_FLOAT_EQ(band.g_max, c.g_max) << c.passed << " of " << c.duration;
    }
}

TEST_F(FadeEffectTest, AHardEdgeShowsTheColumnsWhoseRuleIsBelowTheTime)
{
    // Without softness the band has no width, so a column is either fully visible or not at all.
    auto fade = NShader_FadeAlphaTex::CreateFadein(_obj.get(), L"ramp.png", 0.f, 1000, false);
    ASSERT_TRUE(fade);
    ASSERT_TRUE(Shaders(*_obj).SetShader(fade, {}));
    struct Case
    {
        float passed;
        // Columns whose rule value is below t. At 250 ms these are 0 and 0.125, as 0.251 is
        // already above 0.25; at 500 ms 0.502 just misses, which leaves four. At 0 ms not even
        // value 0 is below, and at 1000 ms the highest, 224 / 255 = 0.878, is.
        int visibleColumns;
    };
    // Rule values x * 32 / 255: 0, 0.125, 0.251, 0.376, 0.502, ...
    for (const Case c : {Case{0.f, 0}, Case{250.f, 2}, Case{500.f, 4}, Case{1000.f, 8}})
    {
        fade->passed_ms = c.passed;
        Frame();
        // Row 104 runs through the object. A hidden column shows the black behind it.
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(At(100 + x, 104), x < c.visibleColumns ? Rgba(255, 255, 255, 255) : Rgba(0, 0, 0, 255))
                << "column " << x << " at " << c.passed << " ms";
    }
}

TEST_F(FadeEffectTest, AZeroDurationFadeOutEndsAtOnceAndLeavesNoObject)
{
    auto fade = NShader_FadeAlphaTex::CreateFadeout(_obj.get(), L"", 0.f, 0, false);
    ASSERT_TRUE(fade);
    bool called = false;
    // Attaching the fade already runs it, so with a duration of 0 the end and the callback happen
    // inside this call. It still returns true, because the effect was accepted.
    ASSERT_TRUE(Shaders(*_obj).SetShader(fade, [&called] { called = true; }));
    EXPECT_TRUE(called);
    // The fade-out ends its object, leaves the alpha at 0 and is removed from the control.
    EXPECT_FALSE(_obj->IsAlive());
    EXPECT_EQ(_obj->GetState().FindComponent<CColour>()->GetColour().a, 0.f);
    EXPECT_TRUE(Shaders(*_obj).GetShaders().empty());
}

TEST_F(FadeEffectTest, TheFirstStepIsAtMostOneMillisecond)
{
    auto fade = NShader_FadeAlphaTex::CreateFadein(_obj.get(), L"", 0.f, 1000, false);
    ASSERT_TRUE(fade);
    // Only 1 of the 500 ms counts at the first update, so a long frame before it does not swallow
    // the start. The second update counts in full, which gives 501.
    EXPECT_FALSE(fade->Update(500.f));
    EXPECT_FLOAT_EQ(fade->passed_ms, 1.f);
    EXPECT_FALSE(fade->Update(500.f));
    EXPECT_FLOAT_EQ(fade->passed_ms, 501.f);
}

TEST_F(FadeEffectTest, SkippingEndsObjectFadesButNotScreenFades)
{
    auto objectFade = NShader_FadeAlphaTex::CreateFadein(_obj.get(), L"", 0.f, 1000, false);
    auto screenFade = NShader_FadeAlphaTex::CreateFadein(nullptr, L"", 0.f, 1000, false);
    ASSERT_TRUE(objectFade && screenFade);
    // In skip mode the object's fade ends after one short update, far from its 1000 ms, while the
    // fade without a target runs on.
    Vars().sysTextReadMethod = TextReadMethod::skip;
    EXPECT_TRUE(objectFade->Update(16.f));
    EXPECT_FALSE(screenFade->Update(16.f));
    // The read method is a shared setting, so it is put back after use.
    Vars().sysTextReadMethod = TextReadMethod::normal;
}

TEST_F(FadeEffectTest, AMissingRuleImageIsNoFadeAndLeavesNoWaitBehind)
{
    std::shared_ptr<Parser> main = ParserAboutToWait();
    ASSERT_TRUE(main);
    // The creation fails on the image before the parser is made to wait. Otherwise the script
    // would wait for a fade that does not exist.
    EXPECT_FALSE(NShader_FadeAlphaTex::CreateFadein(_obj.get(), L"nothing.png", 0.f, 1000, true));
    EXPECT_EQ(_log.Count(L"NShader_FadeAlphaTex CreateFadein failed"), 1u);
    EXPECT_EQ(main->getParserState(), ParserState::TRY_WAIT_CMDFIN) << "the line handler clears it";

    main->setParserState(ParserState::PARSE_CONT);
    // The empty rule name is valid, as other tests show, so the parser's state is the only reason
    // for this refusal.
    EXPECT_FALSE(NShader_FadeAlphaTex::CreateFadeout(_obj.get(), L"", 0.f, 1000, true))
        << "a wait needs a parser about to wait";
    EXPECT_EQ(_log.Count(L"NShader_FadeAlphaTex CreateFadeout failed"), 1u);
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
}

TEST_F(FadeEffectTest, ASaveInTheMiddleContinuesAndReleasesTheSavedParser)
{
    std::shared_ptr<Parser> main = ParserAboutToWait();
    ASSERT_TRUE(main);
    // Creating a fade that waits moves the parser from TRY_WAIT_CMDFIN to WAIT_CMDFIN.
    auto fade = NShader_FadeAlphaTex::CreateFadein(_obj.get(), L"ramp.png", 0.f, 1000, true);
    ASSERT_TRUE(fade);
    ASSERT_EQ(main->getParserState(), ParserState::WAIT_CMDFIN);
    // The first step counts 1 ms at most, so 1 and 399 are passed separately to reach exactly 400.
    fade->Update(1.f);
    fade->Update(399.f);
    ASSERT_FLOAT_EQ(fade->passed_ms, 400.f);
    pugi::xml_document doc;
    fade->Save(doc);
    // Dropping the fade does not end the script's wait; the parser has to stay in WAIT_CMDFIN for
    // the restored fade to release.
    fade.reset();

    // A script called and ended above the waiting one: the stack places change, the
    // unique id does not.
    CParserMgr& parsers = CParserMgr::GetInstance();
    ASSERT_TRUE(parsers.PushParser(Parser::CreateWithContent(L"called", L"hello\n", 0)));
    ASSERT_TRUE(parsers.PopParser());

    const std::shared_ptr<NShader> restored = NShader::CreateFromData(doc.first_child());
    ASSERT_TRUE(restored);
    auto* loaded = static_cast<NShader_FadeAlphaTex*>(restored.get());
    EXPECT_FLOAT_EQ(loaded->passed_ms, 400.f);
    // The limit on the first step is for a fade at its start. This one continues at 400, so the
    // full 100 ms count.
    EXPECT_FALSE(restored->Update(100.f));
    EXPECT_FLOAT_EQ(loaded->passed_ms, 500.f) << "continues from where it was";
    EXPECT_EQ(restored->GetTarget(), _obj.get()) << "found by name";
    EXPECT_EQ(main->getParserState(), ParserState::WAIT_CMDFIN);
    // 500 + 500 reaches the duration, and the end of the restored fade sets the waiting parser
    // free.
    EXPECT_TRUE(restored->Update(500.f));
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
    EXPECT_EQ(_log.Count(L"[NShader::OnFinish] releasing unfinished parser state sync"), 1u);
}

// A restored fade whose numbers could never reach its end (t stuck at or below 0, or not a
// number) ends at its first update and lets the script that waits for it read on.
TEST_F(FadeEffectTest, ARestoredFadeThatCouldNeverEndEndsAtOnceAndReleasesItsScript)
{
    const struct
    {
        // The attribute of the saved element that gets replaced, with the value below.
        const char* attribute;
        const char* value;
    } cases[] = {{"duration_ms", "-5"}, {"duration_ms", "nan"}, {"duration_ms", "inf"}, {"vague", "nan"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.attribute) + "=" + c.value);
        std::shared_ptr<Parser> main = ParserAboutToWait();
        ASSERT_TRUE(main);
        auto fade = NShader_FadeAlphaTex::CreateFadein(_obj.get(), L"ramp.png", 0.5f, 1000, true);
        ASSERT_TRUE(fade);
        pugi::xml_document doc;
        fade->Save(doc);
        fade.reset();
        // The fade is created with usable numbers and the bad one is put into its saved element,
        // so that only the restored effect has it.
        doc.first_child().attribute(c.attribute).set_value(c.value);

        const std::shared_ptr<NShader> restored = NShader::CreateFromData(doc.first_child());
        ASSERT_TRUE(restored) << "loaded as the save writes it";
        // The wait outlived the fade that began it, so the release below can only come from the
        // restored one.
        ASSERT_EQ(main->getParserState(), ParserState::WAIT_CMDFIN);
        // One update of 16 ms has to end it, although a valid fade of 1000 ms would hardly have
        // begun.
        EXPECT_TRUE(restored->Update(16.f));
        EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
        main->setParserState(ParserState::PARSE_CONT);
    }
}

TEST_F(FadeEffectTest, TwoFadesThroughDifferentRuleImagesDrawInOneFrame)
{
    // At half time the rule value 0 is below 0.5 and its object is shown; the value 1 is not, and
    // its object stays hidden.
    Solid(L"black.png", 8, 8, {0, 0, 0, 255});
    Solid(L"whiterule.png", 8, 8, {255, 255, 255, 255});
    auto other = AddWithShaders(L"other", Solid(L"white2.png", 8, 8, {255, 255, 255, 255}), 200, 100);
    auto shows = NShader_FadeAlphaTex::CreateFadein(_obj.get(), L"black.png", 0.f, 1000, false);
    auto hides = NShader_FadeAlphaTex::CreateFadein(other.get(), L"whiterule.png", 0.f, 1000, false);
    ASSERT_TRUE(shows && hides);
    // Both effects draw with one program, so the rule image and the band have to be set again for
    // each draw. Left over from the first, they would make both objects look the same.
    EXPECT_EQ(shows->GetImpl(), hides->GetImpl()) << "one program per name";
    ASSERT_TRUE(Shaders(*_obj).SetShader(shows, {}));
    ASSERT_TRUE(Shaders(*other).SetShader(hides, {}));
    shows->passed_ms = hides->passed_ms = 500.f;
    Frame();
    EXPECT_EQ(At(104, 104), Rgba(255, 255, 255, 255));
    EXPECT_EQ(At(204, 104), Rgba(0, 0, 0, 255));
}

// ---- Post shaders ------------------------------------------------------------------------

TEST_F(FadeEffectTest, ANullPostShaderIsRefused)
{
    auto fade = NShader_FadeAlphaTex::CreateFadein(nullptr, L"", 0.f, 1000, false);
    // A valid fade is added first, to show that the refused null leaves the running one in place.
    ASSERT_TRUE(Render().AddPostShader(fade));
    EXPECT_FALSE(Render().AddPostShader(nullptr));
    EXPECT_EQ(_log.Count(L"AddPostShader: shader is null"), 1u);
    ASSERT_TRUE(Render().HasActivePostShaders());
    EXPECT_EQ(Render().GetPostShaderCtrl()->GetShaders().front(), fade);
}

TEST_F(FadeEffectTest, ASecondScreenFadeReplacesTheFirstAndReleasesItsScript)
{
    std::shared_ptr<Parser> main = ParserAboutToWait();
    auto first = NShader_FadeAlphaTex::CreateFadeout(nullptr, L"", 0.f, 1000, true);
    ASSERT_TRUE(first);
    ASSERT_TRUE(Render().AddPostShader(first));
    ASSERT_EQ(main->getParserState(), ParserState::WAIT_CMDFIN);
    auto second = NShader_FadeAlphaTex::CreateFadein(nullptr, L"", 0.f, 1000, false);
    // Adding a post shader ends the one before it, and that releases the script waiting for it.
    // Without the release the script would wait for a fade that is no longer drawn.
    ASSERT_TRUE(Render().AddPostShader(second));
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
    ASSERT_EQ(Render().GetPostShaderCtrl()->GetShaders().size(), 1u);
    EXPECT_EQ(Render().GetPostShaderCtrl()->GetShaders().front(), second);
}

TEST_F(FadeEffectTest, FinishedPostShadersAreDroppedWithTheirCallback)
{
    auto fade = NShader_FadeAlphaTex::CreateFadein(nullptr, L"", 0.f, 30, false);
    int calls = 0;
    ASSERT_TRUE(Render().AddPostShader(fade, [&calls] { ++calls; }));
    // The return value tells whether a post shader is still running, so it is true here and false
    // once the last one has ended.
    EXPECT_TRUE(Render().UpdatePostShaders());
    EXPECT_EQ(calls, 0);
    // Set to the full duration, so the next update ends the fade and calls back exactly once.
    fade->passed_ms = 30.f;
    EXPECT_FALSE(Render().UpdatePostShaders());
    EXPECT_FALSE(Render().HasActivePostShaders());
    EXPECT_EQ(calls, 1);
}

TEST_F(FadeEffectTest, ANewResolutionDropsAWaitingScreenFadeAndTheScriptReadsOn)
{
    std::shared_ptr<Parser> main = ParserAboutToWait();
    auto fade = NShader_FadeAlphaTex::CreateFadeout(nullptr, L"", 0.f, 1000, true);
    ASSERT_TRUE(fade && Render().AddPostShader(fade));
    ASSERT_EQ(main->getParserState(), ParserState::WAIT_CMDFIN);
    // A new size drops the post shaders. The waiting script must be released with them, as no
    // later update could end the fade.
    ASSERT_TRUE(Render().Init(640, 360));
    EXPECT_FALSE(Render().HasActivePostShaders());
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
    // Back to the size that the fixture's coordinates are based on.
    ASSERT_TRUE(Render().Init(kWidth, kHeight));
}

TEST_F(FadeEffectTest, ClearingThePostShadersReleasesAWaitExceptWhileASaveIsApplied)
{
    std::shared_ptr<Parser> main = ParserAboutToWait();
    auto fade = NShader_FadeAlphaTex::CreateFadeout(nullptr, L"", 0.f, 1000, true);
    ASSERT_TRUE(fade && Render().AddPostShader(fade));
    // While a save is being applied, clearing drops the effects but leaves the parser alone. The
    // state is set around this one call and put back at once.
    CoreHelper::CoreVars().engineState = EngineState::loadApply;
    Render().ClearPostShaders();
    CoreHelper::CoreVars().engineState = EngineState::normal;
    EXPECT_EQ(main->getParserState(), ParserState::WAIT_CMDFIN) << "a load replaces the parsers itself";

    // The first half left the parser in WAIT_CMDFIN. A new waiting fade is only created from
    // TRY_WAIT_CMDFIN, so the parser is taken back there.
    main->setParserState(ParserState::PARSE_CONT);
    main->setParserState(ParserState::TRY_WAIT_CMDFIN);
    auto next = NShader_FadeAlphaTex::CreateFadeout(nullptr, L"", 0.f, 1000, true);
    ASSERT_TRUE(next && Render().AddPostShader(next));
    // The same call in the normal engine state also ends the wait.
    Render().ClearPostShaders();
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
}

} // namespace
