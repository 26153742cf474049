// The commands that change how a picture is drawn, run through the dispatcher on picture
// objects in the sprite scene: the blend-mode words and what a blend does to the pixels,
// mirroring, texture smoothing and the image transition with its fetches.

#include "commands/media/MediaCommandsFixture.h"

#include "components/Renderable.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "objects/NObj.h"
#include "script/Parser.h"

#include <optional>
#include <ostream>

namespace krw {

// Failures print the six GL values.
static std::ostream& operator<<(std::ostream& out, const BlendMode& m)
{
    // Lives in namespace krw beside BlendMode, so argument-dependent lookup finds it when gtest
    // prints a failed comparison. Hex shows the factors as they are listed below, and std::dec at
    // the end puts the stream back, since the setting would otherwise stay on for later numbers in
    // the same message.
    return out << std::hex << "{" << m.rgbSrcFactor << ", " << m.rgbDstFactor << ", " << m.rgbEquation << ", "
               << m.alphaSrcFactor << ", " << m.alphaDstFactor << ", " << m.alphaEquation << "}" << std::dec;
}

} // namespace krw

using namespace krw;
using namespace mediatest;
using spritetest::Rgba;

namespace {

// The numbers are those of the OpenGL enums with these names, so an expected row can be compared
// directly with what the commands store in a BlendMode.
constexpr int32_t ZERO = 0x0, ONE = 0x1, SRC_COLOR = 0x300, ONE_MINUS_SRC_COLOR = 0x301, SRC_ALPHA = 0x302,
                  ONE_MINUS_SRC_ALPHA = 0x303, DST_ALPHA = 0x304, ONE_MINUS_DST_ALPHA = 0x305, DST_COLOR = 0x306,
                  ONE_MINUS_DST_COLOR = 0x307, FUNC_ADD = 0x8006, FUNC_SUBTRACT = 0x800A,
                  FUNC_REVERSE_SUBTRACT = 0x800B;

// Holds a background `a` showing room.png and two further pictures for the tests to switch to. The
// tests send command lines as text, then read the result from the components of `a` or from the
// drawn pixels.
class ImageCommandsTest : public MediaCommandsFixture
{
protected:
    void SetUp() override
    {
        // gtest calls just this override, so the base set-up has to be run from here, before the
        // helpers it provides are used.
        MediaCommandsFixture::SetUp();
        Image("room.png", 8, 8, {200, 100, 50, 255});
        Image("hall.png", 8, 8, {0, 0, 255, 255});
        Image("rule.png", 8, 8, {128, 128, 128, 255});
        _a = Background(L"a", "room.png");
        // A fatal failure in SetUp makes gtest skip the test body, which is why the tests can
        // dereference `_a` without checking it again.
        ASSERT_TRUE(_a);
    }

    // The component is dereferenced unchecked, so the object passed in must have one. The result
    // refers to the live component: tests also write through it to set a starting state.
    static CSpriteAnimationCtrl& Animation(NObj& obj)
    {
        return *obj.GetAbstractState().FindComponent<CSpriteAnimationCtrl>();
    }
    static const BlendMode& Blend(NObj& obj) { return obj.GetAbstractState().FindComponent<CRenderable>()->blendMode; }
    static CoreMath::Vector3<float> Rotation(NObj& obj)
    {
        return obj.GetAbstractState().FindComponent<CTransform>()->GetRotation();
    }

