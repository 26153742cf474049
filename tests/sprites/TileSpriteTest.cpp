// Tile sprites: made on a cell of the walk area and drawn there, refused without a walk
// area or a picture, warned about on cells that are not square, walking at the default
// walk speed (cut to whole milliseconds), kept on the grid against ordinary moves, and saved
// with the walk speed they had.

#include "sprites/TileObjectFixture.h"

#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "components/SpriteAnimation.h"
#include "components/TileConfiguration.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "core/CoreHelper.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "foundation/CommandResult.h"
#include "gamestate/SysVars.h"
#include "objects/ObjHelper.h"
#include "sprites/tile/NTileChar.h"
#include "sprites/tile/NTileSprite.h"
#include "support/FailedCheckRecorder.h"
#include "tilemaps/PathfinderMgr.h"

#include <pugixml.hpp>

#include <cmath>
#include <functional>
#include <limits>

using namespace krw;
using namespace tileobjtest;

namespace {

// Text of the condition as the failed check reports it; rewording that condition means changing it
// here too.
constexpr wchar_t kNoWalkArea[] = L"CPathfinderMgr::GetInstance().HasWalkAreaObj()";
constexpr wchar_t kNotSquare[] = L"tilelayer tile width != height. walk speeds may differ";

class TileSpriteTest : public TileObjectTest
{
protected:
    // Tile objects keep their walk speed in the animation's total duration override, as whole
    // milliseconds per cell.
    static int32_t WalkSpeedOf(NObj& obj)
    {
        return obj.GetAbstractState().FindComponent<CSpriteAnimationCtrl>()->_data.frames_total_duration_ms_override;
    }
    // Counts the warnings that contain the text since the log was last cleared. An empty text
    // would match every warning.
    size_t Warnings(std::wstring_view text) const
    {
        size_t count = 0;
        for (const krwtest::LogCapture::Line& line : _log.Lines())
            count += line.type == LogType::Warning && line.text.find(text) != std::wstring::npos ? 1 : 0;
        return count;
    }
    static CommandResult Run(std::wstring_view line)
    {
        ParseInfo info(line);
        info.parse_type = 1;
        return ExecuteLine(info);
    }
};

// Follows one sprite from its making to its pixels: first the state that Create leaves, then the
// placing on a cell, then the drawn picture and its edges.
TEST_F(TileSpriteTest, MadeOnACellItIsDrawnThere)
{
    WalkArea(32, 32);
    Solid("crate.png", 16, 24, {255, 0, 0, 255});
    // The picture's name is in quotes here and plain in the other tests; both forms have to find
    // the file.
    std::shared_ptr<NTileSprite> crate = NTileSprite::Create(L"crate", L"\"crate.png\"", {3, -2});
    ASSERT_TRUE(crate);
    EXPECT_EQ(crate->GetNType(), NType::tilemap_cg);
    sTileSprite& state = crate->GetState();
    CTileConfiguration& tile = *state.FindComponent<CTileConfiguration>();
    EXPECT_EQ(tile.offset_from_tile_center, (CoreMath::Vector2<int>{3, -2}));
    EXPECT_EQ(state.FindComponent<CTransform>()->GetBounds(), (CoreMath::Vector3<float>{16, 24, 0}));
    EXPECT_EQ(state.FindComponent<CTweenCtrl>()->GetExcludedTweenTypesForced(), TileGridExclusions());
    EXPECT_EQ(Warnings(kNotSquare), 0u);

    // Placed as the walk-area command places it: on cell (5, 3), by the cell's centre plus
    // the offset minus half the picture.
    tile.SetCurrentTileXY({5, 3});
    // Cell (5, 3) of 32 pixels has its centre at 5 * 32 + 16 = 176 and 3 * 32 + 16 = 112.
    const CoreMath::Vector2<int> centre = CPathfinderMgr::GetInstance().CellToPixel(5, 3);
    ASSERT_EQ(centre, (CoreMath::Vector2<int>{176, 112}));
    // The position is the top-left corner: x 171, y 98. The 16 x 24 picture then covers x 171 to
    // 186 and y 98 to 121, which are the edges probed below.
    state.FindComponent<CTransform>()->SetPositionXY(176 + 3 - 8, 112 - 2 - 12);
    Attach(crate);
    Frame();
    EXPECT_EQ(At(179, 110), Rgba(255, 0, 0, 255));
    EXPECT_EQ(At(171, 98), Rgba(255, 0, 0, 255)) << "top-left pixel";
    EXPECT_EQ(At(186, 121), Rgba(255, 0, 0, 255)) << "bottom-right pixel";
    EXPECT_EQ(At(170, 110), Rgba(0, 0, 0, 255)) << "left of it";
    EXPECT_EQ(At(179, 122), Rgba(0, 0, 0, 255)) << "below it";

    // The sprite buffer is made on the first draw and kept.
    const std::shared_ptr<CSpriteBuffer> buffer = crate->GetSpriteBuffer();
    ASSERT_TRUE(buffer);
    Frame();
    // A second frame must hand back the same buffer object, not an equal new one.
    EXPECT_EQ(crate->GetSpriteBuffer(), buffer);
}

// The log is not cleared between the two sprites, so the count goes from 1 to 2: the warning is
// given per sprite, not once per walk area. It is a warning alone, as both sprites are made and no
// error is logged.
TEST_F(TileSpriteTest, CellsThatAreNotSquareWarnOnEachSprite)
{
    WalkArea(32, 16);
    Solid("crate.png", 8, 8, {255, 0, 0, 255});
    EXPECT_TRUE(NTileSprite::Create(L"a", L"crate.png", {0, 0}));
    EXPECT_EQ(Warnings(kNotSquare), 1u);
    EXPECT_TRUE(NTileSprite::Create(L"b", L"crate.png", {0, 0}));
    EXPECT_EQ(Warnings(kNotSquare), 2u);
    EXPECT_EQ(Errors(L""), 0u);
}

// A missing walk area shows up as a failed check, a missing picture as an error line, and in both
// cases Create returns null.
TEST_F(TileSpriteTest, WithoutWalkAreaOrPictureThereIsNoSprite)
{
    Solid("crate.png", 8, 8, {255, 0, 0, 255});
    const struct
    {
        const char* what;
        bool walkArea;
        const wchar_t* image;
        bool failedCheck;
        const wchar_t* error;
    } cases[] = {
        {"no walk area", false, L"crate.png", true, nullptr},
        // The picture fails first: the walk area is not looked at.
        {"no walk area, no picture", false, L"missing.png", false, L"texture does not exist:/images/missing.png"},
        {"no picture", true, L"missing.png", false, L"texture does not exist:/images/missing.png"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The walk area is set or cleared explicitly, so that a case does not depend on the one
        // before it.
        if (c.walkArea)
            WalkArea(32, 32);
        else
            NoWalkArea();
        // A new recorder for each case, and a log cleared after the walk area was set up, so that
        // the counts below cover the Create call alone.
        krwtest::FailedCheckRecorder checks;
        _log.Clear();
        EXPECT_FALSE(NTileSprite::Create(L"crate", c.image, {0, 0}));
        ASSERT_EQ(checks.Texts().size(), c.failedCheck ? 1u : 0u);
        // The text is looked at only when one is expected; the assertion above has then made sure
        // that it exists.
        if (c.failedCheck)
        {
            EXPECT_NE(checks.Texts()[0].find(kNoWalkArea), std::wstring::npos) << checks.Texts()[0];
        }
        // The picture's loader may add the file layer's line.
        EXPECT_EQ(Errors(c.error ? c.error : L""), c.error ? 1u : 0u);
    }
}

// Both tile objects take the default walk speed when made.
TEST_F(TileSpriteTest, WalkSpeedIsTheDefaultTruncatedToWholeMilliseconds)
{
    WalkArea(32, 32);
    Solid("crate.png", 8, 8, {255, 0, 0, 255});
    // Frames of 8 x 8, the size the character below is made with.
    Sheet("hero.png", 3, 8, 8);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The cut goes towards zero, so -20.7 becomes -20 and not -21. Values that do not fit are held
    // at the limits of int32_t and NaN becomes 0; a bare cast of those would be undefined
    // behaviour.
    const struct
    {
        const char* what;
        std::optional<float> walkSpeed;
        int32_t expected;
    } cases[] = {
        {"no walk-speed command", std::nullopt, 100},
        {"cut to whole milliseconds", 150.7f, 150},
        {"below one", 0.5f, 0},
        {"zero, from a save", 0.f, 0},
        {"negative, from a save", -20.7f, -20},
        {"not a number, from a save", nan, 0},
        {"beyond an int", 1e12f, std::numeric_limits<int32_t>::max()},
        {"below an int", -1e12f, std::numeric_limits<int32_t>::min()},
    };
    // Both makers return the common base, so one loop puts sprite and character through the same
    // cases.
    const std::function<std::shared_ptr<NObj>()> makers[] = {
        [] { return NTileSprite::Create(L"crate", L"crate.png", {0, 0}); },
        [] { return NTileChar::Create(L"hero", L"hero.png", {8, 8}, {0, 0}, 4); },
    };
    for (const auto& c : cases)
        for (const auto& make : makers)
        {
            SCOPED_TRACE(c.what);
            // The default is read while the object is made, so it has to be set before make()
            // runs.
            CoreHelper::SysVars().default_walk_speed_ms_per_unit.setCurVal(c.walkSpeed.value_or(100.f));
            const std::shared_ptr<NObj> obj = make();
            ASSERT_TRUE(obj);
            EXPECT_EQ(WalkSpeedOf(*obj), c.expected);
        }
}

// The refused moves log an error that names the tween type and leave the position alone. Depth is
// free because it does not take the sprite off its cell.
TEST_F(TileSpriteTest, OnlyDepthAndTileWalksMoveIt)
{
    WalkArea(32, 32);
    Solid("crate.png", 8, 8, {255, 0, 0, 255});
    std::shared_ptr<NTileSprite> crate = Added(NTileSprite::Create(L"crate", L"crate.png", {0, 0}));
    CTransform& transform = *crate->GetState().FindComponent<CTransform>();
    transform.SetPositionXYR(100, 60, 2);
    // The rows share one sprite. The depth move comes last because it leaves the depth at 7, while
    // the rows before it expect 2.
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        const wchar_t* error;
        CoreMath::Vector3<float> after;
    } cases[] = {
        {L"movex crate 300 100", CMD_OK, L"cannot apply tween type: 8 to this object", {100, 60, 2}},
        {L"movey crate 300 100", CMD_OK, L"cannot apply tween type: 9 to this object", {100, 60, 2}},
        {L"movez crate 300 100", CMD_OK, L"cannot apply tween type: 10 to this object", {100, 60, 2}},
        {L"localmovex crate 300 100", CMD_OK, L"cannot apply tween type: 12 to this object", {100, 60, 2}},
        {L"mover crate 7 100", CMD_OK, nullptr, {100, 60, 7}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(NHelper::toUtf8(c.line)));
        _log.Clear();
        Run(c.line);
        // Four ticks of 50 go past the 100 given in the lines, so a move that was wrongly taken
        // would have reached its target by now.
        for (int i = 0; i < 4; ++i)
            Tick(50);
        // Counted by the general text first, so that a refusal of some other tween type does not
        // go unnoticed; the exact line is checked after it.
        EXPECT_EQ(Errors(L"cannot apply tween type"), c.error ? 1u : 0u);
        if (c.error)
        {
            EXPECT_EQ(Errors(c.error), 1u);
        }
        EXPECT_EQ(transform.GetPositionXYR(), c.after);
    }
    // A tile walk is taken and moves it.
    ASSERT_TRUE(Walk(*crate, TweenType::tile_move_x, 100, 132, 100));
    for (int i = 0; i < 4; ++i)
        Tick(50);
    // 32 pixels on, one cell. The comparison is exact because a finished tween leaves the object
    // on its target value.
    EXPECT_EQ(transform.GetPositionXY().x, 132.f);
}

// Saves a sprite, changes everything that Create would look at, and loads it again. What comes
// back can then only stem from the save, apart from the grid's exclusions, which the loader has to
// restore by itself.
TEST_F(TileSpriteTest, SavedSpriteKeepsItsWalkSpeedAndStaysOnTheGrid)
{
    WalkArea(32, 32);
    Solid("crate.png", 8, 8, {255, 0, 0, 255});
    std::shared_ptr<NTileSprite> crate = NTileSprite::Create(L"crate", L"crate.png", {2, 1});
    ASSERT_TRUE(crate);
    crate->GetState().FindComponent<CTileConfiguration>()->SetCurrentTileXY({1, 2});
    // Differs from the 300 set as the default before loading, so the two cannot be mistaken for
    // each other.
    crate->GetState().FindComponent<CSpriteAnimationCtrl>()->_data.frames_total_duration_ms_override = 120;
    Attach(crate);
    // Lets go of the test's own reference before the tree is saved and cleared.
    crate.reset();
    std::string saved = SaveTree();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(saved.c_str()));
    const pugi::xml_node properties =
        doc.child("Entities").child("obj").child("children").find_child_by_attribute("obj", "name", "crate").child("properties");
    // In pugixml a missing node yields an empty one that can be searched further, so this one
    // check covers every step of the path above.
    ASSERT_TRUE(properties);
    EXPECT_TRUE(properties.first_child().empty() && properties.first_attribute().empty()) << "empty properties";

