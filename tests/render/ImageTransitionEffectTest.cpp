// The image transition effect: the cross-fade and the rule wipe drawn, the end that makes
// the destination the object's picture, the destination named by an animation resource,
// the size check, and a transition restored from a save.

#include "buffers/Texture.h"
#include "components/SpriteAnimation.h"
#include "gamestate/SysVars.h"
#include "render/EffectScene.h"
#include "render/effects/NShader_ImageTransition.h"
#include "script/Parser.h"
#include "support/FailedCheckRecorder.h"
#include "foundation/Helper.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>

using namespace krw;
using namespace effecttest;

namespace {

// The cross-fade of one pixel drawn over black: the destination over the fading source.
Rgba CrossFadeOverBlack(const Rgba& o, const Rgba& n, float t)
{
    const float oa = o[3] / 255.f;
    const float na = n[3] / 255.f;
    // Opaque red to opaque blue at t = 0.5: an and ao are both 0.5 and a is 0.75. The colour is a
    // third red and two thirds blue, and with a raised to 1 below the result is (85, 0, 170).
    const float an = na * t;
    const float ao = oa * (1.f - t);
    float a = an + ao * (1.f - an);
    float rgb[3];
    // Two fully transparent inputs give a = 0; the test keeps that from becoming a division by
    // zero.
    for (size_t i = 0; i < 3; ++i)
        rgb[i] = a > 0.f ? (n[i] / 255.f * an + o[i] / 255.f * ao * (1.f - an)) / a : 0.f;
    // Composing two half-faded layers loses coverage, 0.75 instead of 1 for opaque pictures. For
    // nearly equal alphas the destination's own is taken instead, which keeps the fade from
    // dipping in the middle.
    if (std::abs(oa - na) < 0.1f)
        a = na;
    // Over black only colour times alpha remains, and the scene's own alpha stays full.
    return {int(std::lround(rgb[0] * a * 255.f)), int(std::lround(rgb[1] * a * 255.f)),
            int(std::lround(rgb[2] * a * 255.f)), 255};
}

// A 4 x 4 object at (100, 100) showing a.png.
class ImageTransitionEffectTest : public EffectScene
{
protected:
    void SetUp() override
    {
        EffectScene::SetUp();
        // The name matters: the restored transition below finds its target as "hero".
        _obj = AddWithShaders(L"hero", Solid(L"a.png", 4, 4, {255, 0, 0, 255}), 100, 100);
        // Kept as a pointer so that tests can check that the object ends up with this very
        // texture, not just one of the same colour.
        _dest = Solid(L"b.png", 4, 4, {0, 0, 255, 255});
    }

    // Draws the transition at that moment and answers the object's pixel.
    Rgba DrawnAt(NShader_ImageTransition& effect, int32_t passed, int x = 101)
    {
        // The time is set directly instead of being run up by updates, so a test can pick any
        // moment. Both the default column 101 and row 101 lie inside the 4 x 4 object at (100,
        // 100).
        effect.passed_ms = passed;
        Frame();
        return At(x, 101);
    }

    // Adds to the current set of animations, so several calls in one test leave their entries side
    // by side.
    void DefineAnimation(const std::wstring& name, std::vector<std::wstring> tokens)
    {
        SysVars::AnimRes animation;
        animation.tokens = std::move(tokens);
        Vars().animations.pushCurVal()[name] = std::move(animation);
    }

