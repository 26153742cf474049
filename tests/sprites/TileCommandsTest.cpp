// The walk-area commands of tile objects: walkAreaCG (and walkAreaCG0) placing a tile
// sprite on a cell under the walk-area object, the walk speeds, and turning with lookAt
// and direction.

#include "sprites/TileCommandsFixture.h"

#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "components/ColourComponent.h"
#include "components/Node.h"
#include "components/Renderable.h"
#include "components/SpriteAnimation.h"
#include "components/TileConfiguration.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "foundation/CommandResult.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "sprites/NSprite.h"
#include "sprites/tile/NTileChar.h"
#include "sprites/tile/NTileSprite.h"
#include "support/FailedCheckRecorder.h"

#include <string>

using namespace krw;
using namespace tileobjtest;

namespace {

// Command lines for tile objects are run through the fixture's dispatcher helper, and the result
// is read from components, from drawn pixels or from the log. Each test puts up the walk area its
// sprites need, and takes it away where its absence is the point. Making a sprite under a name
// already held by a tile sprite replaces the older one, which lets the loops reuse names. In some
// tables the rows build on each other, so their order matters. The log is emptied before a line
// whose error messages are counted.
TEST_F(TileCommandsTest, WalkAreaCGStandsASpriteOnItsCell)
{
    WalkArea(15, 15);
    Solid("crate.png", 32, 48, {255, 0, 0, 255});
    const struct
    {
        const char* what;
        std::wstring line;
        // The picture is centred on the cell in whole pixels: for cell (2, 1), x is 2 * 15 + 7 -
        // 16 = 21 and y is 1 * 15 + 7 - 24 = -2. The offset (3, -4) is then added, giving (24,
        // -6). The third value is the depth, where 2.7 becomes 2.
        CoreMath::Vector3<float> xyr;
        float alpha;
    } cases[] = {
        {"centred on the cell", L"walkAreaCG crate crate.png 2 1 0 0 0", {21, -2, 0}, 255},
        {"shifted by the offset", L"walkAreaCG crate crate.png 2 1 0 3 -4", {24, -6, 0}, 255},
        {"integer depth and cell", L"walkAreaCG crate crate.png 2.9 1 2.7 0 0", {21, -2, 2}, 255},
        {"the 0 form starts transparent", L"walkAreaCG0 crate crate.png 2 1 0 0 0", {21, -2, 0}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Run(c.line), CMD_OK);
        // The cast gives null for an object of another type, so the assertion checks the type as
        // well as the presence.
        auto crate = std::dynamic_pointer_cast<NTileSprite>(Find(L"crate"));
        ASSERT_TRUE(crate);
        NState_Abstract& state = crate->GetState();
        EXPECT_EQ(state.FindComponent<CTransform>()->GetPositionXYR(), c.xyr);
        EXPECT_EQ(Tile(*crate).GetCurrentTileXY(), (CoreMath::Vector2<int>{2, 1}));
        EXPECT_EQ(state.FindComponent<CColour>()->GetColour().a, c.alpha);
        EXPECT_EQ(state.FindComponent<CRenderable>()->_same_z_resolution, 1);
        EXPECT_EQ(state.FindComponent<CNode>()->GetParent(), WalkLayer().get());
        EXPECT_TRUE(crate->GetSpriteBuffer()) << "drawn once at once";
        // The replaced crate is swept out first, so the count below covers living children only.
        CObjMgr::GetInstance().RemoveDead();
        EXPECT_EQ(WalkChildren(), 1u) << "the older crate is replaced";
    }

    // Seen where it stands: cell (5, 4) has its centre at (82, 67).
    ASSERT_EQ(Run(L"walkAreaCG crate crate.png 5 4 0 0 0"), CMD_OK);
    // A frame has to be drawn before pixels can be read.
    Frame();
    EXPECT_EQ(At(82, 67), Rgba(255, 0, 0, 255));
    // The 32 by 48 picture centred at (82, 67) starts at (82 - 16, 67 - 24) = (66, 43) and ends at
    // (97, 90), so x = 65 and y = 91 lie just outside.
    EXPECT_EQ(At(66, 43), Rgba(255, 0, 0, 255)) << "top-left pixel";
    EXPECT_EQ(At(97, 90), Rgba(255, 0, 0, 255)) << "bottom-right pixel";
    EXPECT_EQ(At(65, 67), Rgba(0, 0, 0, 255));
    EXPECT_EQ(At(82, 91), Rgba(0, 0, 0, 255));
}

TEST_F(TileCommandsTest, WalkAreaCGLinesThatMakeNothing)
{
    Solid("crate.png", 8, 8, {255, 0, 0, 255});
    Solid("pic.png", 8, 8, {0, 255, 0, 255});
    const struct
    {
        const char* what;
        bool walkArea;
        std::wstring line;
        CommandResult result;
        // Null where only the result is compared and no message text is looked for.
        const wchar_t* error;
    } cases[] = {
        {"no walk area", false, L"walkAreaCG crate crate.png 1 1 0 0 0", CMD_ERROR, L"walk area does not exist"},
        {"a cell that is no number", true, L"walkAreaCG crate crate.png one 1 0 0 0", CMD_INVALID_TOKENS, nullptr},
        {"an offset that is no number", true, L"walkAreaCG crate crate.png 1 1 0 0 y", CMD_INVALID_TOKENS, nullptr},
        {"no picture", true, L"walkAreaCG crate nothing.png 1 1 0 0 0", CMD_ERROR, nullptr},
        {"a name another type holds", true, L"walkAreaCG pic crate.png 1 1 0 0 0", CMD_ERROR, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearTree();
        if (c.walkArea)
            WalkArea(32, 32);
        else
            NoWalkArea();
        // This object holds the name pic with the type cg, so the last row cannot make a tile
        // sprite of that name. Unlike an older tile sprite, it must not be replaced.
        std::shared_ptr<NSprite> pic = NSprite::Create(NType::cg, L"pic", L"pic.png");
        Attach(pic);
        krwtest::FailedCheckRecorder checks;
        _log.Clear();
        EXPECT_EQ(Run(c.line), c.result);
        EXPECT_FALSE(Find(L"crate"));
        // Comparing pointers shows that the very same object survived, not a new one under its
        // name.
        EXPECT_EQ(Find(L"pic"), pic);
        EXPECT_TRUE(checks.Texts().empty());
        if (c.error)
        {
            EXPECT_EQ(Errors(c.error), 1u);
        }
    }
}

TEST_F(TileCommandsTest, WalkSpeeds)
{
    WalkArea(32, 32);
    Solid("crate.png", 8, 8, {255, 0, 0, 255});
    Crate(L"crate", 1, 1);
    // The rows run in order on one crate and one default: after the first row sets 250, the
    // refused lines must leave it at 250, and the default stays 100 until it is set to 150.7.
    const struct
    {
        std::wstring line;
        CommandResult result;
        // The crate's speed is a whole number, so 250.9 is stored as 250, while the default keeps
        // its fraction.
        int32_t crateSpeed;
        float defaultSpeed;
        const wchar_t* error;
    } cases[] = {
        {L"walkSpeed crate 250.9", CMD_OK, 250, 100.f, nullptr},
        {L"walkSpeed crate 0", CMD_INVALID_TOKENS, 250, 100.f, nullptr},
        {L"walkSpeed crate -3", CMD_INVALID_TOKENS, 250, 100.f, nullptr},
        {L"walkSpeed crate fast", CMD_INVALID_TOKENS, 250, 100.f, nullptr},
        {L"walkSpeed nobody 120", CMD_ERROR, 250, 100.f,
         L"target: nobody does not exist or is not a valid tilemap_cg or tilemap_char"},
        {L"walkSpeed walk 120", CMD_ERROR, 250, 100.f,
         L"target: walk does not exist or is not a valid tilemap_cg or tilemap_char"},
        {L"defaultWalkSpeed 150.7", CMD_OK, 250, 150.7f, nullptr},
        {L"defaultWalkSpeed 0", CMD_INVALID_TOKENS, 250, 150.7f, nullptr},
        {L"defaultWalkSpeed slow", CMD_INVALID_TOKENS, 250, 150.7f, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(NHelper::toUtf8(c.line)));
        _log.Clear();
        EXPECT_EQ(Run(c.line), c.result);
        // A tile object's walk speed is kept in its sprite animation, as the override of the total
        // duration of the frames.
        EXPECT_EQ(Find(L"crate")->GetAbstractState().FindComponent<CSpriteAnimationCtrl>()
                      ->_data.frames_total_duration_ms_override,
                  c.crateSpeed);
        EXPECT_FLOAT_EQ(CoreHelper::SysVars().default_walk_speed_ms_per_unit.getCurVal(), c.defaultSpeed);
        if (c.error)
        {
            EXPECT_EQ(Errors(c.error), 1u);
        }
    }
    // A sprite made afterwards walks at the new default.
    Crate(L"box", 2, 2);
    // The default of 150.7 loses its fraction when it is copied into the new sprite's whole-number
    // field.
    EXPECT_EQ(Find(L"box")->GetAbstractState().FindComponent<CSpriteAnimationCtrl>()
                  ->_data.frames_total_duration_ms_override,
              150);

    // Without a walk area: the failed check, at error level (the script's mistake shows no
    // fatal box).
    NoWalkArea();
    krwtest::FailedCheckRecorder checks;
    _log.Clear();
    // The name and the number are well formed, so the refusal comes from the missing walk area, as
    // the logged check confirms.
    EXPECT_EQ(Run(L"walkSpeed crate 300"), CMD_INVALID_TOKENS);
    EXPECT_TRUE(checks.Texts().empty());
    EXPECT_EQ(Errors(L"FAILED CHECK: CPathfinderMgr::GetInstance().HasWalkAreaObj()"), 1u);
    EXPECT_EQ(Errors(L"FUNCTION:Execute_walkSpeed"), 1u);
}

TEST_F(TileCommandsTest, LookAtTurnsTowardTheOtherCell)
{
    WalkArea(32, 32);
    Solid("crate.png", 8, 8, {255, 0, 0, 255});
    Crate(L"me", 2, 2);
    const struct
    {
        const char* what;
        CoreMath::Vector2<int> other;
        // The values are 1 for left, 2 for right, 3 for up and 4 for down. A difference in column
        // decides before one in row: from (2, 2) toward (1, 0) the row differs more, yet the
        // result is left.
        int32_t direction;
    } cases[] = {
        {"same cell", {2, 2}, 0},   {"left, above", {1, 0}, 1}, {"left, below", {0, 3}, 1},
        {"right, above", {3, 1}, 2}, {"below", {2, 3}, 4},      {"above", {2, 0}, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each turn replaces the object other with one on the new cell, while me stays and keeps
        // its direction from row to row.
        Crate(L"other", c.other.x, c.other.y);
        EXPECT_EQ(Run(L"lookAt me other"), CMD_OK);
        EXPECT_EQ(Tile(*Find(L"me")).direction, c.direction);
    }
    _log.Clear();
    EXPECT_EQ(Run(L"lookAt me nobody"), CMD_ERROR);
    EXPECT_EQ(Errors(L"target: nobody does not exist, or is not a tilemap_cg || tilemap_char"), 1u);
    // The object walk exists, so this is refused for its type and not for a missing name.
    EXPECT_EQ(Run(L"lookAt me walk"), CMD_ERROR) << "a tile layer is no tile object";
}

TEST_F(TileCommandsTest, DirectionTurnsTileObjectsAndTheCharacterShowsIt)
{
    WalkArea(32, 32);
    Solid("crate.png", 8, 8, {255, 0, 0, 255});
    Sheet("hero.png", 3, 8, 32);
    Crate(L"crate", 1, 1);
    std::shared_ptr<NTileChar> hero = NTileChar::Create(L"hero", L"hero.png", {32, 32}, {0, 0}, 4);
    ASSERT_TRUE(hero);
    // The hero stands well away from the crate, which covers x and y from 32 in cell (1, 1).
    hero->GetState().FindComponent<CTransform>()->SetPositionXY(600, 300);
    Attach(hero);
    std::shared_ptr<NSprite> pic = NSprite::Create(NType::cg, L"pic", L"crate.png");
    Attach(pic);
    const struct
    {
        const wchar_t* word;
        int32_t direction;
        const wchar_t* state;
        // The row of the sheet whose picture is expected: down is 0, up 1, left 2 and right 3,
        // which differs from the order of the direction values.
        int row;
    } cases[] = {
        {L"left", 1, L"left.idle", 2}, {L"right", 2, L"right.idle", 3}, {L"up", 3, L"up.idle", 1},
        {L"down", 4, L"down.idle", 0}, {L"sideways", 4, L"down.idle", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(NHelper::toUtf8(c.word)));
        // Targets are separated by commas and the direction is the last word. The picture has no
        // tile configuration, yet its presence does not make the line fail.
        EXPECT_EQ(Run(fmt::format(L"direction crate, hero, pic {}", c.word)), CMD_OK);
        EXPECT_EQ(Tile(*Find(L"crate")).direction, c.direction);
        EXPECT_EQ(Tile(*hero).direction, c.direction);
        // The direction is set as soon as the command returns; the hero's state name and picture
        // are read only after a tick has let it update.
        Tick(16);
        EXPECT_EQ(hero->GetState()._state_name, c.state);
        EXPECT_EQ(CentrePixel(*hero), FrameColour(0, c.row));
    }
    EXPECT_FALSE(pic->GetState().HasComponent<CTileConfiguration>()) << "passed over";
    EXPECT_EQ(Run(L"direction crate, hero"), CMD_INVALID_TOKENS) << "every word names a target";
}

} // namespace