    std::shared_ptr<NObj> _a;
};

TEST_F(ImageCommandsTest, BlendWordsGiveTheirFactorsAndEquations)
{
    // A mode lists source, destination and equation for colour, then the same three for alpha. Two
    // or three words fill both halves alike, six set them apart: `One One ReverseSubtract Zero One
    // Subtract` gives alpha its own ZERO, ONE and FUNC_SUBTRACT. Among several words an unknown
    // factor counts as ZERO and an unknown equation, such as `Max`, as FUNC_ADD. The preset
    // BlendAdd is not the same as `SrcAlpha One`: its alpha source factor is ONE.
    const struct
    {
        const wchar_t* line;
        BlendMode mode;
    } cases[] = {
        {L"blendMode a BlendAdd", {SRC_ALPHA, ONE, FUNC_ADD, ONE, ONE, FUNC_ADD}},
        {L"blendMode a SrcAlpha One", {SRC_ALPHA, ONE, FUNC_ADD, SRC_ALPHA, ONE, FUNC_ADD}},
        {L"blendMode a BlendAlpha", {SRC_ALPHA, ONE_MINUS_SRC_ALPHA, FUNC_ADD, ONE, ONE_MINUS_SRC_ALPHA, FUNC_ADD}},
        {L"blendMode a BlendScreen", {SRC_ALPHA, ONE, FUNC_ADD, SRC_ALPHA, ONE_MINUS_SRC_ALPHA, FUNC_ADD}},
        {L"blendMode a BlendMultiply", {DST_COLOR, ZERO, FUNC_ADD, DST_COLOR, ZERO, FUNC_ADD}},
        {L"blendMode a BlendNone", {ONE, ZERO, FUNC_ADD, ONE, ZERO, FUNC_ADD}},
        // One word that is no preset: the default mode.
        {L"blendMode a Nonsense", {SRC_ALPHA, ONE_MINUS_SRC_ALPHA, FUNC_ADD, ONE, ONE_MINUS_SRC_ALPHA, FUNC_ADD}},
        {L"blendMode a blendadd", {SRC_ALPHA, ONE_MINUS_SRC_ALPHA, FUNC_ADD, ONE, ONE_MINUS_SRC_ALPHA, FUNC_ADD}},
        {L"blendMode a Nonsense One", {ZERO, ONE, FUNC_ADD, ZERO, ONE, FUNC_ADD}},
        {L"blendMode a One One ReverseSubtract Zero One Subtract",
         {ONE, ONE, FUNC_REVERSE_SUBTRACT, ZERO, ONE, FUNC_SUBTRACT}},
        {L"blendMode a SrcColor OneMinusSrcColor Subtract",
         {SRC_COLOR, ONE_MINUS_SRC_COLOR, FUNC_SUBTRACT, SRC_COLOR, ONE_MINUS_SRC_COLOR, FUNC_SUBTRACT}},
        {L"blendMode a DstAlpha OneMinusDstAlpha Max", {DST_ALPHA, ONE_MINUS_DST_ALPHA, FUNC_ADD, DST_ALPHA,
                                                        ONE_MINUS_DST_ALPHA, FUNC_ADD}},
        {L"blendMode a DstColor OneMinusDstColor Add OneMinusSrcAlpha SrcAlpha ReverseSubtract",
         {DST_COLOR, ONE_MINUS_DST_COLOR, FUNC_ADD, ONE_MINUS_SRC_ALPHA, SRC_ALPHA, FUNC_REVERSE_SUBTRACT}},
        // Five words: the fourth and fifth are not read without the sixth.
        {L"blendMode a One Zero Subtract One One", {ONE, ZERO, FUNC_SUBTRACT, ONE, ZERO, FUNC_SUBTRACT}},
        // No target: nothing changes and the line still succeeds.
        {L"blendMode nobody BlendAdd", {SRC_ALPHA, ONE_MINUS_SRC_ALPHA, FUNC_ADD, ONE, ONE_MINUS_SRC_ALPHA, FUNC_ADD}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        // Starts the row from the default mode, so that nothing is carried over from the row
        // before. The `nobody` row expects exactly this mode, which shows that a line without a
        // target left `a` alone.
        _a->GetAbstractState().FindComponent<CRenderable>()->blendMode = BlendMode();
        EXPECT_EQ(Run(c.line), CMD_OK);
        EXPECT_EQ(Blend(*_a), c.mode);
    }
}

TEST_F(ImageCommandsTest, AMultiplyingSpriteDrawsTheProductOfTheColours)
{
    Image("filter.png", 8, 8, {128, 255, 64, 255});
    // Puts the sprite over the room at 640, 360, the pixel sampled below. The blend commands need
    // `top` to exist, so the test stops here if it could not be made.
    ASSERT_TRUE(RunFetched(L"cg top filter.png 640 360 10") == CMD_OK);
    ASSERT_EQ(Run(L"blendMode top BlendMultiply"), CMD_OK);
    // A changed mode shows in the pixels once a new frame is drawn. With DST_COLOR and ZERO the
    // result is source times destination: red 200 * 128 / 255 = 100.4, green 100 * 255 / 255 =
    // 100, blue 50 * 64 / 255 = 12.5. The margin of 1 allows for rounding either way.
    Frame();
    // room (200, 100, 50) times filter (128, 255, 64) / 255.
    EXPECT_TRUE(spritetest::Near(At(640, 360), Rgba(100, 100, 13, 255), 1)) << At(640, 360);

    // ONE and ZERO drop what lies underneath, so the same sprite now shows its own colour
    // unchanged.
    ASSERT_EQ(Run(L"blendMode top BlendNone"), CMD_OK);
    Frame();
    EXPECT_TRUE(spritetest::Near(At(640, 360), Rgba(128, 255, 64, 255), 1)) << At(640, 360);
}

TEST_F(ImageCommandsTest, InverseTurnsHalfRoundAndWrapsTheAngle)
{
    // The steps build on one another, so their order matters. `left.right` turns about y and
    // `up.down` about x; the second `left.right` brings y from 180 to 0 rather than 360, and the
    // last step does the same for x. An unknown direction succeeds and keeps the angles reached so
    // far.
    const struct
    {
        const wchar_t* line;
        CoreMath::Vector3<float> rotation;
    } steps[] = {
        {L"inverse a left.right", {0, 180, 0}},
        {L"inverse a up.down", {180, 180, 0}},
        {L"inverse a left.right", {180, 0, 0}},
        {L"inverse a sideways", {180, 0, 0}},
        {L"inverse a up.down", {0, 0, 0}},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(NHelper::toUtf8(step.line));
        EXPECT_EQ(Run(step.line), CMD_OK);
        EXPECT_EQ(Rotation(*_a), step.rotation);
    }
}

TEST_F(ImageCommandsTest, SmoothingPerObjectAndByDefault)
{
    // The number acts as a switch after its fraction is dropped: 0.5 counts as 0 and turns
    // smoothing off, while -1 and 2 both turn it on. A word is refused, and the empty optional
    // stands for a setting that was not written.
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        std::optional<bool> smooth;
    } cases[] = {
        {L"imageQuality a -1", CMD_OK, true},
        {L"imageQuality a 0", CMD_OK, false},
        {L"imageQuality a 0.5", CMD_OK, false},
        {L"imageQuality a 2", CMD_OK, true},
        {L"imageQuality a high", CMD_INVALID_TOKENS, std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        // Emptied before the command, so the refused row can tell an untouched setting from one
        // that was written.
        Animation(*_a)._data.texture_smooth.reset();
        EXPECT_EQ(Run(c.line), c.result);
        EXPECT_EQ(Animation(*_a)._data.texture_smooth, c.smooth);
    }

    // Here a negative number means low, unlike the per-object command above, where -1 turns
    // smoothing on. Fractions are dropped again, so 0.9 is low. Nothing is reset between these
    // rows: the refused last one expects high because the row before it left high, so moving it
    // would change what it must expect.
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        ImageQuality quality;
    } defaults[] = {
        {L"imageDefaultQuality -1", CMD_OK, ImageQuality::low},
        {L"imageDefaultQuality 1", CMD_OK, ImageQuality::high},
        {L"imageDefaultQuality 0", CMD_OK, ImageQuality::low},
        {L"imageDefaultQuality 0.9", CMD_OK, ImageQuality::low},
        {L"imageDefaultQuality 3", CMD_OK, ImageQuality::high},
        {L"imageDefaultQuality smooth", CMD_INVALID_TOKENS, ImageQuality::high},
    };
    for (const auto& c : defaults)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        EXPECT_EQ(Run(c.line), c.result);
        EXPECT_EQ(Vars().imageDefaultQuality.getCurVal(), c.quality);
    }
}

