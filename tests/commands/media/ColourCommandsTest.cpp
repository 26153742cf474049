// alpha, rgb, hsl, fadein, fadeout, screenIn and screenOut: the colours and volumes they
// end on, what a fade-out destroys, the backlog forms and the screen fades' waits.

#include "commands/media/TweenCommandsFixture.h"

#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "components/ColourComponent.h"
#include "components/NonDestroyable.h"
#include "components/Playable.h"
#include "components/Volume.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"

using namespace mediatest;
using krw::CMD_INVALID_TOKENS;
using krw::CMD_OK;
using CoreMath::Colour;

namespace {

// Gives objects a colour or a volume and reads both back. In these tests the first frame after a
// line shows the tween's start, so n frames of 100 ms stand for n - 1 steps: six frames are half
// of a 1000 ms tween.
class ColourCommandsTest : public TweenCommandsTest
{
protected:
    // An object with a colour (opaque white unless given).
    static std::shared_ptr<TestObj> Coloured(const std::wstring& name, Colour colour = {255, 255, 255, 255},
                                             krw::NType type = krw::NType::cg)
    {
        auto obj = Obj(name, type);
        krwtest::Add<krw::CColour>(*obj).SetColour(colour);
        return obj;
    }
    static Colour ColourOf(krw::NObj& obj) { return krwtest::Get<krw::CColour>(obj).GetColour(); }
    static float VolumeOf(krw::NObj& obj) { return krwtest::Get<krw::CVolume>(obj).val; }
};

// Compares each channel with a small tolerance, since tweened colours are floats that may not land
// exactly on whole numbers.
void ExpectColour(const Colour& actual, const Colour& expected)
{
    EXPECT_NEAR(actual.r, expected.r, 1e-3);
    EXPECT_NEAR(actual.g, expected.g, 1e-3);
    EXPECT_NEAR(actual.b, expected.b, 1e-3);
    EXPECT_NEAR(actual.a, expected.a, 1e-3);
}

TEST_F(ColourCommandsTest, ColourLinesEndOnTheirColour)
{
    Start();
    struct Case
    {
        const char* what;
        // Run one after another with no frame between, so an rgb2 offset builds on the colour that
        // the line before set at once.
        Texts lines;
        Colour colour;
    };
    // alpha2 adds to the alpha: 255 - 28 = 227. In #10203040 the pairs are 16, 32, 48 and 64, and
    // the 64 is dropped, so the alpha stays 255. The offsets 50 -20 0 on 100 100 100 give 150 80
    // 100. The hsl row starts from blue, so that ending on red shows a real change.
    const Case cases[] = {
        {"alpha", {L"alpha a 128 1000"}, {255, 255, 255, 128}},
        {"alpha2 lowers it at once", {L"alpha2 a -28"}, {255, 255, 255, 227}},
        {"alpha takes the integer part", {L"alpha a 100.7"}, {255, 255, 255, 100}},
        {"rgb in hex", {L"rgb a #FF8000 1000"}, {255, 128, 0, 255}},
        {"rgb in numbers", {L"rgb a 255 128 0 1000"}, {255, 128, 0, 255}},
        {"the alpha of a long hex colour is not used", {L"rgb a #10203040"}, {16, 32, 48, 255}},
        {"rgb2 offsets", {L"rgb a 100 100 100", L"rgb2 a 50 -20 0"}, {150, 80, 100, 255}},
        {"hsl to pure red", {L"rgb a 0 0 255", L"hsl a 0 100 50"}, {255, 0, 0, 255}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Every row makes its own object named a, so the one before must be gone.
        ClearObjects();
        auto a = Coloured(L"a");
        for (const std::wstring& line : c.lines)
        {
            EXPECT_EQ(Line(line), CMD_OK);
        }
        // Eleven frames make ten steps of 100 ms, just enough for the rows that last 1000 ms.
        Frames(11, 100);
        ExpectColour(ColourOf(*a), c.colour);
        EXPECT_FALSE(Tweens(*a).HasTweens());
    }
}

TEST_F(ColourCommandsTest, AnAlphaTweenRunsItsTime)
{
    Start();
    auto a = Coloured(L"a", {255, 255, 255, 0});
    ASSERT_EQ(Line(L"alpha a 200 1000 a1"), CMD_OK);
    const krw::TweenInfo* tween = TweenOf(*a, krw::TweenType::colour);
    ASSERT_NE(tween, nullptr);
    // Red, green and blue carry the no-value mark, so the tween leaves them alone; only the fourth
    // value, the alpha, has a goal.
    EXPECT_EQ(tween->destVals, (std::vector<float>{krw::kTweenNoValue, krw::kTweenNoValue, krw::kTweenNoValue, 200}));
    Frames(6, 100);
    // Five steps of 100 ms are half the time, and half the way from 0 to 200 is 100.
    EXPECT_NEAR(ColourOf(*a).a, 100, 0.5);
}

TEST_F(ColourCommandsTest, BadColourLinesChangeNothing)
{
    Start();
    auto a = Coloured(L"a");
    // Two numbers where three belong, a hex colour with a G in it, a word for the alpha, and a
    // word as the last hsl number.
    for (const std::wstring line : {L"rgb a 255 128", L"rgb a #FF80G", L"alpha a half", L"hsl a 1 2 x"})
    {
        SCOPED_TRACE(NHelper::toUtf8(line));
        EXPECT_EQ(Line(line), CMD_INVALID_TOKENS);
        // None of the lines may leave a tween behind, not even one for the values that did read.
        EXPECT_FALSE(Tweens(*a).HasTweens());
    }
}

TEST_F(ColourCommandsTest, AlphaAllLeavesSoundsMusicAndTheCameraAlone)
{
    Start();
    auto picture = Coloured(L"picture");
    // Each of these has a colour of its own, so an unchanged alpha shows that "all" passes over
    // the type, not that there was nothing to change.
    const std::shared_ptr<TestObj> unseen[] = {
        Coloured(L"se", {255, 255, 255, 255}, krw::NType::sound_effect),
        Coloured(L"voice", {255, 255, 255, 255}, krw::NType::sound_voice),
        Coloured(L"music", {255, 255, 255, 255}, krw::NType::sysBackgroundMusic),
        Coloured(L"cam", {255, 255, 255, 255}, krw::NType::sysCamera),
    };
    ASSERT_EQ(Line(L"alpha " + krw::GetTypeString(krw::NType::all) + L" 0"), CMD_OK);
    // Exact and without a frame, since a line with no duration sets the alpha at once.
    EXPECT_EQ(ColourOf(*picture).a, 0);
    for (const auto& obj : unseen)
    {
        EXPECT_EQ(ColourOf(*obj).a, 255) << NHelper::toUtf8(obj->GetName());
    }
}

TEST_F(ColourCommandsTest, FadeOutEndsWhatItFades)
{
    Start();
    struct Case
    {
        const char* what;
        bool colour;
        bool volume;
        // Marks an object the fade must not destroy; here it has neither colour nor volume, so it
        // would otherwise die within the command.
        bool nonDestroyable;
        // Objects with something to fade live on until the fade ends; the others meet their end in
        // the command.
        bool aliveAfterCommand;
    };
    const Case cases[] = {
        {"a coloured object fades, then dies", true, false, false, true},
        {"a silent object goes quiet, then dies", false, true, false, true},
        {"an object with neither dies at once", false, false, false, false},
        {"an object that may not be destroyed stays", false, false, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearObjects();
        auto a = Obj(L"a");
        if (c.colour)
            krwtest::Add<krw::CColour>(*a).SetColour({255, 255, 255, 255});
        if (c.volume)
            krwtest::Add<krw::CVolume>(*a).val = 100;
        if (c.nonDestroyable)
            krwtest::Add<krw::CNonDestroyable>(*a);
        ASSERT_EQ(Line(L"fadeout a 500"), CMD_OK);
        EXPECT_EQ(a->IsAlive(), c.aliveAfterCommand);
        // Four frames make 300 of the 500 ms, so 40 percent is left: an alpha of 102 and a volume
        // of 40.
        Frames(4, 100);
        if (c.colour)
        {
            EXPECT_NEAR(ColourOf(*a).a, 255 * 0.4, 1);
        }
        if (c.volume)
        {
            EXPECT_NEAR(VolumeOf(*a), 40, 1);
        }
        // Seven frames make 600 ms, past the end of the fade, so whatever may be destroyed is gone
        // by now.
        Frames(3, 100);
        EXPECT_EQ(a->IsAlive(), c.nonDestroyable);
    }
}

TEST_F(ColourCommandsTest, FadingOutPausedMediaSilencesItAtOnce)
{
    Start();
    auto media = Obj(L"media");
    krwtest::Add<krw::CVolume>(*media).val = 80;
    krwtest::State(*media).EmplaceComponent(std::make_unique<krw::CPlayable>(krw::PlayState::paused));
    ASSERT_EQ(Line(L"fadeout media 1000"), CMD_OK);
    // Checked without running a frame: the 1000 ms do not apply to paused media.
    EXPECT_EQ(VolumeOf(*media), 0);
}

TEST_F(ColourCommandsTest, FadeInBringsColourAndVolumeUp)
{
    Start();
    auto a = Coloured(L"a", {255, 255, 255, 0});
    krwtest::Add<krw::CVolume>(*a).val = 0;
    ASSERT_EQ(Line(L"fadein a 1000 a1"), CMD_OK);
    Frames(6, 100);
    // Half the time gives half of 255, and below half of the full volume of 100.
    EXPECT_NEAR(ColourOf(*a).a, 127.5, 0.5);
    EXPECT_NEAR(VolumeOf(*a), 50, 0.5);
    Frames(6, 100);
    // Compared exactly, because a finished tween must set its goal and not stop just short of it.
    EXPECT_EQ(ColourOf(*a).a, 255);
    EXPECT_EQ(VolumeOf(*a), 100);
    EXPECT_TRUE(a->IsAlive());
}

// Everything already fading: a waiting "fadeout all" ends the rest now and runs again
// until they are buried.
TEST_F(ColourCommandsTest, AWaitingFadeOutAllOverFadingObjectsRunsUntilTheyAreGone)
{
    Start();
    auto a = Coloured(L"a");
    auto b = Coloured(L"b");
    ASSERT_EQ(Line(L"fadeout a, b 5000"), CMD_OK);
    // The leading dot makes it a line the script waits for.
    const std::wstring line = L".fadeout " + krw::GetTypeString(krw::NType::all) + L" 500";
    // The answer asks for another run, because the objects are dead but still listed until a frame
    // buries them.
    EXPECT_EQ(Line(line), krw::CMD_RETRY);
    EXPECT_FALSE(a->IsAlive());
    EXPECT_FALSE(b->IsAlive());
    Frame(16);
    // Nothing is left to fade, so the repeated line is done.
    EXPECT_EQ(Line(line), CMD_OK);
    EXPECT_EQ(Line(L"fadeout " + krw::GetTypeString(krw::NType::all) + L" 500"), CMD_OK);
}

TEST_F(ColourCommandsTest, TheBacklogFormsShowAndHideTheBacklog)
{
    Start();
    const std::wstring backlog = krw::GetTypeString(krw::NType::sysBacklog);
    auto a = Coloured(L"a");
    // The backlog opens itself: one without its window refuses to, and stays closed.
    ASSERT_EQ(Line(L"fadein " + backlog), CMD_OK);
    EXPECT_FALSE(run.Sys().backlog_showing.getCurVal());
    EXPECT_TRUE(run.log.Contains(L"display backlog"));
    EXPECT_TRUE(run.log.Contains(L"attempting to scroll backlog when not initialised"));
    // Set by hand, because the backlog refuses to open here and the fade-out needs a showing one
    // to hide.
    run.Sys().backlog_showing.pushCurVal() = true;
    ASSERT_EQ(Line(L"fadeout " + backlog + L" 500"), CMD_OK);
    EXPECT_FALSE(run.Sys().backlog_showing.getCurVal());
    EXPECT_TRUE(run.log.Contains(L"dismiss backlog"));
    // The backlog's type name stands for the backlog alone, so other objects neither fade nor die.
    EXPECT_FALSE(Tweens(*a).HasTweens());
    EXPECT_TRUE(a->IsAlive());
}

struct ScreenFadeCase
{
    const char* name;
    const char* script;
    int framesHeld; // frames of 100 ms before the line after it runs
    bool fadeIn;
    // Read for fade-ins only, since a screenOut destroys its objects.
    float alphaAfter; // of the objects that stay
};

class ScreenFadeTest : public ColourCommandsTest, public ::testing::WithParamInterface<ScreenFadeCase>
{
};

// The objects of the screen space fade; the line after the fade runs when it ends, also
// when nothing took the wait.
TEST_P(ScreenFadeTest, HoldsTheScriptForItsTime)
{
    const ScreenFadeCase& c = GetParam();
    // Here the fade is a line of the running script, not one handed to the dispatcher, so the
    // objects made below exist before the first frame reads it.
    Start(c.script);
    const float startAlpha = c.fadeIn ? 0.f : 255.f;
    auto a = Coloured(L"a", {255, 255, 255, startAlpha});
    auto b = Coloured(L"b", {255, 255, 255, startAlpha});
    // This frame runs the screen line; the count of held frames starts after it.
    Frame(100);
    for (int i = 0; i < c.framesHeld; ++i)
    {
        // Looked at before each further frame, so a script that reads on too early fails at the
        // frame where it does.
        EXPECT_TRUE(run.Recorded().empty()) << i;
        Frame(100);
    }
    Frame(100);
    EXPECT_EQ(run.Recorded(), Texts{L"t_rec after"});
    EXPECT_EQ(a->IsAlive(), c.fadeIn);
    if (c.fadeIn)
    {
        EXPECT_EQ(ColourOf(*b).a, c.alphaAfter);
    }
}

// The frames held are the duration over 100 ms: 800 gives 8 and 500 gives 5. A duration that does
// not read holds nothing and the fade is complete at once. With the rule image missing nothing
// fades, so the alpha stays 0. The names become parts of test names and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenFadeTest,
    ::testing::Values(ScreenFadeCase{"In", "screenIn 800\nt_rec after\n", 8, true, 255},
                      ScreenFadeCase{"NoDuration", "screenIn x\nt_rec after\n", 0, true, 255},
                      ScreenFadeCase{"Out", "screenOut 500\nt_rec after\n", 5, false, 0},
                      ScreenFadeCase{"RuleImageMissing", "screenIn 500 nothere.png\nt_rec after\n", 0, true, 0}),
    [](const ::testing::TestParamInfo<ScreenFadeCase>& info) { return std::string(info.param.name); });

TEST_F(ColourCommandsTest, ScreenFadesSkipWordAndScriptRules)
{
    // Line passes for a script line in these tests; the direct ExecuteLine call below has no
    // script behind it.
    Start();
    // No script is being read: only a script may fade the screen.
    EXPECT_EQ(krw::ExecuteLine(krw::ParseInfo(L"screenIn 800")), krw::CMD_SCRIPT_ONLY);
    auto a = Coloured(L"a");
    // A third token is the rule image, whatever it reads as: no picture is named skipNone,
    // so the line fails as the picture's fetch does and nothing fades.
    EXPECT_EQ(Line(L"screenOut 500 skipNone"), krw::CMD_ERROR);
    // The failed line must leave no tween, or the next check would find that one instead of its
    // own.
    EXPECT_EQ(TweenOf(*a, krw::TweenType::colour), nullptr);
    ASSERT_EQ(Line(L"screenOut 500"), CMD_OK);
    const krw::TweenInfo* tween = TweenOf(*a, krw::TweenType::colour);
    ASSERT_NE(tween, nullptr);
    EXPECT_EQ(tween->skip_condition, 0);
    // The tween itself carries the order to destroy the object when it ends.
    EXPECT_TRUE(tween->killEntityWhenDone);
    EXPECT_EQ(tween->duration.time, 500);
}

// A rule-image token that names no picture: a fade-in still starts all but opaque, a
// fade-out does nothing at all.
TEST_F(ColourCommandsTest, ARuleImageTokenThatNamesNothing)
{
    Start();
    auto a = Coloured(L"a", {255, 255, 255, 0});
    ASSERT_EQ(Line(L"fadein a 500 a1 \"\""), CMD_OK);
    const krw::TweenInfo* tween = TweenOf(*a, krw::TweenType::colour);
    ASSERT_NE(tween, nullptr);
    // The object stood at alpha 0, so the 254 comes from the token and not from the object.
    EXPECT_EQ(tween->initVals[3], 254.0f);
    EXPECT_EQ(tween->destVals[3], 255.0f);

    auto b = Coloured(L"b");
    ASSERT_EQ(Line(L"fadeout b 500 a1 \"\""), CMD_OK);
    EXPECT_FALSE(Tweens(*b).HasTweens());
    // Eight frames make 700 ms, longer than the 500 ms of the line, so a fade that ran would have
    // destroyed the object by now.
    Frames(8, 100);
    EXPECT_TRUE(b->IsAlive());
    EXPECT_EQ(ColourOf(*b).a, 255);

    // Without the token both fade from where they are.
    auto c = Coloured(L"c", {255, 255, 255, 100});
    ASSERT_EQ(Line(L"fadein c 500"), CMD_OK);
    EXPECT_EQ(TweenOf(*c, krw::TweenType::colour)->initVals[3], 100.0f);
}

} // namespace
