// The tile walks: tileMoveX and tileMoveY (and their relative "2" forms) giving a tile
// character its route and one linear walk tween, the durations from the walk speed, a
// given time or a speed in cells per second, refused walks, and who is too busy to walk.

#include "sprites/TileCommandsFixture.h"

#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "foundation/Helper.h"
#include "objects/ObjMgr.h"
#include "tweens/TweenInfo.h"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

using namespace krw;
using namespace tileobjtest;

namespace {

using Cell = CoreMath::Vector2<int>;
using Route = std::deque<Cell>;

// Every test starts with the same field and a fresh character on it. The field has columns 0 to 7
// and rows 0 to 3, and cell (x, y) has its centre at 15 * x + 7, 15 * y + 7.
class TileWalkCommandsTest : public TileCommandsTest
{
protected:
    void SetUp() override
    {
        TileCommandsTest::SetUp();
        // An 8 x 4 field of 15-pixel cells as the walk area.
        WriteMap("field.json", 8, 4, 15, 15, {{"ground", std::vector<int>(32, 1)}}, Rgba(0, 0, 0, 0));
        // The tilemap command names the layer's object after map and layer, which gives the
        // field_ground used by walkArea.
        ASSERT_EQ(Run(L"tilemap field field.json 0 0 0 1"), CMD_OK);
        ASSERT_EQ(Run(L"walkArea field_ground"), CMD_OK);
        // Three columns of 32 and eight rows of 48 pixels, cut exactly as the character's frames
        // are.
        Picture("hero.png", 96, 384, [](int x, int y) { return FrameColour(x / 32, y / 48); });
        Solid("crate.png", 15, 15, {255, 0, 0, 255});
        Hero();
    }
    // The character hero on cell (2, 1), facing up, its frame 32 x 48: x 21, y -2.
    void Hero()
    {
        // Starts over with a new character, so that no walk, route or direction is left from an
        // earlier case. The position follows from the cell's centre (37, 22) minus half the frame:
        // 37 - 16 = 21 and 22 - 24 = -2.
        if (const std::shared_ptr<NObj> old = Find(L"hero"))
            old->Destroy();
        // The old character has to be out of the object manager before a new one takes its name.
        CObjMgr::GetInstance().RemoveDead();
        // Commands queued by an earlier walk would otherwise be counted in the next case.
        ClearQueued();
        ASSERT_EQ(Run(L"walkAreaTileChar hero hero.png 32 48 2 1 0 0 0 up"), CMD_OK);
        _hero = Find(L"hero");
    }
    // Looked up anew on each call, because Hero() replaces the object; a reference kept across
    // Hero() would point into the old one.
    CTweenCtrl& Tweens() { return *_hero->GetAbstractState().FindComponent<CTweenCtrl>(); }
    CTileConfiguration& HeroTile() { return Tile(*_hero); }
    CoreMath::Vector3<float> HeroXYR() { return _hero->GetAbstractState().FindComponent<CTransform>()->GetPositionXYR(); }