    // The loader makes nothing anew: neither the walk area nor the default is looked at.
    CoreHelper::SysVars().default_walk_speed_ms_per_unit.setCurVal(300.f);
    ClearTree();
    NoWalkArea();
    // Recorded from here on, after the walk area is gone, so a failed check could only come from
    // the edit and the load below.
    krwtest::FailedCheckRecorder checks;
    // A save that leaves the grid's exclusions out cannot free the sprite from the grid.
    const std::string forced = "<_excluded_tween_types_forced>";
    const size_t at = saved.find(forced);
    ASSERT_NE(at, std::string::npos);
    // Cuts the whole element, tags included. The closing tag is one character longer than the
    // opening one because of its slash, hence size() + 1.
    saved.erase(at, saved.find("</_excluded_tween_types_forced>") + forced.size() + 1 - at);
    ASSERT_TRUE(LoadTree(saved));
    // The cast proves that the loader made a tile sprite again and not some more general object.
    auto loaded = std::dynamic_pointer_cast<NTileSprite>(CObjHelper::getObjWithName(L"crate"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(WalkSpeedOf(*loaded), 120);
    EXPECT_EQ(loaded->GetState().FindComponent<CTileConfiguration>()->GetCurrentTileXY(), (CoreMath::Vector2<int>{1, 2}));
    EXPECT_EQ(loaded->GetState().FindComponent<CTileConfiguration>()->offset_from_tile_center,
              (CoreMath::Vector2<int>{2, 1}));
    // The element was cut from the save, so these exclusions were put back during loading.
    EXPECT_EQ(loaded->GetState().FindComponent<CTweenCtrl>()->GetExcludedTweenTypesForced(), TileGridExclusions());
    EXPECT_TRUE(checks.Texts().empty());
    EXPECT_EQ(Errors(L""), 0u);
}

} // namespace