TEST_F(ImageCommandsTest, TheRuleImageKeepsItsPlaceWhateverStandsBeforeIt)
{
    // The time comes third and the rule image fourth, even if the time is no number. With `x` the
    // change is immediate, yet the rule is still looked up: a missing one fails the line and
    // room.png stays. With 500 the name is still room.png afterwards, because the new picture
    // takes over when the transition ends.
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        const wchar_t* shown;      // the picture afterwards
        bool transition;           // a timed transition runs
    } cases[] = {
        // A word where the time belongs: time 0, so the picture changes at once.
        {L"image a hall.png x rule.png", CMD_OK, L"hall.png", false},
        {L"image a hall.png x nosuchrule.png", CMD_ERROR, L"room.png", false},
        {L"image a hall.png 500 rule.png", CMD_OK, L"room.png", true},
        {L"image a hall.png 0", CMD_OK, L"hall.png", false},
        {L"image a nosuch.png 500", CMD_ERROR, L"room.png", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        // The row before may have left hall.png or a running transition on `a`, so a new one is
        // made that shows room.png.
        ClearTree();
        _a = Background(L"a", "room.png");
        ASSERT_TRUE(_a);
        // Run can return CMD_WAIT_FETCH for an image still to be loaded, as the next test shows;
        // these rows compare the result after fetching.
        EXPECT_EQ(RunFetched(c.line), c.result);
        EXPECT_EQ(Animation(*_a).GetAnimName(), c.shown);
        EXPECT_EQ(Animation(*_a)._image_transition_info._is_image_transition, c.transition);
        // The one timed row names a rule image, so its name and texture are checked here. A timed
        // row added without a rule would need this block changed.
        if (c.transition)
        {
            EXPECT_EQ(Animation(*_a)._image_transition_info.alpha_texture_name_in_images, L"rule.png");
            EXPECT_TRUE(Animation(*_a).GetTransitionTexture());
        }
    }
    // A list that runs to the end of the line leaves no image.
    EXPECT_EQ(Run(L"image a, b"), CMD_INVALID_TOKENS);
}