    std::shared_ptr<NPictureObj> _obj;
    std::shared_ptr<Texture> _dest;
};

TEST_F(ImageTransitionEffectTest, TheCrossFadeFollowsItsFormula)
{
    struct Case
    {
        Rgba source, dest;
        int32_t passed;
    };
    // The first two cases have equal alphas and take the correction in the formula. The last two
    // differ by about 0.75 and 0.5, well above 0.1, and keep the composed alpha.
    const Case cases[] = {
        {{255, 0, 0, 255}, {0, 0, 255, 255}, 500},
        {{255, 0, 0, 255}, {0, 0, 255, 255}, 250},
        {{255, 0, 0, 255}, {0, 255, 0, 64}, 500},
        {{200, 100, 0, 128}, {0, 255, 0, 255}, 700},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        // The running number keeps object and picture names apart between cases, so that no case
        // picks up a picture of an earlier one.
        auto obj = AddWithShaders(L"o" + std::to_wstring(n), Solid(L"s" + std::to_wstring(n) + L".png", 4, 4, c.source),
                                  200, 100);
        Solid(L"d" + std::to_wstring(n) + L".png", 4, 4, c.dest);
        auto effect = NShader_ImageTransition::Create(obj.get(), L"d" + std::to_wstring(n) + L".png", L"", 1000, false);
        ASSERT_TRUE(effect);
        ASSERT_TRUE(Shaders(*obj).SetShader(effect, {}));
        const Rgba drawn = DrawnAt(*effect, c.passed, 201);
        // One step of difference per channel allows for rounding in the shader and the 8-bit
        // target.
        EXPECT_TRUE(spritetest::Near(drawn, CrossFadeOverBlack(c.source, c.dest, c.passed / 1000.f), 1))
            << drawn << " against " << CrossFadeOverBlack(c.source, c.dest, c.passed / 1000.f) << " case " << n;
        // The next case is drawn at the same place, so this object must be gone by then.
        obj->Destroy();
        ++n;
    }
}

TEST_F(ImageTransitionEffectTest, PicturesOfEqualTransparencyDoNotBlink)
{
    auto obj = AddWithShaders(L"half", Solid(L"halfa.png", 4, 4, {255, 255, 255, 128}), 200, 100);
    Solid(L"halfb.png", 4, 4, {255, 255, 255, 128});
    auto effect = NShader_ImageTransition::Create(obj.get(), L"halfb.png", L"", 1000, false);
    ASSERT_TRUE(effect && Shaders(*obj).SetShader(effect, {}));
    // White at alpha 128 over black reads 128. Without the correction for equal alphas the middle
    // of the fade would fall to about 112. The last moment, 999, is still one short of the end.
    for (int32_t passed : {0, 250, 500, 750, 999})
        EXPECT_NEAR(DrawnAt(*effect, passed, 201)[0], 128, 1) << passed;
}

TEST_F(ImageTransitionEffectTest, TheRuleWipeSwitchesWhereTheRuleIsAtMostTheTime)
{
    // Columns 0, 85, 170 and 255.
    Picture(L"rule.png", 4, 4, [](int x, int) { return Rgba(x * 85, x * 85, x * 85, 255); });
    auto effect = NShader_ImageTransition::Create(_obj.get(), L"b.png", L"rule.png", 1000, false);
    ASSERT_TRUE(effect);
    // Naming a rule picture selects another program than the plain cross-fade.
    EXPECT_EQ(effect->_name, L"vn_imageTransition_alpha");
    ASSERT_TRUE(Shaders(*_obj).SetShader(effect, {}));
    // Half of the duration gives a threshold of 0.5. The rule columns read 0, 0.33, 0.67 and 1, so
    // the first two have switched and the last two have not.
    effect->passed_ms = 500;
    Frame();
    const Rgba source(255, 0, 0, 255);
    const Rgba dest(0, 0, 255, 255);
    EXPECT_EQ(At(100, 101), dest);
    EXPECT_EQ(At(101, 101), dest);
    EXPECT_EQ(At(102, 101), source);
    EXPECT_EQ(At(103, 101), source);
}

TEST_F(ImageTransitionEffectTest, TheEndMakesTheDestinationThePictureAndReleasesTheScript)
{
    std::shared_ptr<Parser> main = ParserAboutToWait();
    // The last argument makes the script wait for the effect, which is why the parser is found in
    // WAIT_CMDFIN below.
    auto effect = NShader_ImageTransition::Create(_obj.get(), L"b.png", L"", 100, true);
    ASSERT_TRUE(effect && Shaders(*_obj).SetShader(effect, {}));
    ASSERT_EQ(main->getParserState(), ParserState::WAIT_CMDFIN);
    Shaders(*_obj).UpdateShaders(1);
    // 1 + 98 = 99 of 100 ms, so the effect is still attached; the next single millisecond reaches
    // the duration and ends it.
    Shaders(*_obj).UpdateShaders(98);
    EXPECT_EQ(Shaders(*_obj).GetShaders().size(), 1u);
    Shaders(*_obj).UpdateShaders(1);
    EXPECT_TRUE(Shaders(*_obj).GetShaders().empty());
    // Compares pointers: the object now shows the destination texture itself, and the effect is no
    // longer needed to draw it.
    EXPECT_EQ(_obj->Animation().GetCurrentTextureInfo().texture, _dest);
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
}

TEST_F(ImageTransitionEffectTest, SkippingEndsItOneMillisecondPastItsDuration)
{
    auto effect = NShader_ImageTransition::Create(_obj.get(), L"b.png", L"", 1000, false);
    ASSERT_TRUE(effect);
    // A step of 16 ms is far short of 1000, so only the skip mode can end the effect in this one
    // update. The effect need not be attached to the object, since Create already gave it the
    // target.
    Vars().sysTextReadMethod = TextReadMethod::skip;
    EXPECT_TRUE(effect->Update(16));
    // The reading mode is shared state, so it is set back as soon as the update has run.
    Vars().sysTextReadMethod = TextReadMethod::normal;
    EXPECT_EQ(effect->passed_ms, 1001);
    EXPECT_EQ(_obj->Animation().GetCurrentTextureInfo().texture, _dest);
}

TEST_F(ImageTransitionEffectTest, ADestinationNamedByAnAnimationUsesItsFirstImage)
{
    Solid(L"c.png", 4, 4, {0, 255, 0, 255});
    Solid(L"black.png", 4, 4, {0, 0, 0, 255});
    // The first two tokens are not pictures and have to be passed over. Blue comes before green,
    // so the colour drawn tells which image was taken.
    DefineAnimation(L"walk", {L"100", L"x3", L"b.png", L"c.png"});
    DefineAnimation(L"empty", {L"100", L"x3"});
    EXPECT_FALSE(NShader_ImageTransition::Create(_obj.get(), L"empty", L"", 1000, false)) << "no image token";
    // The black rule shows the destination from the start.
    auto effect = NShader_ImageTransition::Create(_obj.get(), L"walk", L"black.png", 1000, false);
    ASSERT_TRUE(effect && Shaders(*_obj).SetShader(effect, {}));
    // At 1 of 1000 ms a cross-fade would still be almost wholly red; full blue shows that the wipe
    // ran with the first image.
    EXPECT_EQ(DrawnAt(*effect, 1), Rgba(0, 0, 255, 255));
}

TEST_F(ImageTransitionEffectTest, ADestinationOfAnotherSizeIsRefused)
{
    // Widths agree and heights differ by a single pixel, so both dimensions have to match exactly.
    auto wide = AddWithShaders(L"wide", Solid(L"w.png", 100, 50, {255, 0, 0, 255}), 300, 100);
    Solid(L"tall.png", 100, 51, {0, 0, 255, 255});
    EXPECT_FALSE(NShader_ImageTransition::Create(wide.get(), L"tall.png", L"", 1000, false));
    EXPECT_EQ(_log.Count(L"source texture size: 100 x 50 != dest texture size: 100 x 51"), 1u);
    EXPECT_TRUE(_log.ErrorsLoggedIn(L"source texture size: 100 x 50 != dest texture size: 100 x 51", L"Init"));
}

TEST_F(ImageTransitionEffectTest, WithoutATargetOrItsPictureInitReports)
{
    // Has to exist before the calls below, since it collects the checks that fail while it is
    // alive.
    krwtest::FailedCheckRecorder checks;
    EXPECT_FALSE(NShader_ImageTransition::Create(nullptr, L"b.png", L"", 1000, false));
    // This object has no picture, so Init gets past the target check and stops at the next one.
    // The texts therefore come in the order of the two calls.
    auto blank = AddWithShaders(L"blank", nullptr, 300, 100);
    EXPECT_FALSE(NShader_ImageTransition::Create(blank.get(), L"b.png", L"", 1000, false));
    const std::vector<std::wstring> texts = checks.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(texts[0].starts_with(L"FAILED CHECK: m_target \n")) << NHelper::toUtf8(texts[0]);
    EXPECT_TRUE(texts[1].starts_with(L"FAILED CHECK: texture_info \n")) << NHelper::toUtf8(texts[1]);
    // Both reports name Init as the function and carry no extra information line.
    for (const std::wstring& text : texts)
    {
        EXPECT_NE(text.find(L"FUNCTION:Init\n"), std::wstring::npos) << NHelper::toUtf8(text);
        EXPECT_EQ(text.find(L"INFO:"), std::wstring::npos) << NHelper::toUtf8(text);
    }
}

TEST_F(ImageTransitionEffectTest, ARestoredTransitionWhoseDestinationIsGoneEndsAndReleasesItsScript)
{
    std::shared_ptr<Parser> main = ParserAboutToWait();
    struct Case
    {
        std::string dest;
        std::wstring line;
    };
    Solid(L"big.png", 8, 8, {0, 255, 0, 255});
    // The first destination was never created, the second exists in the wrong size. An empty line
    // means that no particular message is checked.
    const Case cases[] = {{"gone.png", L""}, {"big.png", L"source texture size: 4 x 4 != dest texture size: 8 x 8"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dest);
        // The previous round left the parser in PARSE_CONT, so it is brought back to waiting by
        // the same two steps; otherwise the second release would prove nothing.
        main->setParserState(ParserState::TRY_WAIT_CMDFIN);
        main->setParserState(ParserState::WAIT_CMDFIN);
        _log.Clear();
        // 200 of 500 ms have passed, so time alone would not end the transition. The script index
        // ties it to the waiting parser that it has to release.
        const std::string element = R"(<NShader_ImageTransition _name="vn_imageTransition" m_target_name="hero" )"
                                    R"(dest_texture_name_in_images=")" + c.dest +
                                    R"(" duration_ms="500" passed_ms="200" sync_cmd="true" src_script_idx=")" +
                                    std::to_string(main->unique_id) + R"("/>)";
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(element.c_str()));
        const std::shared_ptr<NShader> restored = NShader::CreateFromData(doc.first_child());
        // At this point only the data has been read. The destination is checked once SetShader
        // supplies the target, so a bad one does not fail here.
        ASSERT_TRUE(restored) << "the checks wait for the target";
        ASSERT_TRUE(Shaders(*_obj).SetShader(restored, {}));
        EXPECT_TRUE(Shaders(*_obj).GetShaders().empty()) << "ended at its first update";
        // The 4 x 4 size shows that the object kept its old picture and did not take the 8 x 8
        // one.
        EXPECT_EQ(_obj->Animation().GetCurrentTextureInfo().texture->GetSize(), (CoreMath::Vector2<int>{4, 4}));
        EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
        if (!c.line.empty())
        {
            EXPECT_EQ(_log.Count(c.line), 1u);
            EXPECT_TRUE(_log.ErrorsLoggedIn(c.line, L"Init"));
        }
    }
}

TEST_F(ImageTransitionEffectTest, TwoTransitionsToDifferentDestinationsDrawInOneFrame)
{
    Solid(L"c.png", 4, 4, {0, 255, 0, 255});
    Solid(L"black.png", 4, 4, {0, 0, 0, 255});
    auto other = AddWithShaders(L"other", Solid(L"a2.png", 4, 4, {255, 0, 0, 255}), 200, 100);
    // With a black rule each object shows its destination at once, so no time has to be set. If
    // the two effects shared a destination binding, both pixels would come out in one colour.
    auto toBlue = NShader_ImageTransition::Create(_obj.get(), L"b.png", L"black.png", 1000, false);
    auto toGreen = NShader_ImageTransition::Create(other.get(), L"c.png", L"black.png", 1000, false);
    ASSERT_TRUE(toBlue && toGreen);
    ASSERT_TRUE(Shaders(*_obj).SetShader(toBlue, {}));
    ASSERT_TRUE(Shaders(*other).SetShader(toGreen, {}));
    Frame();
    EXPECT_EQ(At(101, 101), Rgba(0, 0, 255, 255));
    EXPECT_EQ(At(201, 101), Rgba(0, 255, 0, 255));
}

} // namespace
