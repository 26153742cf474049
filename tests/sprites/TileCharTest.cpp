// Tile characters: the sheet's eight animations and where their frames lie, the state
// chosen from the walk tweens or the facing, cycles tied to the walk speed, the clock
// carried over a change of state and frozen outside the current screen space, sheets that
// are refused, and the save element and its loader.

#include "sprites/TileObjectFixture.h"

#include "buffers/Texture.h"
#include "components/Location.h"
#include "components/SpriteAnimation.h"
#include "components/TileConfiguration.h"
#include "components/TweenCtrl.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "objects/ObjHelper.h"
#include "sprites/tile/NTileChar.h"
#include "support/FailedCheckRecorder.h"
#include "objects/ObjMgr.h"
#include "support/SourceTree.h"
#include "support/XmlText.h"

#include <pugixml.hpp>

#include <cmath>
#include <optional>
#include <sstream>
#include <vector>

using namespace krw;
using namespace tileobjtest;

namespace {

using Rect = CoreMath::RectF;

// Width of one frame in a row of three, in texture coordinates that run from 0 to 1 over the
// sheet.
constexpr float kThird = 1.f / 3.f;

// The tests drive a character with ticks of chosen length and read back its state name, its clock,
// its texture rectangle and the pixel drawn at its centre. Several of them loop over cases,
// clearing the tree and setting the walk area up again before the next hero.
class TileCharTest : public TileObjectTest
{
protected:
    void SetUp() override
    {
        TileObjectTest::SetUp();
        WalkArea(32, 32);
        // 96 x 256: three frames a row, eight rows.
        Sheet("hero.png", 3, 8, 32);
    }