TEST_F(ImageCommandsTest, AnImageNotYetFetchedMakesTheLineRunAgainBeforeAnyTargetChanges)
{
    // The final false leaves the picture unloaded, which is what makes the first run below return
    // CMD_WAIT_FETCH.
    Image("fresh.png", 8, 8, {1, 2, 3, 255}, false);
    const std::shared_ptr<NObj> b = Background(L"b", "room.png");
    EXPECT_EQ(Run(L"image a, b fresh.png 300"), CMD_WAIT_FETCH);
    EXPECT_FALSE(Animation(*_a)._image_transition_info._is_image_transition);
    EXPECT_FALSE(Animation(*b)._image_transition_info._is_image_transition);
    // Lets the fetch finish. The identical line is then run again from its start, so a target
    // already changed by the first run would have been changed twice; hence the checks on both
    // objects before this point.
    ASSERT_TRUE(_engine.DrainWorker());
    EXPECT_EQ(Run(L"image a, b fresh.png 300"), CMD_OK);
    EXPECT_TRUE(Animation(*_a)._image_transition_info._is_image_transition);
    EXPECT_TRUE(Animation(*b)._image_transition_info._is_image_transition);
    // The transition ends on the new picture.
    Advance(200);
    // The two steps add up to 400, past the 300 the line asked for.
    Advance(200);
    EXPECT_EQ(Animation(*_a).GetAnimName(), L"fresh.png");
}

TEST_F(ImageCommandsTest, AWaitingLineWaitsForTheFirstTransitionOnly)
{
    const std::shared_ptr<NObj> b = Background(L"b", "room.png");
    // The leading dot makes the script wait for the command, seen here as the parser state
    // WAIT_CMDFIN.
    EXPECT_EQ(RunScriptLine(L".image a, b hall.png 300"), CMD_OK);
    EXPECT_EQ(Main().getParserState(), ParserState::WAIT_CMDFIN);
    // Both objects get a transition, but the flag that ties it to the waiting script is set on the
    // first target of the list alone.
    EXPECT_TRUE(Animation(*_a)._image_transition_info.sync_cmd);
    EXPECT_FALSE(Animation(*b)._image_transition_info.sync_cmd);
    // After 200 of 300 the transition is still running and the script must not go on; the next
    // step reaches 400 and releases it.
    Advance(200);
    EXPECT_EQ(Main().getParserState(), ParserState::WAIT_CMDFIN);
    Advance(200);
    EXPECT_NE(Main().getParserState(), ParserState::WAIT_CMDFIN);
}

} // namespace
