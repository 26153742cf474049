// move, rotate, zoom and local-move commands: the tweens each line builds, where the
// objects end, and a line that waits for its tweens.

#include "commands/media/TweenCommandsFixture.h"

#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "foundation/Helper.h"

#include <limits>

using namespace mediatest;
using krw::CMD_INVALID_TOKENS;
using krw::CMD_OK;
using krw::TweenInfo;
using krw::TweenType;

namespace {

// The tests run transform lines on named objects and look at them from two sides: the tween list a
// line leaves behind, and the position and scale once the tweens have run out. Tables of cases
// cover both, and the remaining tests deal with timing at a speed, refused lines and a script held
// by a waiting line. Each test calls Start before anything else, and the table tests make a new
// object for every row. K is the destination of a channel that a line leaves alone, such as z in a
// zoom with two percents.
constexpr float K = krw::kTweenNoValue;

// One expected tween. Its start and destination are single numbers, since each is compared with a
// vector of exactly one element.
struct Built
{
    TweenType type;
    // In the table, 0 goes with a plain time, 1 with a rotation given as a speed, and 2 with a
    // local move that runs without end.
    int32_t durationType;
    // Not milliseconds for type 1: there it holds the speed itself, so rotatez to 90 at 10ups
    // expects 10 and not the 9000 ms the turn would take.
    double ms;
    float from;
    float to;
};

TEST_F(TweenCommandsTest, TransformLinesBuildTheTweensOfTheirChannels)
{
    Start();
    struct Case
    {
        const char* what;
        std::wstring line;
        std::vector<Built> tweens; // those left running after the first step
        krw::TweenMethod method = krw::TweenMethod::Linear;
        // Stays 0 unless the line ends in a skip word; skipNone gives 2.
        int32_t skip = 0;
    };
    // A move at a speed becomes a time, taken from the straight distance: 100 units at 50ups are
    // 2000 ms. For 30 and 40 at 10ups the distance is 50, so both channels get 5000 ms rather than
    // 3000 and 4000.
    const Case cases[] = {
        {"move: x and y",
         L"move a 10 20 500",
         {{TweenType::move_x, 0, 500, 0, 10}, {TweenType::move_y, 0, 500, 0, 20}}},
        {"a speed is the time of the straight line", L"move a 100 0 50ups", {{TweenType::move_x, 0, 2000, 0, 100}}},
        {"both channels arrive together",
         L"move a 30 40 10ups",
         {{TweenType::move_x, 0, 5000, 0, 30}, {TweenType::move_y, 0, 5000, 0, 40}}},
        {"movexyr: depth r",
         L"movexyr a 1 2 3 100",
         {{TweenType::move_x, 0, 100, 0, 1}, {TweenType::move_y, 0, 100, 0, 2}, {TweenType::move_r, 0, 100, 0, 3}}},
        {"movez in z units", L"movez a 300 100", {{TweenType::move_z, 0, 100, 0, 300}}},
        {"layer is mover", L"layer a 5 100", {{TweenType::move_r, 0, 100, 0, 5}}},
        {"the easing word comes last",
         L"move a 320 240 500 a2",
         {{TweenType::move_x, 0, 500, 0, 320}, {TweenType::move_y, 0, 500, 0, 240}},
         krw::TweenMethod::QuadIn},
        {"a rotation keeps its speed", L"rotatez a 90 10ups", {{TweenType::rotate_z, 1, 10, 0, 90}}},
        {"rotate turns about z", L"rotate a 45 100", {{TweenType::rotate_z, 0, 100, 0, 45}}},
        {"rotatex", L"rotatex a 30 100", {{TweenType::rotate_x, 0, 100, 0, 30}}},
        {"zoom with two percents leaves z",
         L"zoom a 50% 200% 1000",
         {{TweenType::zoom_x, 0, 1000, 100, 50},
          {TweenType::zoom_y, 0, 1000, 100, 200},
          {TweenType::zoom_z, 0, 1000, 100, K}}},
        {"zoom with three percents",
         L"zoom a 50% 60% 70% 1000",
         {{TweenType::zoom_x, 0, 1000, 100, 50},
          {TweenType::zoom_y, 0, 1000, 100, 60},
          {TweenType::zoom_z, 0, 1000, 100, 70}}},
        {"zoomy", L"zoomy a 150% 100", {{TweenType::zoom_y, 0, 100, 100, 150}}},
        {"a local move with ups runs without end",
         L"localmovex a 30ups 1000",
         {{TweenType::local_move_x, 2, 1000, 0, 30}}},
        {"a local move", L"localmovey a -8 400", {{TweenType::local_move_y, 0, 400, 0, -8}}},
        {"the skip word",
         L"movex a 10 500 skipNone",
         {{TweenType::move_x, 0, 500, 0, 10}},
         krw::TweenMethod::Linear,
         2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Without this, the tweens and values left by the row before would show up in this one.
        ClearObjects();
        auto a = Obj(L"a");
        EXPECT_EQ(Line(c.line), CMD_OK);
        const auto& list = Tweens(*a).GetTweenList();
        // The loop below steps through the list by the expected count, so a shorter list must stop
        // the test here, before the iterator runs past its end.
        ASSERT_EQ(list.size(), c.tweens.size());
        auto built = list.begin();
        // The order counts too: tweens are compared in the order x, y, then z or r.
        for (const Built& expected : c.tweens)
        {
            EXPECT_EQ(built->tweenType, expected.type);
            EXPECT_EQ(built->duration.type, expected.durationType);
            EXPECT_DOUBLE_EQ(built->duration.time, expected.ms);
            EXPECT_EQ(built->initVals, std::vector<float>{expected.from});
            EXPECT_EQ(built->destVals, std::vector<float>{expected.to});
            EXPECT_EQ(built->method, c.method);
            EXPECT_EQ(built->skip_condition, c.skip);
            EXPECT_EQ(built->tween_play_type, TweenInfo::once);
            EXPECT_EQ(built->tween_reps_dest, -1);
            ++built;
        }
    }
}

TEST_F(TweenCommandsTest, TransformLinesLeaveTheObjectWhereTheySay)
{
    Start();
    using Vec = krw::CTransform::Vector3;
    struct Case
    {
        const char* what;
        Texts lines;
        Vec position;
        Vec scale;
    };
    // The second zoom adds to the first: 50 + 10 is 60 and 50 + 20 is 70, while z, not named,
    // keeps its 50. The rows with 0ups make sure that a speed of zero ends at once, with or
    // without a distance to cover.
    const Case cases[] = {
        {"move then move2 adds", {L"move a 10 20", L"move2 a 10 20"}, {20, 40, 0}, {100, 100, 100}},
        {"no speed ends at once", {L"move a 10 0 0ups"}, {10, 0, 0}, {100, 100, 100}},
        {"a speed over no distance", {L"move a 0 0 0ups"}, {0, 0, 0}, {100, 100, 100}},
        {"zoom with two percents leaves z", {L"zoom a 50% 200%"}, {0, 0, 0}, {50, 200, 100}},
        {"zoom with one percent sets all", {L"zoom a 50%"}, {0, 0, 0}, {50, 50, 50}},
        {"zoom2 adds", {L"zoom a 50%", L"zoom2 a 10% 20%"}, {0, 0, 0}, {60, 70, 50}},
        {"a moving line ends on time", {L"move a 100 0 50ups"}, {100, 0, 0}, {100, 100, 100}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearObjects();
        auto a = Obj(L"a");
        for (const std::wstring& line : c.lines)
        {
            EXPECT_EQ(Line(line), CMD_OK);
        }
        // 2500 ms in all, enough for the longest row, which moves 100 units at 50ups and so takes
        // 2000 ms.
        Frames(25, 100);
        const Vec position = Transform(*a).GetPositionAtCreateOrigin();
        const Vec scale = Transform(*a).GetScalePercent();
        EXPECT_FLOAT_EQ(position.x, c.position.x);
        EXPECT_FLOAT_EQ(position.y, c.position.y);
        EXPECT_NEAR(scale.x, c.scale.x, 1e-3);
        EXPECT_NEAR(scale.y, c.scale.y, 1e-3);
        EXPECT_NEAR(scale.z, c.scale.z, 1e-3);
        EXPECT_FALSE(Tweens(*a).HasTweens());
    }
}

TEST_F(TweenCommandsTest, AStraightLineAtASpeedTakesItsTime)
{
    Start();
    auto a = Obj(L"a");
    ASSERT_EQ(Line(L"move a 30 40 10ups"), CMD_OK);
    // The path is 50 units long and takes 5000 ms. These 50 frames bring the tween to 4900 ms,
    // which is 0.98 of the way: x is 29.4 and y is 39.2.
    Frames(50, 100);
    EXPECT_TRUE(Tweens(*a).HasTweens()) << "4.9 s of 5";
    EXPECT_NEAR(Transform(*a).GetPositionAtCreateOrigin().x, 30 * 0.98, 0.01);
    EXPECT_NEAR(Transform(*a).GetPositionAtCreateOrigin().y, 40 * 0.98, 0.01);
    // One more frame completes the 5000 ms, and the finished tween leaves the list.
    Frame(100);
    EXPECT_FALSE(Tweens(*a).HasTweens());
}

TEST_F(TweenCommandsTest, BadTransformLinesChangeNothing)
{
    Start();
    // Each line has one word that does not read as its place demands, such as a zoom without its
    // percent sign. In "move a 10 b 100" the x value is good, yet no tween for x may remain once y
    // is refused.
    const Texts lines = {L"move a b 100",  L"move a 10 b 100",    L"zoomx a 150",      L"zoom a 50 100",
                         L"rotate a left", L"localmovex a 3xups", L"movexyz a 1 2 z"};
    // One object serves all the lines, because none of them may change it.
    auto a = Obj(L"a");
    // Too few words for the table's bounds never reach the handler; the handler alone
    // refuses them too.
    EXPECT_EQ(krw::NCommands::Execute_move(krw::ParseInfo(L"move a b")), CMD_INVALID_TOKENS);
    for (const std::wstring& line : lines)
    {
        SCOPED_TRACE(NHelper::toUtf8(line));
        EXPECT_EQ(Line(line), CMD_INVALID_TOKENS);
        EXPECT_FALSE(Tweens(*a).HasTweens());
    }
    EXPECT_EQ(Line(L"move nobody 10 20"), CMD_OK) << "no target is no error";
}

// The first object named holds the waiting line; the script reads on when its tween ends.
TEST_F(TweenCommandsTest, AWaitingLineHoldsTheScriptUntilItsTweenEnds)
{
    // The dot before move makes the script wait for it. The line names two objects, so the test
    // can also see that b moves although a is the one being waited for.
    Start("t_rec start\n.move a, b 100 0 1000\nt_rec after\n");
    auto a = Obj(L"a");
    auto b = Obj(L"b");
    Frames(2, 100);
    EXPECT_EQ(run.Recorded(), Texts{L"t_rec start"});
    // At 0.9 s the 1000 ms tween is still running, so the line after it must not have been
    // recorded.
    Frames(9, 100);
    EXPECT_EQ(run.Recorded(), Texts{L"t_rec start"}) << "0.9 s";
    // Two more frames carry the tween past its end and let the script read its last line.
    Frames(2, 100);
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec start", L"t_rec after"}));
    EXPECT_FLOAT_EQ(Transform(*b).GetPositionAtCreateOrigin().x, 100);
}

} // namespace