    std::shared_ptr<NObj> _hero;
};

// The targets are whole cells of 15 pixels: three to the right take x from 21 to 66, two to the
// left from 21 to -9. Without a time a cell takes 100 ms, so three take 300; at 2ups three cells
// take 1500; a plain 600 is the time of the whole walk. The directions are 1 left, 2 right, 3 up
// and 4 down.
TEST_F(TileWalkCommandsTest, AWalkGetsItsRouteTweenAndDirection)
{
    const struct
    {
        std::wstring line;
        TweenType type;
        Route route;
        float from;
        float to;
        double ms;
        int32_t direction;
    } cases[] = {
        {L"tileMoveX hero 5", TweenType::tile_move_x, {{3, 1}, {4, 1}, {5, 1}}, 21, 66, 300, 2},
        {L"tileMoveX2 hero 3", TweenType::tile_move_x, {{3, 1}, {4, 1}, {5, 1}}, 21, 66, 300, 2},
        {L"tileMoveX hero 5 2ups", TweenType::tile_move_x, {{3, 1}, {4, 1}, {5, 1}}, 21, 66, 1500, 2},
        {L"tileMoveX hero 5 600", TweenType::tile_move_x, {{3, 1}, {4, 1}, {5, 1}}, 21, 66, 600, 2},
        {L"tileMoveX hero 0", TweenType::tile_move_x, {{1, 1}, {0, 1}}, 21, -9, 200, 1},
        {L"tileMoveY hero 3", TweenType::tile_move_y, {{2, 2}, {2, 3}}, -2, 28, 200, 4},
        {L"tileMoveY2 hero -1", TweenType::tile_move_y, {{2, 0}}, -2, -17, 100, 3},
        {L"tileMoveY hero 3 1ups", TweenType::tile_move_y, {{2, 2}, {2, 3}}, -2, 28, 2000, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        Hero();
        ASSERT_EQ(Run(c.line), CMD_OK);
        // The walk's first step takes the start cell off the route at once.
        EXPECT_EQ(HeroTile().destination_route, c.route);
        // The walk has just begun, so the character still counts as standing on its start cell.
        EXPECT_EQ(HeroTile().GetCurrentTileXY(), (Cell{2, 1}));
        EXPECT_EQ(HeroTile().direction, c.direction);
        const std::optional<TweenInfo> tween = Tweens().GetTweenOfType(c.type);
        ASSERT_TRUE(tween);
        // The whole walk is one tween, not one for each cell.
        EXPECT_EQ(Tweens().GetTweenList().size(), 1u);
        EXPECT_EQ(tween->method, TweenMethod::Linear);
        EXPECT_EQ(tween->initVals, std::vector<float>{c.from});
        EXPECT_EQ(tween->destVals, std::vector<float>{c.to});
        EXPECT_DOUBLE_EQ(tween->_duration_ms, c.ms);
        EXPECT_FALSE(tween->killEntityWhenDone);
    }

    // To its own column: already placed there, so nothing moves and it does not turn.
    Hero();
    ASSERT_EQ(Run(L"tileMoveX hero 2"), CMD_OK);
    // The direction stays 3, the up that Hero() gave it.
    EXPECT_FALSE(Tweens().HasTweens());
    EXPECT_EQ(HeroXYR(), (CoreMath::Vector3<float>{21, -2, 0}));
    EXPECT_EQ(HeroTile().direction, 3);
}

// The start command is queued as soon as the walk is given, while the end command waits in the
// tile configuration until the character arrives.
TEST_F(TileWalkCommandsTest, TheWalkArrivesAndRunsItsEndCommandOnce)
{
    ASSERT_EQ(Run(L"tileMoveX hero 5 \"print start\" \"print done\""), CMD_OK);
    EXPECT_EQ(Queued(L"print start"), 1u);
    EXPECT_EQ(Queued(L"print done"), 0u);
    EXPECT_EQ(HeroTile().command_after_movement, L"print done");
    // The walk lasts 300 ms, which 19 ticks of 16 cover. The limit of 30 keeps the test from
    // hanging if the walk should never end.
    for (int frame = 0; frame < 30 && Tweens().HasTweens(); ++frame)
        Tick(16);
    EXPECT_FALSE(Tweens().HasTweens());
    EXPECT_EQ(HeroXYR().x, 66.f);
    EXPECT_EQ(HeroTile().GetCurrentTileXY(), (Cell{5, 1}));
    EXPECT_TRUE(HeroTile().destination_route.empty());
    // One more tick after the arrival: the end command must be queued by now, and not a second
    // time.
    Tick(16);
    EXPECT_EQ(Queued(L"print done"), 1u);
    EXPECT_EQ(Queued(L"print start"), 1u);

    // Seen at its target cell, whose centre is (82, 22), showing a frame of the row that
    // faces right.
    const Rgba centre = CentrePixel(*_hero);
    // Any of the three columns will do, since the animation's frame at this moment is not what is
    // tested; row 3 is what shows the direction.
    EXPECT_TRUE(centre == FrameColour(0, 3) || centre == FrameColour(1, 3) || centre == FrameColour(2, 3)) << centre;
    EXPECT_EQ(At(82, 22), centre);
    // At x 66 the 32-pixel frame begins, so 65 is already background.
    EXPECT_EQ(At(66, 22), centre) << "left edge";
    EXPECT_EQ(At(65, 22), Rgba(0, 0, 0, 255));
    // Column 37 is the centre of cell (2, 1), and y 40 lies within the frame's height, which runs
    // from -2 to 45.
    EXPECT_EQ(At(37, 40), Rgba(0, 0, 0, 255)) << "no longer on its first cell";
}

// The three walks fail for different reasons: a crate on cell (4, 1) blocks the way to column 5,
// column -1 does not exist, and row 1 + 3 = 4 lies past the last row, 3. The character still turns
// the way it was sent, and the end command is queued so that whatever waits for it goes on.
TEST_F(TileWalkCommandsTest, ARefusedWalkEndsAtOnceAndStillTurns)
{
    const struct
    {
        const char* what;
        std::wstring line;
        int32_t direction;
    } cases[] = {
        {"a crate on the way", L"tileMoveX hero 5 \"\" \"print done\"", 2},
        {"out of the grid", L"tileMoveX hero -1 \"\" \"print done\"", 1},
        {"past the last row", L"tileMoveY2 hero 3 \"\" \"print done\"", 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Hero();
        ASSERT_EQ(Run(L"walkAreaCG crate crate.png 4 1 0 0 0"), CMD_OK);
        ASSERT_EQ(Run(c.line), CMD_OK);
        EXPECT_FALSE(Tweens().HasTweens());
        EXPECT_TRUE(HeroTile().destination_route.empty());
        EXPECT_EQ(HeroXYR(), (CoreMath::Vector3<float>{21, -2, 0}));
        EXPECT_EQ(HeroTile().direction, c.direction);
        EXPECT_EQ(Queued(L"print done"), 1u);
    }

    // The relative form with 0 changes nothing.
    Hero();
    ASSERT_EQ(Run(L"tileMoveX2 hero 0 \"print start\" \"print done\""), CMD_OK);
    EXPECT_FALSE(Tweens().HasTweens());
    EXPECT_EQ(HeroTile().direction, 3);
    // A sum of 0 means that neither command was queued, unlike in the refused walks above, which
    // do queue their end command.
    EXPECT_EQ(Queued(L"print start") + Queued(L"print done"), 0u);

    // No walk speed and no duration: an error line, no walk, no turn.
    Find(L"crate")->Destroy();
    // With the crate gone the way is free, so the missing walk speed alone can stop the next walk.
    CObjMgr::GetInstance().RemoveDead();
    Hero();
    // Set after Hero(), as the new character takes the default walk speed when it is made.
    _hero->GetAbstractState().FindComponent<CSpriteAnimationCtrl>()->_data.frames_total_duration_ms_override = 0;
    _log.Clear();
    ASSERT_EQ(Run(L"tileMoveX hero 5"), CMD_OK);
    EXPECT_EQ(Errors(L"cannot have duration 0 when walk speed is <= 0"), 1u);
    const std::vector<std::wstring> texts = _log.Texts();
    // Errors finds the text anywhere in a line; this compares whole lines, so an added location
    // would make it fail.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), L"cannot have duration 0 when walk speed is <= 0"), 1)
        << "the line alone, without a location";
    EXPECT_FALSE(Tweens().HasTweens());
    EXPECT_TRUE(HeroTile().destination_route.empty());
    EXPECT_EQ(HeroTile().direction, 3);
    EXPECT_EQ(Run(L"tileMoveX hero 5 400"), CMD_OK) << "a given duration needs no walk speed";
    EXPECT_TRUE(Tweens().HasTweens());
}

// A walk across the running one is passed over. Along the same axis, tileMoveX and tileMoveY take
// over even with cells left, while the relative forms wait until the route is empty, since their
// target counts from the current cell.
TEST_F(TileWalkCommandsTest, ABusyWalkerIsPassedOver)
{
    // No command in the table leads to cell (0, 3), so finding it afterwards shows that the route
    // was not touched.
    const Route sentinel{{0, 3}};
    // A walk's first step takes its start cell off the route.
    const Route right{{3, 1}};
    const Route down{{2, 2}};
    const struct
    {
        const char* what;
        TweenType walking;
        bool routeLeft;
        std::wstring line;
        bool walks;
    } cases[] = {
        {"x over a y walk", TweenType::tile_move_y, true, L"tileMoveX hero 3", false},
        {"x over an x walk", TweenType::tile_move_x, true, L"tileMoveX hero 3", true},
        {"y over an x walk", TweenType::tile_move_x, true, L"tileMoveY hero 2", false},
        {"y over a y walk", TweenType::tile_move_y, true, L"tileMoveY hero 2", true},
        {"x2 over an x walk with cells left", TweenType::tile_move_x, true, L"tileMoveX2 hero 1", false},
        {"x2 over an x walk at its end", TweenType::tile_move_x, false, L"tileMoveX2 hero 1", true},
        {"x2 over a y walk", TweenType::tile_move_y, false, L"tileMoveX2 hero 1", false},
        {"y2 over an x walk", TweenType::tile_move_x, false, L"tileMoveY2 hero 1", false},
        {"y2 over a y walk with cells left", TweenType::tile_move_y, true, L"tileMoveY2 hero 1", false},
        {"y2 over a y walk at its end", TweenType::tile_move_y, false, L"tileMoveY2 hero 1", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Hero();
        // The walk starts from where the character stands on that axis: x 21 or y -2.
        const float at = c.walking == TweenType::tile_move_x ? 21.f : -2.f;
        // Long enough to be still running when the command comes.
        ASSERT_TRUE(Walk(*_hero, c.walking, at, at + 100, 100000.0));
        ASSERT_TRUE(Tweens().HasTweenOfTypes({c.walking}));
        // Set by hand, because Walk pushes the tween without a route. An empty route stands for a
        // walk at its end.
        HeroTile().destination_route = c.routeLeft ? sentinel : Route{};
        // Being passed over is no error: the command reports CMD_OK either way, so the route and
        // the direction have to tell the cases apart.
        ASSERT_EQ(Run(c.line), CMD_OK);
        // The prefix matches tileMoveX2 as well.
        const bool alongX = c.line.find(L"tileMoveX") == 0;
        const Route expected = c.walks ? (alongX ? right : down) : (c.routeLeft ? sentinel : Route{});
        EXPECT_EQ(HeroTile().destination_route, expected);
        EXPECT_EQ(HeroTile().direction, c.walks ? (alongX ? 2 : 4) : 3);
    }
}

// Three different outcomes for a line that moves nothing: refused tokens, a silent CMD_OK for an
// object that is not a tile object, and an error with its line in the log.
TEST_F(TileWalkCommandsTest, WalkLinesThatMoveNothing)
{
    const struct
    {
        const char* what;
        bool walkArea;
        std::wstring line;
        CommandResult result;
        const wchar_t* error;
    } cases[] = {
        {"a column that is no number", true, L"tileMoveX hero far", CMD_INVALID_TOKENS, nullptr},
        {"no tile object", true, L"tileMoveX field_ground 5", CMD_OK, nullptr},
        {"no walk area", false, L"tileMoveX hero 5", CMD_ERROR, L"walk area does not exist"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Nothing puts the walk area back within the loop, so the case without one has to stay
        // last.
        if (!c.walkArea)
            NoWalkArea();
        _log.Clear();
        EXPECT_EQ(Run(c.line), c.result);
        EXPECT_FALSE(Tweens().HasTweens());
        EXPECT_EQ(HeroTile().direction, 3);
        if (c.error)
        {
            EXPECT_EQ(Errors(c.error), 1u);
        }
    }
}

} // namespace