    // The character on the root with its centre at (640, 360).
    std::shared_ptr<NTileChar> Hero(int32_t direction = 4)
    {
        // Its first update lasts nothing.
        Next(0);
        std::shared_ptr<NTileChar> hero = NTileChar::Create(L"hero", L"hero.png", {32, 32}, {0, 0}, direction);
        EXPECT_TRUE(hero);
        if (!hero)
            return nullptr;
        // The position is the picture's corner: half a frame of 32 before the centre, 640 - 16 =
        // 624 and 360 - 16 = 344.
        hero->GetState().FindComponent<CTransform>()->SetPositionXY(624, 344);
        Attach(hero);
        return hero;
    }
    static const Rect& Shown(NTileChar& hero)
    {
        return hero.GetState().FindComponent<CSpriteAnimationCtrl>()->GetTextureRect();
    }
    // Thirds have no exact float value, so the rectangles are compared within 1e-5, far less than
    // the 1/8 between two rows or the 1/3 between two columns.
    static void ExpectRect(const Rect& actual, const Rect& expected)
    {
        EXPECT_NEAR(actual.x, expected.x, 1e-5f);
        EXPECT_NEAR(actual.y, expected.y, 1e-5f);
        EXPECT_NEAR(actual.w, expected.w, 1e-5f);
        EXPECT_NEAR(actual.h, expected.h, 1e-5f);
    }
    // The frame column the character shows.
    static int ShownColumn(NTileChar& hero) { return static_cast<int>(std::lround(Shown(hero).x * 3.f)); }
    // 1 is left, 2 right, 3 up and 4 down; a character made with 0 faces down.
    static int32_t Direction(NTileChar& hero) { return hero.GetState().FindComponent<CTileConfiguration>()->direction; }
};

// The idle animations lie in rows 0 to 3 and the walks in rows 4 to 7, each in the order down, up,
// left, right. An idle cycle lasts three times the walk speed, a walk cycle twice: 300 and 200 ms
// at 100.
TEST_F(TileCharTest, TheSheetHoldsEightAnimationsOfItsFramesPerRow)
{
    std::shared_ptr<NTileChar> hero = Hero();
    ASSERT_TRUE(hero);
    EXPECT_EQ(hero->GetNType(), NType::tilemap_char);
    EXPECT_EQ(hero->GetObjData().frame_size_px, (CoreMath::Vector2<int>{32, 32}));
    EXPECT_EQ(hero->GetState()._state_name, L"down.idle");
    // Row 0 is the sheet's top row, but texture y counts from the bottom: (7 - 0) / 8 = 0.875,
    // with a row height of 1/8.
    ExpectRect(Shown(*hero), {0.f, 0.875f, kThird, 0.125f});
    EXPECT_EQ(hero->GetState().FindComponent<CTransform>()->GetBounds(), (CoreMath::Vector3<float>{32, 32, 0}));
    const struct
    {
        const wchar_t* state;
        int32_t row;
        float value;
        float cycleMs; // at the walk speed 100
    } rows[] = {
        {L"down.idle", 0, 3.f, 300.f}, {L"down.walk", 4, 2.f, 200.f}, {L"up.idle", 1, 3.f, 300.f},
        {L"up.walk", 5, 2.f, 200.f},   {L"left.idle", 2, 3.f, 300.f}, {L"left.walk", 6, 2.f, 200.f},
        {L"right.idle", 3, 3.f, 300.f}, {L"right.walk", 7, 2.f, 200.f},
    };
    const auto& infos = hero->GetObjData().state_animation_infos;
    EXPECT_EQ(infos.size(), 8u);
    for (const auto& r : rows)
    {
        SCOPED_TRACE(testing::PrintToString(NHelper::toUtf8(r.state)));
        ASSERT_TRUE(infos.contains(r.state));
        const StateAnimationInfo& info = infos.at(r.state);
        EXPECT_EQ(info.row_index, r.row);
        EXPECT_EQ(info.total_frames, 3);
        EXPECT_EQ(info.animation_time.type, 1);
        EXPECT_EQ(info.animation_time.value, r.value);
        EXPECT_FLOAT_EQ(info.animation_total_time_ms(100), r.cycleMs);
        // The row counted from the top; texture rows from the bottom.
        ExpectRect(*hero->FrameRect(info, 2), {2.f * kThird, (7 - r.row) * 0.125f, kThird, 0.125f});
    }
    // The two other types leave the walk speed out. Type 0 holds the length of the whole cycle,
    // 250 ms whatever the number of frames; type 2 holds the length of one frame, so four frames
    // of 30 ms make 120 ms.
    const StateAnimationInfo total{0, 4, {0, 250.f}};
    const StateAnimationInfo perFrame{0, 4, {2, 30.f}};
    EXPECT_FLOAT_EQ(total.animation_total_time_ms(100), 250.f);
    EXPECT_FLOAT_EQ(perFrame.animation_total_time_ms(100), 120.f);
}

// A running walk decides the state and turns the character; without one the facing does. On x, an
// end below the start is left and above it right; on y, a growing value is down. With walks on
// both axes x wins, even though the y walk was started first.
TEST_F(TileCharTest, WalksAndFacingChooseTheStateShown)
{
    const float kX = 640.f;
    const float kY = 360.f;
    struct Move
    {
        TweenType axis;
        float from;
        float to;
    };
    const struct
    {
        const char* what;
        // The facing the character is made with; directionAfter is the one expected after the
        // update, which differs when a walk turned it or when it was made with 0.
        int32_t direction;
        std::vector<Move> walks;
        const wchar_t* state;
        int32_t row;
        int32_t directionAfter;
    } cases[] = {
        {"facing down", 4, {}, L"down.idle", 0, 4},
        {"facing up", 3, {}, L"up.idle", 1, 3},
        {"facing left", 1, {}, L"left.idle", 2, 1},
        {"facing right", 2, {}, L"right.idle", 3, 2},
        {"facing nowhere", 0, {}, L"down.idle", 0, 4},
        {"x 64 -> 32", 4, {{TweenType::tile_move_x, kX + 32, kX}}, L"left.walk", 6, 1},
        {"x 32 -> 64", 4, {{TweenType::tile_move_x, kX, kX + 32}}, L"right.walk", 7, 2},
        {"y down", 3, {{TweenType::tile_move_y, kY, kY + 32}}, L"down.walk", 4, 4},
        {"y up", 4, {{TweenType::tile_move_y, kY + 32, kY}}, L"up.walk", 5, 3},
        {"x and y: x decides",
         4,
         {{TweenType::tile_move_y, kY, kY + 32}, {TweenType::tile_move_x, kX + 32, kX}},
         L"left.walk",
         6,
         1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::shared_ptr<NTileChar> hero = Hero(c.direction);
        ASSERT_TRUE(hero);
        for (const Move& walk : c.walks)
            ASSERT_TRUE(Walk(*hero, walk.axis, walk.from, walk.to));
        // An update that lasts nothing lets the state follow the walk while the clock stays at 0,
        // which is why column 0 is expected below.
        Tick(0);
        EXPECT_EQ(hero->GetState()._state_name, c.state);
        EXPECT_EQ(Direction(*hero), c.directionAfter);
        ExpectRect(Shown(*hero), {0.f, (7 - c.row) * 0.125f, kThird, 0.125f});
        // The pixel is checked besides the rectangle, because a right rectangle does not show that
        // the frame was drawn.
        EXPECT_EQ(CentrePixel(*hero), FrameColour(0, c.row));
        ClearTree();
        WalkArea(32, 32);
    }
}

// The character starts out facing down (4), so the resting state can only have its direction from
// the walk.
TEST_F(TileCharTest, AfterTheWalkItRestsFacingTheWayItWalked)
{
    const struct
    {
        float from;
        float to;
        const wchar_t* walking;
        const wchar_t* resting;
        int32_t direction;
    } cases[] = {
        {672, 640, L"left.walk", L"left.idle", 1},
        {640, 672, L"right.walk", L"right.idle", 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(NHelper::toUtf8(c.resting)));
        std::shared_ptr<NTileChar> hero = Hero(4);
        ASSERT_TRUE(Walk(*hero, TweenType::tile_move_x, c.from, c.to, 100));
        Tick(50);
        EXPECT_EQ(hero->GetState()._state_name, c.walking);
        // The walk ends within these ticks, which bring the time to 200 ms, and the updates after
        // its end bring the idle state.
        for (int i = 0; i < 3; ++i)
            Tick(50);
        EXPECT_EQ(hero->GetState()._state_name, c.resting);
        EXPECT_EQ(Direction(*hero), c.direction);
        EXPECT_EQ(hero->GetState().FindComponent<CTransform>()->GetPositionXY().x, c.to);
        ClearTree();
        WalkArea(32, 32);
    }
}

// The column is the clock divided by the length of a frame, and the clock starts again at the end
// of the cycle. Idle at 100: 50 ms is column 0, 100 ms column 1, 200 ms column 2, and 300 ms
// starts over at 0.
TEST_F(TileCharTest, CyclesLastThreeCellsIdleAndTwoWalking)
{
    const struct
    {
        const char* what;
        int32_t walkSpeed;
        bool walking;
        // Walking at 100: after 100 ms the clock is in the second frame (66.7 to 133.3 ms), after
        // 150 ms in the third, and at 200 ms the cycle begins again.
        std::vector<int> columns; // shown after each 50 ms tick
    } cases[] = {
        // 100 ms a frame.
        {"idle at 100", 100, false, {0, 1, 1, 2, 2, 0, 0, 1}},
        // About 66.7 ms a frame.
        {"walking at 100", 100, true, {0, 1, 2, 0, 0, 1, 2, 0}},
        // 200 ms a frame.
        {"idle at 200", 200, false, {0, 0, 0, 1, 1, 1, 1, 2}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::shared_ptr<NTileChar> hero = Hero(4);
        // The field holds the walk speed, not the length of the cycle, which is worked out as
        // three or two times this value.
        hero->GetState().FindComponent<CSpriteAnimationCtrl>()->_data.frames_total_duration_ms_override = c.walkSpeed;
        if (c.walking)
        {
            // The walk has to run through all eight ticks, 400 ms: the last pixel is expected from
            // the walking row.
            ASSERT_TRUE(Walk(*hero, TweenType::tile_move_y, 360, 392));
            Tick(0);
        }
        const int32_t row = c.walking ? 4 : 0;
        std::vector<int> shown;
        for (size_t i = 0; i < c.columns.size(); ++i)
        {
            Tick(50);
            shown.push_back(ShownColumn(*hero));
        }
        EXPECT_EQ(shown, c.columns);
        EXPECT_EQ(CentrePixel(*hero), FrameColour(c.columns.back(), row));
        ClearTree();
        WalkArea(32, 32);
    }
}

TEST_F(TileCharTest, ASwitchOfStateGoesOnFromTheFrameTheTimeFallsIn)
{
    // Idle frames last 100 ms, walk frames about 66.7 ms of a 200 ms cycle; the update that
    // switches also advances the clock by its 10 ms.
    const struct
    {
        int idleTicks; // of 50 ms
        // The clock is set to the start of the walk frame that the idle time falls in, then the 10
        // ms are added: 100 ms lies in the frame from 66.667 ms, giving 76.667; 150 ms in the one
        // from 133.333 ms, giving 143.333.
        float walkTime;
        int walkColumn;
    } cases[] = {
        {1, 10.f, 0},
        {2, 76.667f, 1},
        {3, 143.333f, 2},
        // 250 ms falls in a fourth walk frame, from 200 ms: the cycle's start.
        {5, 10.f, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.idleTicks * 50);
        std::shared_ptr<NTileChar> hero = Hero(4);
        for (int i = 0; i < c.idleTicks; ++i)
            Tick(50);
        // Even 250 ms lies within the idle cycle of 300 ms, so the clock has not started over and
        // equals the sum of the ticks.
        ASSERT_FLOAT_EQ(hero->GetObjData().frame_time_passed_ms, c.idleTicks * 50.f);
        ASSERT_TRUE(Walk(*hero, TweenType::tile_move_y, 360, 392));
        Tick(10);
        EXPECT_EQ(hero->GetState()._state_name, L"down.walk");
        EXPECT_NEAR(hero->GetObjData().frame_time_passed_ms, c.walkTime, 0.01f);
        EXPECT_EQ(ShownColumn(*hero), c.walkColumn);
        EXPECT_EQ(CentrePixel(*hero), FrameColour(c.walkColumn, 4));
        ClearTree();
        WalkArea(32, 32);
    }
}

// The clock stops for a walking character placed elsewhere whose walk was also started elsewhere.
// A walk started in the current space keeps it running, and an idle character elsewhere animates
// as usual.
TEST_F(TileCharTest, AWalkStandsStillOutsideTheCurrentScreenSpace)
{
    const std::wstring current = CoreHelper::SysVars().screenSpaceStack.getCurVal().back().name;
    const std::wstring other = L"another space";
    const struct
    {
        const char* what;
        bool walking;
        bool madeHere;
        bool tweenHere;
        float timeAfter;
    } cases[] = {
        {"walking in the current space", true, true, true, 50.f},
        {"walking elsewhere", true, false, false, 0.f},
        {"walking elsewhere, walk started here", true, false, true, 50.f},
        {"idle elsewhere", false, false, false, 50.f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::shared_ptr<NTileChar> hero = Hero(4);
        hero->GetState().FindComponent<CLocation>()->screenspace_name = c.madeHere ? current : other;
        if (c.walking)
        {
            // 100000 ms, so the walk cannot end during the test and turn the case into an idle
            // one.
            ASSERT_TRUE(Walk(*hero, TweenType::tile_move_y, 360, 392, 100000.0, c.tweenHere ? &current : &other));
        }
        // Changes the state with no time passing, so that the next tick alone accounts for the
        // clock.
        Tick(0);
        ASSERT_EQ(hero->GetObjData().frame_time_passed_ms, 0.f);
        Tick(50);
        EXPECT_FLOAT_EQ(hero->GetObjData().frame_time_passed_ms, c.timeAfter);
        ClearTree();
        WalkArea(32, 32);
    }
}

// At the walk speeds 0 and -100 the idle cycle would last 0 and -300 ms. Neither can be divided
// into frames, so the clock goes back to 0 and the first frame shows.
TEST_F(TileCharTest, ACycleOfNoLengthShowsTheFirstFrameAndTheFrameStaysOnTheRow)
{
    std::shared_ptr<NTileChar> hero = Hero(4);
    CSpriteAnimationCtrl& picture = *hero->GetState().FindComponent<CSpriteAnimationCtrl>();
    for (int32_t walkSpeed : {0, -100})
    {
        SCOPED_TRACE(walkSpeed);
        // 150 ms is in column 1 at a walk speed of 100, so a clock left alone would be noticed.
        hero->GetObjData().frame_time_passed_ms = 150.f;
        picture._data.frames_total_duration_ms_override = walkSpeed;
        Tick(50);
        EXPECT_EQ(hero->GetObjData().frame_time_passed_ms, 0.f);
        EXPECT_EQ(ShownColumn(*hero), 0);
        EXPECT_EQ(CentrePixel(*hero), FrameColour(0, 0));
    }

    // A clock beyond its cycle (from a save), frozen outside the current space, shows the
    // row's last frame, not one beyond the sheet's edge.
    picture._data.frames_total_duration_ms_override = 100;
    const std::wstring other = L"another space";
    // Both the walk and the character are put in the other space, the case in which the clock is
    // not advanced and so not wrapped either.
    ASSERT_TRUE(Walk(*hero, TweenType::tile_move_x, 640, 672, 100000.0, &other));
    hero->GetState().FindComponent<CLocation>()->screenspace_name = other;
    Tick(0);
    // Set after the update that changes the state, since that change moves the clock. At 66.7 ms a
    // frame, 5000 ms is about the 75th frame; the column is held at 2, the last of the row.
    hero->GetObjData().frame_time_passed_ms = 5000.f;
    Tick(50);
    EXPECT_EQ(hero->GetObjData().frame_time_passed_ms, 5000.f);
    ExpectRect(Shown(*hero), {2.f * kThird, 0.f, kThird, 0.125f});
    EXPECT_EQ(CentrePixel(*hero), FrameColour(2, 7));
}

// A frame size that is not positive is refused in silence, a sheet that cannot be loaded with one
// error line from Create.
TEST_F(TileCharTest, FrameSizesAndImagesThatAreRefused)
{
    const struct
    {
        const char* what;
        const wchar_t* image;
        CoreMath::Vector2<int> frame;
        // Null where no line may be logged at all; otherwise the text the error line has to hold.
        const wchar_t* error;
    } cases[] = {
        {"no frame width", L"hero.png", {0, 32}, nullptr},
        {"no frame height", L"hero.png", {32, 0}, nullptr},
        {"negative frame", L"hero.png", {-32, 32}, nullptr},
        {"no image", L"missing.png", {32, 32}, L"texture does not exist: /images/missing.png"},
        {"outside the game folder", L"../hero.png", {32, 32}, L"texture does not exist: "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        _log.Clear();
        EXPECT_FALSE(NTileChar::Create(L"hero", c.image, c.frame, {0, 0}, 4));
        if (!c.error)
        {
            EXPECT_TRUE(_log.Lines().empty());
            continue;
        }
        EXPECT_EQ(Errors(c.error), 1u);
        EXPECT_TRUE(_log.ErrorsLoggedIn(c.error, L"Create"));
    }
}

// A sheet narrower than one frame, or with fewer than eight rows, makes a character all the
// same: the rows it lacks lie outside the picture, and a row without frames stays on its
// first frame.
TEST_F(TileCharTest, SheetsShortOfFramesMakeACharacter)
{
    // Frames of 32 x 16 are asked of this sheet: 16 / 32 gives no whole frame a row, and a frame's
    // rectangle is 2.0 wide in texture coordinates.
    Sheet("narrow.png", 1, 8, 16); // 16 x 128
    // Two rows of 32 on a height of 64, so a row is 0.5 high and row 0 starts at y = 1 - 0.5.
    Sheet("short.png", 3, 2, 32);  // 96 x 64
    const struct
    {
        const char* what;
        const wchar_t* image;
        CoreMath::Vector2<int> frame;
        int32_t framesPerRow;
        Rect downIdle;
    } cases[] = {
        {"narrower than a frame", L"narrow.png", {32, 16}, 0, {0.f, 0.875f, 2.f, 0.125f}},
        {"two rows", L"short.png", {32, 32}, 3, {0.f, 0.5f, kThird, 0.5f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        _log.Clear();
        Next(0);
        const std::shared_ptr<NTileChar> hero = NTileChar::Create(L"hero", c.image, c.frame, {0, 0}, 4);
        ASSERT_TRUE(hero);
        EXPECT_EQ(Errors(L""), 0u);
        ASSERT_EQ(hero->GetObjData().state_animation_infos.size(), 8u);
        EXPECT_EQ(hero->GetObjData().state_animation_infos.at(L"down.walk").total_frames, c.framesPerRow);
        ExpectRect(Shown(*hero), c.downIdle);
        hero->GetState().FindComponent<CTransform>()->SetPositionXY(624, 344);
        Attach(hero);
        // Walking down shows row 4, which the sheet does not hold; the clock keeps running.
        ASSERT_TRUE(Walk(*hero, TweenType::tile_move_y, 344, 376, 400));
        // 250 ms of a 400 ms walk, so the walking state is still expected.
        for (int i = 0; i < 5; ++i)
            Tick(50);
        EXPECT_EQ(hero->GetState()._state_name, L"down.walk");
        // With 0 frames, the length of a frame would be a division by zero; its infinity or NaN
        // must not get into the clock.
        EXPECT_TRUE(std::isfinite(hero->GetObjData().frame_time_passed_ms));
        // Drawn for its own sake: no colour is expected of a row outside the picture, only that
        // drawing it goes through.
        CentrePixel(*hero);
        // Saved and loaded, the character comes back as it was made, without error lines.
        const std::string saved = SaveTree();
        ClearTree();
        _log.Clear();
        ASSERT_TRUE(LoadTree(saved));
        EXPECT_EQ(Errors(L""), 0u);
        const auto loaded = std::dynamic_pointer_cast<NTileChar>(CObjHelper::getObjWithName(L"hero"));
        ASSERT_TRUE(loaded);
        // The count of 0 has to survive the load here, although 0 is refused as a saved value on a
        // sheet with three frames a row.
        EXPECT_EQ(loaded->GetObjData().state_animation_infos.at(L"down.walk").total_frames, c.framesPerRow);
        EXPECT_EQ(loaded->GetObjData().state_animation_infos.at(L"right.walk").row_index, 7);
        ClearTree();
    }
}

// Save tests around one character in the middle of a walk: it is compared with a golden file,
// loaded again, or loaded from an edited save.
class TileCharSaveTest : public TileCharTest
{
protected:
    // The walking hero of the golden file: on cell (2, 1), 130 ms into its walk right.
    std::shared_ptr<NTileChar> Walker()
    {
        // Made facing up (3); the walk to the right turns it, so the direction that gets saved is
        // the walk's.
        std::shared_ptr<NTileChar> hero = NTileChar::Create(L"hero", L"hero.png", {32, 32}, {0, 4}, 3);
        if (!hero)
            return nullptr;
        CTileConfiguration& tile = *hero->GetState().FindComponent<CTileConfiguration>();
        tile.SetCurrentTileXY({2, 1});
        // Cell (2, 1) begins at (64, 32) with 32-pixel cells; the offset of 4 adds to y, which
        // gives 36.
        hero->GetState().FindComponent<CTransform>()->SetPositionXY(64, 36);
        Attach(hero);
        Walk(*hero, TweenType::tile_move_x, 64, 96, 400);
        // The walking state starts here with the clock at 0; 13 ticks of 10 ms then bring it to
        // 130 ms, inside the cycle of 200 ms.
        Tick(0);
        for (int i = 0; i < 13; ++i)
            Tick(10);
        return hero;
    }
    // The saved tree with one attribute of the hero's properties (or of one of its "info"
    // elements) set to a text.
    std::string Edited(const std::string& saved, const char* info, const char* attribute, const char* value)
    {
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_string(saved.c_str()));
        pugi::xml_node properties = doc.child("Entities")
                                        .child("obj")
                                        .child("children")
                                        .find_child_by_attribute("obj", "name", "hero")
                                        .child("properties");
        pugi::xml_node target = properties;
        if (info != nullptr)
            target = properties.child("state_animation_infos").find_child_by_attribute("info", "state_name", info);
        EXPECT_TRUE(target);
        // In pugixml, set_value does nothing on an attribute that is absent, so it is added first.
        if (!target.attribute(attribute))
            target.append_attribute(attribute);
        target.attribute(attribute).set_value(value);
        std::ostringstream out;
        doc.save(out);
        return out.str();
    }
};

TEST_F(TileCharSaveTest, TheSavedElementMatchesItsGoldenFile)
{
    std::shared_ptr<NTileChar> hero = Walker();
    ASSERT_TRUE(hero);
    EXPECT_EQ(hero->GetState()._state_name, L"right.walk");
    pugi::xml_document doc;
    ASSERT_TRUE(CObjMgr::GetInstance().SaveToData(doc));
    const pugi::xml_node element =
        doc.child("Entities").child("obj").child("children").find_child_by_attribute("obj", "name", "hero");
    EXPECT_EQ(krwtest::XmlText(element, "  "),
              krwtest::ReadSourceFile("tests/sprites/golden/tilemap_char.xml").value_or("missing"));
}

TEST_F(TileCharSaveTest, ALoadedCharacterGoesOnFromItsSavedTime)
{
    std::shared_ptr<NTileChar> hero = Walker();
    ASSERT_TRUE(hero);
    const float savedTime = hero->GetObjData().frame_time_passed_ms;
    ASSERT_NEAR(savedTime, 130.f, 0.01f);
    // Lets go of the test's pointer, so that it does not keep the old character alive past the
    // clearing of the tree.
    hero.reset();
    const std::string saved = SaveTree();
    ClearTree();
    NoWalkArea();
    // A default changed since does not reach the loaded character.
    CoreHelper::SysVars().default_walk_speed_ms_per_unit.setCurVal(300.f);
    // The update that comes with the load lasts nothing, so the clock can be compared with the
    // saved time itself.
    Next(0);
    ASSERT_TRUE(LoadTree(saved));
    auto loaded = std::dynamic_pointer_cast<NTileChar>(CObjHelper::getObjWithName(L"hero"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetState()._state_name, L"right.walk");
    EXPECT_EQ(loaded->GetObjData().frame_size_px, (CoreMath::Vector2<int>{32, 32}));
    EXPECT_FLOAT_EQ(loaded->GetObjData().frame_time_passed_ms, savedTime);
    EXPECT_EQ(loaded->GetState().FindComponent<CSpriteAnimationCtrl>()->_data.frames_total_duration_ms_override, 100);
    EXPECT_EQ(loaded->GetState().FindComponent<CTileConfiguration>()->offset_from_tile_center,
              (CoreMath::Vector2<int>{0, 4}));
    // 130 ms is just before the third frame, which begins at 133.3 ms; 10 ms later, at 140 ms,
    // column 2 shows.
    EXPECT_EQ(ShownColumn(*loaded), 1);
    Tick(10);
    EXPECT_NEAR(loaded->GetObjData().frame_time_passed_ms, savedTime + 10.f, 0.01f);
    EXPECT_EQ(ShownColumn(*loaded), 2);
    EXPECT_EQ(CentrePixel(*loaded), FrameColour(2, 7));
    // Drawn with no walk area, the character is sorted by its own place, with the draw
    // order's one line for it; nothing else goes wrong.
    EXPECT_LE(Errors(L"FAILED CHECK: result"), 1u);
    EXPECT_EQ(Errors(L""), Errors(L"FAILED CHECK: result"));
}

// The load must keep animations that the sheet itself does not provide, fill in values that an
// animation leaves out, and still let the running walk take over from the saved state.
TEST_F(TileCharSaveTest, AStateOutsideTheSheetIsKeptAndTheCharacterGoesOn)
{
    std::shared_ptr<NTileChar> hero = Walker();
    ASSERT_TRUE(hero);
    hero.reset();
    // A save showing "jump", a state of its own with an animation on the up row; one
    // more state leaves out every value but its name.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(SaveTree().c_str()));
    pugi::xml_node properties = doc.child("Entities")
                                    .child("obj")
                                    .child("children")
                                    .find_child_by_attribute("obj", "name", "hero")
                                    .child("properties");
    properties.attribute("_state_name").set_value("jump");
    pugi::xml_node infos = properties.child("state_animation_infos");
    pugi::xml_node jump = infos.append_child("info");
    jump.append_attribute("state_name") = "jump";
    jump.append_attribute("row_index") = 1;
    jump.append_attribute("total_frames") = 2;
    jump.append_attribute("animation_time.type") = 0;
    jump.append_attribute("animation_time.value") = 500.f;
    // The frame count left out here becomes 1 on loading, as checked below.
    infos.append_child("info").append_attribute("state_name") = "wave";
    std::ostringstream out;
    doc.save(out);

    ClearTree();
    _log.Clear();
    Next(0);
    ASSERT_TRUE(LoadTree(out.str()));
    auto loaded = std::dynamic_pointer_cast<NTileChar>(CObjHelper::getObjWithName(L"hero"));
    ASSERT_TRUE(loaded);
    const auto& infosLoaded = loaded->GetObjData().state_animation_infos;
    ASSERT_TRUE(infosLoaded.contains(L"jump"));
    EXPECT_EQ(infosLoaded.at(L"jump").row_index, 1);
    EXPECT_EQ(infosLoaded.at(L"jump").total_frames, 2);
    EXPECT_EQ(infosLoaded.at(L"jump").animation_time.type, 0);
    EXPECT_EQ(infosLoaded.at(L"jump").animation_time.value, 500.f);
    ASSERT_TRUE(infosLoaded.contains(L"wave"));
    EXPECT_EQ(infosLoaded.at(L"wave").total_frames, 1);
    EXPECT_EQ(infosLoaded.size(), 10u);

    // Its walk goes on: the frames advance and are drawn, frame after frame. The loaded
    // tree has no walk area: the draw order's one line for that, and nothing else.
    EXPECT_EQ(loaded->GetState()._state_name, L"right.walk");
    std::vector<int> columns;
    // The saved "jump" gave way to the walk at the load's update, which went on from the
    // start of the walk frame the saved 130 ms fall in: 66.7 ms, the second of its three
    // frames of 66.7 ms. 10 ms a tick from there.
    for (int i = 0; i < 8; ++i)
    {
        Tick(10);
        columns.push_back(ShownColumn(*loaded));
        EXPECT_EQ(CentrePixel(*loaded), FrameColour(columns.back(), 7));
    }
    // The sixth tick brings the clock to 126.7 ms, the seventh to 136.7 ms, past the start of the
    // third frame at 133.3 ms.
    EXPECT_EQ(columns, (std::vector<int>{1, 1, 1, 1, 1, 1, 2, 2}));
    EXPECT_LE(Errors(L"FAILED CHECK: result"), 1u);
    EXPECT_EQ(Errors(L""), Errors(L"FAILED CHECK: result"));

    // Saved again, the two states go with it.
    const std::string again = SaveTree();
    // The text match also fixes the order in which the attributes are written.
    EXPECT_NE(again.find(R"(state_name="jump" row_index="1" total_frames="2")"), std::string::npos);
    EXPECT_NE(again.find(R"(state_name="wave")"), std::string::npos);
}

// One value of the saved hero is changed per case. A bad animation or clock costs that value only:
// the animation falls back to what the sheet gives and the clock to 0. Without its sheet the
// character cannot be made, and the load reports failure.
TEST_F(TileCharSaveTest, BrokenSavedValuesAreRefused)
{
    std::shared_ptr<NTileChar> hero = Walker();
    ASSERT_TRUE(hero);
    hero.reset();
    const std::string saved = SaveTree();
    // What the sheet gives for left.walk: row 6, three frames, a cycle of twice the walk speed.
    const StateAnimationInfo walk = {6, 3, {1, 2.f}};
    const struct
    {
        const char* what;
        // Null edits the hero's properties. Otherwise the edited animation is left.walk, which the
        // hero, walking right, does not show; its clock therefore stays at 130 ms.
        const char* info;
        const char* attribute;
        const char* value;
        bool loads;
        const wchar_t* error;
        StateAnimationInfo leftWalk; // after the load
        float time;
    } cases[] = {
        {"a usable animation", "left.walk", "animation_time.value", "4", true, nullptr, {6, 3, {1, 4.f}}, 130.f},
        {"type beyond 2", "left.walk", "animation_time.type", "3", true,
         L"0 <= animation_time.type && animation_time.type <= 2", walk, 130.f},
        {"negative type", "left.walk", "animation_time.type", "-1", true,
         L"0 <= animation_time.type && animation_time.type <= 2", walk, 130.f},
        {"no frames", "left.walk", "total_frames", "0", true, L"1 <= total_frames && total_frames <= frames_per_row",
         walk, 130.f},
        {"more frames than the row", "left.walk", "total_frames", "4", true,
         L"1 <= total_frames && total_frames <= frames_per_row", walk, 130.f},
        {"row below the sheet", "left.walk", "row_index", "8", true, L"0 <= row_index && row_index < rows", walk,
         130.f},
        {"row above the sheet", "left.walk", "row_index", "-1", true, L"0 <= row_index && row_index < rows", walk,
         130.f},
        // Kept under its own name; "left.walk" keeps what the sheet gave it.
        {"a state the sheet does not have", "left.walk", "state_name", "left.run", true, nullptr, walk, 130.f},
        {"time not a number", nullptr, "frame_time_passed_ms", "nan", true, L"std::isfinite(value)", walk, 0.f},
        {"time infinite", nullptr, "frame_time_passed_ms", "inf", true, L"std::isfinite(value)", walk, 0.f},
        {"no sheet", nullptr, "filepath", "", false, L"FAILED CHECK: obj \n", walk, 0.f},
        {"sheet outside the game folder", nullptr, "filepath", "/images/../../hero.png", false, L"FAILED CHECK: obj \n",
         walk, 0.f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearTree();
        // Several cases fail the same check, such as the types 3 and -1; each has to report it
        // anew.
        ForgetReportedDataChecks();
        _log.Clear();
        Next(0);
        // Every other object of the tree loads either way.
        EXPECT_EQ(LoadTree(Edited(saved, c.info, c.attribute, c.value)), c.loads);
        auto loaded = std::dynamic_pointer_cast<NTileChar>(CObjHelper::getObjWithName(L"hero"));
        ASSERT_EQ(loaded != nullptr, c.loads);
        if (c.error)
        {
            EXPECT_GE(Errors(c.error), 1u);
        }
        else
        {
            EXPECT_EQ(Errors(L""), 0u);
        }
        if (!loaded)
            continue;
        const StateAnimationInfo& leftWalk = loaded->GetObjData().state_animation_infos.at(L"left.walk");
        EXPECT_EQ(leftWalk.row_index, c.leftWalk.row_index);
        EXPECT_EQ(leftWalk.total_frames, c.leftWalk.total_frames);
        EXPECT_EQ(leftWalk.animation_time.type, c.leftWalk.animation_time.type);
        EXPECT_EQ(leftWalk.animation_time.value, c.leftWalk.animation_time.value);
        EXPECT_NEAR(loaded->GetObjData().frame_time_passed_ms, c.time, 0.01f);
    }
}

} // namespace
