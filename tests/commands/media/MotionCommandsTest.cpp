// speed, acceleration and jump commands: the tween each line builds, its stop words and
// axis words.

#include "commands/media/TweenCommandsFixture.h"

#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "foundation/Helper.h"

using namespace mediatest;
using krw::TweenInfo;
using krw::TweenType;

namespace {

// Each row is one line and the single tween it must build. The rows cover where stop words may
// stand, the default easing and duration, and how a jump reads its axis words.
TEST_F(TweenCommandsTest, MotionLinesBuildEndlessTweensWithTheirStopMask)
{
    Start();
    struct Case
    {
        const char* what;
        std::wstring line;
        TweenType type;
        int32_t durationType;
        // Milliseconds, except in the row with "20ups", where the duration type is unit_per_sec
        // and this is the 20 itself.
        double ms;
        krw::TweenMethod method;
        std::vector<float> init;
        std::vector<float> dest;
        // For a speed this is the stop mask: X+ 1, X- 2, Y+ 4, Y- 8, Z+ 16, Z- 32. X+ with both Y
        // sides gives 1 + 4 + 8 = 13, and all sides give 63. An acceleration keeps the mask as the
        // middle of three values, so Y- and Z+ give 0, 24, 0. A jump stores its first number and
        // then 1, -1 or 0 for each axis word.
        std::vector<float> extra;
    };
    const auto linear = krw::TweenMethod::Linear;
    const Case cases[] = {
        {"a speed without duration", L"speedx a 100", TweenType::speed_x, TweenInfo::endless_timed, 0, linear, {0},
         {100}, {0}},
        {"stop words after duration and easing", L"speedx a 100 2000 a3 stopOnCollisionX+ stopOnCollisionY",
         TweenType::speed_x, TweenInfo::endless_timed, 2000, krw::TweenMethod::QuadOut, {0}, {100}, {13}},
        {"stop words where the duration would be", L"speedx a 100 stopOnCollisionAll", TweenType::speed_x,
         TweenInfo::endless_timed, 0, linear, {0}, {100}, {63}},
        {"a speed given in ups stays one", L"speedy a 5 20ups stopOnCollisionZ", TweenType::speed_y,
         TweenInfo::unit_per_sec, 20, linear, {0}, {5}, {48}},
        {"unknown words add nothing", L"speedz a 1 500 stopOnCollisionX- sideways", TweenType::speed_z,
         TweenInfo::endless_timed, 500, linear, {0}, {1}, {2}},
        {"an acceleration", L"accelerationy a -9.8 1000", TweenType::acceleration_y, TweenInfo::endless_timed, 1000,
         linear, {0}, {-9.8f}, {0, 0, 0}},
        {"an acceleration that stops", L"accelerationx a 3 stopOnCollisionY- stopOnCollisionZ+",
         TweenType::acceleration_x, TweenInfo::endless_timed, 0, linear, {0}, {3}, {0, 24, 0}},
        {"a jump with both axis words", L"jumpy a -300 600 + -", TweenType::jump, TweenInfo::endless, 0, linear,
         {-300, 600}, {0, 0}, {-300, 1, -1}},
        {"a jump with the none option", L"jumpy a -300 600 none +", TweenType::jump, TweenInfo::endless, 0, linear,
         {-300, 600}, {0, 0}, {-300, 0, 1}},
        {"a jump with a wrong axis word", L"jumpy a -300 600 up", TweenType::jump, TweenInfo::endless, 0, linear,
         {-300, 600}, {0, 0}, {-300, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Without this, tweens of the row before could remain and the count of one would not hold.
        ClearObjects();
        run.log.Clear();
        auto a = Obj(L"a");
        EXPECT_EQ(Line(c.line), krw::CMD_OK);
        // Stops here on a wrong count, because front() on an empty list is undefined.
        ASSERT_EQ(Tweens(*a).GetTweenList().size(), 1u);
        const TweenInfo& tween = Tweens(*a).GetTweenList().front();
        EXPECT_EQ(tween.tweenType, c.type);
        EXPECT_EQ(tween.duration.type, c.durationType);
        EXPECT_DOUBLE_EQ(tween.duration.time, c.ms);
        EXPECT_EQ(tween.method, c.method);
        EXPECT_EQ(tween.initVals, c.init);
        EXPECT_EQ(tween.destVals, c.dest);
        EXPECT_EQ(tween.extra_data, c.extra);
        EXPECT_EQ(tween.skip_condition, 2) << "motion goes on while text is skipped";
        // A wrong axis word is logged once, but the line still answers CMD_OK and the jump is
        // built with 0 for that axis.
        EXPECT_EQ(Errors(L"invalid input: 'up'"), c.line.ends_with(L" up") ? 1u : 0u);
    }
}

TEST_F(TweenCommandsTest, BadMotionLinesBuildNothing)
{
    Start();
    auto a = Obj(L"a");
    // Each line has a word where a number belongs; "1x" shows that a number with letters after it
    // is refused as well.
    for (const std::wstring line : {L"speedx a fast", L"accelerationz a 1x 100", L"jumpy a -300 high"})
    {
        SCOPED_TRACE(NHelper::toUtf8(line));
        EXPECT_EQ(Line(line), krw::CMD_INVALID_TOKENS);
    }
    // Called directly, past the dispatcher, so the command's own check for too few words has to
    // answer.
    EXPECT_EQ(krw::NCommands::Execute_jumpy(krw::ParseInfo(L"jumpy a 10")), krw::CMD_INVALID_TOKENS);
    EXPECT_FALSE(Tweens(*a).HasTweens());
    // This line is accepted and yet adds no tween.
    EXPECT_EQ(Line(L"directionTrack a 1"), krw::CMD_OK);
    EXPECT_FALSE(Tweens(*a).HasTweens());
}

} // namespace
