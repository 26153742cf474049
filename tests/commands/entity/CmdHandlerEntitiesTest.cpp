// The commands that put pictures and empty objects on screen, run through ExecuteLine on
// the engine started in-process on a temporary game folder with an offscreen GL context:
// their token layouts, the "0" variants, the background fetch and its rerun, replacing by
// name, and the checks that leave the old object in place.

#include "buffers/SpriteScene.h"

#include "buffers/TextureMgr.h"
#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "components/ColourComponent.h"
#include "components/Node.h"
#include "components/Renderable.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "expr/VNVar.h"
#include "foundation/Helper.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "objects/NRoot.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "render/RenderMgr.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "sprites/NEmpty.h"
#include "sprites/NSoundSprite.h"
#include "sprites/NSprite.h"
#include "sprites/effects/NFlowCG.h"
#include "sprites/effects/NNineCG.h"

#include <cmath>
#include <optional>

using namespace krw;
using namespace spritetest;

namespace {

using Vector3 = CoreMath::Vector3<float>;

// Fixture for the table-driven tests below. SetUp starts the engine and caches the shared images,
// a test passes a line to Run, finds the object again by name with Find, compares what it carries,
// and calls ClearTree before the next row. Rows mostly reuse one object name, so a row that left
// its object behind would change what the next row finds.
class CmdHandlerEntitiesTest : public SpriteScene
{
protected:
    // The base SetUp goes first, since the main parser and the game folder of _engine are used
    // straight after it.
    void SetUp() override
    {
        SpriteScene::SetUp();
        // Positions name the centre of an object, as a game sets it.
        Main().obj_create_origin.setCurVal({0.5f, 0.5f, 0.f});
        // Lines that name one of these images get their final result from a single Run. A test
        // that wants to see the fetch writes its own file with Data and leaves out the cache step.
        for (const char* image : {"room.png", "hall.png", "girl.png", "a.png", "b.png", "sea.png", "box.png"})
            Place(image);
    }

    // Dereferences the main parser unchecked, so it may only be called once the engine is started.
    static Parser& Main() { return *CParserMgr::GetInstance().MainParser(); }

    // A 64 x 32 image, fetched and cached as a command would find it the second time.
    void Place(const std::string& image)
    {
        // The file has to be written before GetResource reads it. A failed assertion leaves only
        // this helper and the loop in SetUp goes on, but gtest then skips the test body.
        _engine.Game().Data("Images/" + image, PngOf(64, 32));
        ASSERT_TRUE(CTextureMgr::GetInstance().GetResource(NFilepath(L"Images/" + NHelper::fromUtf8(image)),
                                                           LIFETIME_DEFAULT));
    }

    // Parses the line anew on each call and retries nothing. CMD_WAIT_FETCH therefore comes back
    // to the test, which plays the rerun by calling Run with the same line again.
    static CommandResult Run(const std::wstring& line) { return ExecuteLine(ParseInfo(line)); }

    static std::shared_ptr<NObj> Find(const std::wstring& name) { return CObjHelper::getObjWithName(name); }
    // Counts the direct children of the root whatever their name, so it also notices an object
    // that Find could not look up.
    static size_t RootChildCount()
    {
        return CoreHelper::Entities().pRoot->GetAbstractState().FindComponent<CNode>()->GetChildren().size();
    }

    // Where the object's create origin lies, and its depth and camera relationship.
    struct Placement
    {
        // The x and y of the create origin, and r as the third value of the object's position.
        float x, y, r;
        // The tables below tie the values to keywords: 0 without one, 1 for on_camera, 2 for
        // 2DView and 4 for lock_y.
        int32_t camera;
        // Within float rounding of the placement arithmetic.
        friend bool operator==(const Placement& a, const Placement& b)
        {
            // The tolerance is far smaller than the gap between the number conversions: -3.9 kept,
            // cut to -3 or floored to -4 are still told apart. The camera value must match
            // exactly.
            return std::abs(a.x - b.x) < 1e-3f && std::abs(a.y - b.y) < 1e-3f && std::abs(a.r - b.r) < 1e-3f &&
                   a.camera == b.camera;
        }
        // Lets gtest print a readable placement when a comparison fails.
        friend std::ostream& operator<<(std::ostream& out, const Placement& p)
        {
            return out << "(" << p.x << ", " << p.y << ") r " << p.r << " camera " << p.camera;
        }
    };
    // Reads the position at the create origin, which SetUp puts at the centre. The numbers of a
    // command line can so be compared directly, without adding half of the image size. The object
    // must have a transform and a renderable component, as both are dereferenced unchecked.
    static Placement PlacementOf(NObj& obj)
    {
        CTransform& transform = *obj.GetAbstractState().FindComponent<CTransform>();
        const Vector3 at = transform.GetPositionAtCreateOrigin();
        return {at.x, at.y, transform.GetPositionXYR().z,
                obj.GetAbstractState().FindComponent<CRenderable>()->_camera_relationship};
    }

    // Counts only lines of type Error among those captured, so a test clears the log first to
    // leave out what its preparation wrote.
    size_t ErrorLines()
    {
        size_t count = 0;
        for (const krwtest::LogCapture::Line& line : _log.Lines())
            count += line.type == LogType::Error ? 1 : 0;
        return count;
    }

    // Takes the objects out first and then sweeps the dead ones. A root is still there afterwards,
    // since tests count its children after a clear.
    void ClearTree()
    {
        CObjMgr::GetInstance().RemoveEntities();
        CObjMgr::GetInstance().RemoveDead();
    }
};

// The optional numbers are x, y and r in that order, and a missing one falls back to 640, 360 or
// 0. Fractions are cut towards zero: 10.7 becomes 10 and -3.9 becomes -3, where flooring would
// give -4. In "left 100" the word ends the numbers, so 100 is not taken as x.
TEST_F(CmdHandlerEntitiesTest, BackgroundNumbersAreTakenInOrderUpToTheFirstOtherWord)
{
    const struct
    {
        const wchar_t* line;
        // Written to the main parser for each row. The last row has no keyword and still ends up
        // with camera 1 because of it.
        bool autoOnCamera;
        Placement placement;
    } cases[] = {
        {L"bg back room.png", false, {640, 360, 0, 0}},
        {L"bg back room.png 100", false, {100, 360, 0, 0}},
        {L"bg back room.png 10.7 -3.9", false, {10, -3, 0, 0}},
        {L"bg back room.png 10 20 5.9", false, {10, 20, 5, 0}},
        {L"bg back room.png 2DView", false, {640, 360, 0, 2}},
        {L"bg back room.png 0 0 on_camera", false, {0, 0, 0, 1}},
        {L"bg back room.png left 100", false, {640, 360, 0, 0}},
        {L"bg back room.png", true, {640, 360, 0, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        Main().auto_on_camera.setCurVal(c.autoOnCamera);
        ASSERT_EQ(Run(c.line), CMD_OK);
        const std::shared_ptr<NObj> back = Find(L"back");
        ASSERT_TRUE(back);
        EXPECT_EQ(back->GetNType(), NType::bg);
        EXPECT_EQ(PlacementOf(*back), c.placement);
        ClearTree();
    }
}

// Here all three numbers are required and cg keeps their fractions, so 10.7 -3.9 5.5 arrive
// unchanged, unlike bg. The token after them is read as the camera keyword and later words are
// ignored. A word where a number belongs gives CMD_INVALID_TOKENS, while an empty name is well
// formed and fails with CMD_ERROR.
TEST_F(CmdHandlerEntitiesTest, CharacterAndEmptyObjectLayouts)
{
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        // Without a value the row expects that no object is made.
        std::optional<Placement> placement;
    } cases[] = {
        {L"cg c girl.png 10.7 -3.9 5.5", CMD_OK, Placement{10.7f, -3.9f, 5.5f, 0}},
        {L"cg c girl.png 1 2 3 on_camera", CMD_OK, Placement{1, 2, 3, 1}},
        {L"cg c girl.png 1 2 3 lock_y unread", CMD_OK, Placement{1, 2, 3, 4}},
        {L"cg c girl.png 0 0 left", CMD_INVALID_TOKENS, std::nullopt},
        {L"empty c 10 20 5", CMD_OK, Placement{10, 20, 5, 0}},
        {L"empty c 10 20 5 2DView", CMD_OK, Placement{10, 20, 5, 2}},
        {L"empty c 10 x 5", CMD_INVALID_TOKENS, std::nullopt},
        {L"empty \"\" 0 0 0", CMD_ERROR, std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        EXPECT_EQ(Run(c.line), c.result);
        const std::shared_ptr<NObj> obj = Find(L"c");
        // Stops the test when only one of the two is present, so the placement can be dereferenced
        // below whenever there is an object.
        ASSERT_EQ(bool(obj), c.placement.has_value());
        if (obj)
        {
            EXPECT_EQ(PlacementOf(*obj), *c.placement);
        }
        // Covers the row with the empty name too: an object made there would not be found as "c",
        // but it would be a child of the root.
        EXPECT_EQ(RootChildCount(), c.placement ? 1u : 0u);
        ClearTree();
    }
    // Too few words never reach the handler.
    EXPECT_NE(Run(L"cg c girl.png 0 0"), CMD_OK);
    // The result above is only known not to be CMD_OK, so the log text shows that the line failed
    // at matching.
    EXPECT_TRUE(_log.Contains(L"unmatched line: 'cg c girl.png 0 0'"));
    EXPECT_EQ(RootChildCount(), 0u);
}

// Each pair of rows differs only in the "0" after the command name. The plain form starts with
// alpha 255 and the other with alpha 0.
TEST_F(CmdHandlerEntitiesTest, TheZeroVariantStartsFullyTransparent)
{
    const struct
    {
        const wchar_t* line;
        NType type;
        float alpha;
    } cases[] = {
        {L"bg o room.png", NType::bg, 255.f},    {L"bg0 o room.png", NType::bg, 0.f},
        {L"cg o girl.png 0 0 0", NType::cg, 255.f}, {L"cg0 o girl.png 0 0 0", NType::cg, 0.f},
        {L"empty o 0 0 0", NType::empty, 255.f}, {L"empty0 o 0 0 0", NType::empty, 0.f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        ASSERT_EQ(Run(c.line), CMD_OK);
        const std::shared_ptr<NObj> obj = Find(L"o");
        ASSERT_TRUE(obj);
        EXPECT_EQ(obj->GetNType(), c.type);
        const CoreMath::Colour colour = obj->GetAbstractState().FindComponent<CColour>()->GetColour();
        // Compares the whole colour, so a variant that also changed red, green or blue would fail.
        EXPECT_EQ(colour, CoreMath::Colour(255.f, 255.f, 255.f, c.alpha));
        ClearTree();
    }
}

// Follows one line through both of its runs. The first finds no cached texture, starts the fetch
// and returns CMD_WAIT_FETCH without an object or an error; the second starts from the beginning
// and makes the picture.
TEST_F(CmdHandlerEntitiesTest, AnImageNotYetFetchedMakesTheCommandRunAgain)
{
    // Only the file is written here. Using Place would also cache the texture and the first run
    // would succeed at once.
    _engine.Game().Data("Images/fresh.png", PngOf(64, 32));
    _log.Clear();
    EXPECT_EQ(Run(L"bg back fresh.png"), CMD_WAIT_FETCH);
    EXPECT_FALSE(Find(L"back"));
    EXPECT_EQ(ErrorLines(), 0u);
    // The background work must be finished before the rerun, or the second run could find the
    // image still on its way.
    ASSERT_TRUE(_engine.DrainWorker());
    EXPECT_EQ(Run(L"bg back fresh.png"), CMD_OK);
    // One child after two runs shows that the waiting run left nothing half made in the tree.
    EXPECT_EQ(RootChildCount(), 1u);
    EXPECT_EQ(ErrorLines(), 0u);
}

// Fixes the order of the checks: the image comes first, the name afterwards. A command that waits
// for its image has therefore not yet complained about the name, and the conflict is not logged
// again on the rerun.
TEST_F(CmdHandlerEntitiesTest, ANameConflictIsReportedOnceTheImageIsAtHand)
{
    ASSERT_EQ(Run(L"bg back room.png"), CMD_OK);
    _engine.Game().Data("Images/fresh.png", PngOf(64, 32));
    _log.Clear();
    EXPECT_EQ(Run(L"cg back fresh.png 0 0 0"), CMD_WAIT_FETCH);
    EXPECT_EQ(ErrorLines(), 0u) << "the first run only starts the fetch";
    ASSERT_TRUE(_engine.DrainWorker());
    EXPECT_EQ(Run(L"cg back fresh.png 0 0 0"), CMD_ERROR);
    // The log is not cleared between the two runs, so the count of one covers both.
    EXPECT_EQ(_log.Count(L"name:'back' is being used by different ntype! (actual: bg) (search_range: cg)"), 1u);
    EXPECT_EQ(Find(L"back")->GetNType(), NType::bg);
}

TEST_F(CmdHandlerEntitiesTest, ASecondPictureOfTheSameNameReplacesTheFirst)
{
    ASSERT_EQ(Run(L"bg back room.png"), CMD_OK);
    // Holding the pointer keeps the first object in memory, so that its state can still be asked
    // for after it was replaced.
    const std::shared_ptr<NObj> first = Find(L"back");
    ASSERT_TRUE(first);
    EXPECT_TRUE(std::dynamic_pointer_cast<NSprite>(first)->GetSpriteBuffer()) << "drawn once when made";
    ASSERT_EQ(Run(L"bg back hall.png"), CMD_OK);
    // The old object is dead as soon as the second command returns, before RemoveDead sweeps it.
    EXPECT_FALSE(first->IsAlive());
    CObjMgr::GetInstance().RemoveDead();
    ASSERT_EQ(RootChildCount(), 1u);
    const std::shared_ptr<NObj> second = Find(L"back");
    ASSERT_TRUE(second);
    // The animation name is the image token as written in the line, without the Images folder.
    EXPECT_EQ(second->GetAbstractState().FindComponent<CSpriteAnimationCtrl>()->GetAnimName(), L"hall.png");
}

// Looking up a name includes the type the command makes. A bg named back blocks both cg and empty,
// and the message names the actual type as well as the type searched for.
TEST_F(CmdHandlerEntitiesTest, ANameOfAnotherTypeIsRefusedAndTheOwnerStays)
{
    ASSERT_EQ(Run(L"bg back room.png"), CMD_OK);
    const std::shared_ptr<NObj> back = Find(L"back");
    const struct
    {
        const wchar_t* line;
        const wchar_t* range;
    } cases[] = {
        {L"cg back girl.png 0 0 0", L"cg"},
        {L"empty back 0 0 0", L"empty"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        // Cleared in each row, so that the count of one below belongs to this line alone.
        _log.Clear();
        EXPECT_EQ(Run(c.line), CMD_ERROR);
        EXPECT_EQ(_log.Count(std::wstring(L"name:'back' is being used by different ntype! (actual: bg) (search_range: ") +
                             c.range + L")"),
                  1u);
        // Compares pointers, which also rules out that the background was removed and made again.
        EXPECT_EQ(Find(L"back"), back);
        EXPECT_TRUE(back->IsAlive());
    }
    Frame();
    // A single render call also means that neither refused command left anything to draw.
    EXPECT_EQ(Render().GetRenderCallCount(), 1) << "the background is still drawn";
}

TEST_F(CmdHandlerEntitiesTest, ANameTheTreeRefusesLeavesTheOldObjectInPlace)
{
    // A saved game may hold an object whose name no command could give.
    std::shared_ptr<NSprite> old = NSprite::Create(NType::bg, L"1a", L"room.png");
    ASSERT_TRUE(old);
    // Adding the child straight to the root's node goes around the name check of AddToEntities,
    // which would refuse "1a".
    ASSERT_TRUE(CoreHelper::Entities().pRoot->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>()->AddChild(old));
    // The type check passes, as both objects are bg, and the refusal comes only when the new
    // picture is added to the tree. The old one must therefore not be removed before the new one
    // is in.
    EXPECT_EQ(Run(L"bg 1a hall.png"), CMD_ERROR);
    EXPECT_EQ(_log.Count(L"(AddToEntities) name:1a is not a valid object name"), 1u);
    EXPECT_TRUE(old->IsAlive());
    EXPECT_EQ(Find(L"1a"), old);
}

// Traces one evaluation: "{{x}}" gives the text "{{y}}", and that text is the name. A second
// evaluation would give "back", which belongs to a bg, and the cg would be refused.
TEST_F(CmdHandlerEntitiesTest, AnEvaluatedNameIsLookedUpAsItIs)
{
    // x holds text that would name "back" if it were evaluated once more.
    CoreHelper::SysVars().variables.getCurVal()[L"y"] = VNVar(L"back", VNVarRange::DATA);
    CoreHelper::SysVars().variables.getCurVal()[L"x"] = VNVar(L"{{y}}", VNVarRange::DATA);
    ASSERT_EQ(Run(L"bg back room.png"), CMD_OK);
    _log.Clear();
    EXPECT_EQ(Run(L"cg \"{{x}}\" girl.png 0 0 0"), CMD_OK);
    EXPECT_FALSE(_log.Contains(L"is being used by different ntype")) << "the name is not evaluated a second time";
    // The braces are part of the object's name here and are looked up literally.
    const std::shared_ptr<NObj> made = Find(L"{{y}}");
    ASSERT_TRUE(made) << "the name checked is the name the object was made with";
    EXPECT_EQ(made->GetNType(), NType::cg);
    EXPECT_TRUE(Find(L"back")->IsAlive());
    EXPECT_EQ(Find(L"back")->GetNType(), NType::bg);
}

// After the sound name and the number behind it come pairs of a threshold and an image, with the
// base image held under threshold 0. In "2 20 a.png" two numbers stand in a row before the first
// image, so 2 is the transition type and 20 the threshold; with "20 a.png" the transition stays 1.
// A number left after the pairs is the offset, and a camera keyword may stand there instead.
TEST_F(CmdHandlerEntitiesTest, SoundReactiveImagePairsOffsetAndCamera)
{
    using Thresholds = std::map<int32_t, std::wstring>;
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        // Threshold to image name. The base image of the line is always expected under key 0.
        Thresholds thresholds;
        int32_t transition;
        int32_t offset;
        Placement placement;
    } cases[] = {
        {L"sound_cg s room.png 10.7 -3.9 5 voice 100 20 a.png 50 b.png", CMD_OK,
         {{0, L"room.png"}, {20, L"a.png"}, {50, L"b.png"}}, 1, 0, {10, -3, 5, 0}},
        {L"sound_cg s room.png 0 0 0 voice 100 2 20 a.png", CMD_OK, {{0, L"room.png"}, {20, L"a.png"}}, 2, 0,
         {0, 0, 0, 0}},
        {L"sound_cg s room.png 0 0 0 voice 100 20 a.png 30", CMD_OK, {{0, L"room.png"}, {20, L"a.png"}}, 1, 30,
         {0, 0, 0, 0}},
        {L"sound_cg s room.png 0 0 0 voice 100 20 a.png on_camera", CMD_OK, {{0, L"room.png"}, {20, L"a.png"}}, 1, 0,
         {0, 0, 0, 1}},
        // A number before a number ends the pairs: the first is the offset, the second unread.
        {L"sound_cg s room.png 0 0 0 voice 100 20 a.png 30 40", CMD_OK, {{0, L"room.png"}, {20, L"a.png"}}, 1, 30,
         {0, 0, 0, 0}},
        {L"sound_cg s room.png 0 0 0 voice 100 x a.png", CMD_INVALID_TOKENS, {}, 0, 0, {}},
        {L"sound_cg s room.png 0 x 0 voice 100 20 a.png", CMD_INVALID_TOKENS, {}, 0, 0, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        // Asserted, because the expectations below only make sense once the result is the expected
        // one.
        ASSERT_EQ(Run(c.line), c.result);
        // The cast gives null both when nothing has the name and when the object is of another
        // type.
        const auto sprite = std::dynamic_pointer_cast<NSoundSprite>(Find(L"s"));
        ASSERT_EQ(bool(sprite), c.result == CMD_OK) << "a refused line makes no object";
        if (sprite)
        {
            EXPECT_EQ(sprite->GetThresholds(), c.thresholds);
            EXPECT_EQ(sprite->_transition_type, c.transition);
            EXPECT_EQ(sprite->_judge_relative_offset_ms, c.offset);
            EXPECT_EQ(sprite->_sound_obj_name, L"voice") << "the sound need not exist yet";
            // The first row shows the conversion: 10.7 and -3.9 become 10 and -3, cut towards
            // zero.
            EXPECT_EQ(PlacementOf(*sprite), c.placement);
        }
        ClearTree();
    }
}

// A sound name that nobody holds is accepted, as the test above shows, but one that belongs to a
// picture is not. Both the type conflict and the audio complaint are logged, and the sprite s is
// not made.
TEST_F(CmdHandlerEntitiesTest, ASoundReactiveImageRefusesASoundNameHeldByAPicture)
{
    ASSERT_EQ(Run(L"cg girl girl.png 0 0 0"), CMD_OK);
    _log.Clear();
    EXPECT_EQ(Run(L"sound_cg s room.png 0 0 0 girl 100 20 a.png"), CMD_ERROR);
    EXPECT_TRUE(_log.Contains(L"name:'girl' is being used by different ntype! (actual: cg)"));
    EXPECT_TRUE(_log.Contains(L"girl is not an audio object"));
    EXPECT_FALSE(Find(L"s"));
}

// The optional tokens at the end are the stretch type and then the camera keyword, and either may
// be missing. Without a number the stretch type is 0; 2 is accepted and 3 is refused as an invalid
// token. Cuts are checked later against the 64 x 32 image: 90 lies beyond its width, so that row
// is well formed but gives CMD_ERROR.
TEST_F(CmdHandlerEntitiesTest, NineSliceStretchTypeAndCameraPosition)
{
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        int32_t stretch;
        int32_t camera;
    } cases[] = {
        {L"ninecg n box.png 10.7 -3.9 5.5 4 60 4 28 128 64", CMD_OK, 0, 0},
        {L"ninecg n box.png 10.7 -3.9 5.5 4 60 4 28 128 64 on_camera", CMD_OK, 0, 1},
        {L"ninecg n box.png 10.7 -3.9 5.5 4 60 4 28 128 64 2 on_camera", CMD_OK, 2, 1},
        {L"ninecg n box.png 10.7 -3.9 5.5 4 60 4 28 128 64 2", CMD_OK, 2, 0},
        {L"ninecg n box.png 10.7 -3.9 5.5 4 60 4 28 128 64 3", CMD_INVALID_TOKENS, 0, 0},
        {L"ninecg n box.png 0 0 0 4 60 4 x 128 64", CMD_INVALID_TOKENS, 0, 0},
        // The picture's own check: cuts must lie within the image.
        {L"ninecg n box.png 0 0 0 4 90 4 28 128 64", CMD_ERROR, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        ASSERT_EQ(Run(c.line), c.result);
        const auto nine = std::dynamic_pointer_cast<NNineCG>(Find(L"n"));
        ASSERT_EQ(bool(nine), c.result == CMD_OK);
        if (nine)
        {
            const sNineCG& state = nine->GetState();
            EXPECT_EQ(state.stretch_type, c.stretch);
            // The four numbers 4 60 4 28 are split into two pairs, the first for x and the second
            // for y.
            EXPECT_EQ(state.cut_x, (CoreMath::Vector2<int>{4, 60}));
            EXPECT_EQ(state.cut_y, (CoreMath::Vector2<int>{4, 28}));
            // Flooring takes -3.9 to -4, where bg and sound_cg cut it to -3.
            EXPECT_EQ(PlacementOf(*nine), (Placement{10, -4, 5, c.camera})) << "x, y and r rounded down";
        }
        ClearTree();
    }
}

// The speed follows the position and is cut towards zero, so -30.9 becomes -30. An optional
// direction word comes next, then an optional offset, then the camera keyword. The single offset
// number goes to the axis of movement: "vertical 12" gives {0, 12} and a plain 12 gives {12, 0}.
TEST_F(CmdHandlerEntitiesTest, FlowingImageMovementDirectionAndOffset)
{
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        // 1 for vertical and 0 for horizontal, which also holds when the line has no direction
        // word.
        uint8_t direction;
        float speed;
        CoreMath::Vector2<float> offset;
        int32_t camera;
    } cases[] = {
        {L"flow_cg f sea.png 0 0 0 30 vertical 12", CMD_OK, 1, 30.f, {0.f, 12.f}, 0},
        {L"flow_cg f sea.png 0 0 0 -30.9 12 on_camera", CMD_OK, 0, -30.f, {12.f, 0.f}, 1},
        {L"flow_cg f sea.png 0 0 0 30 2DView", CMD_OK, 0, 30.f, {0.f, 0.f}, 2},
        {L"flow_cg f sea.png 0 0 0 x", CMD_INVALID_TOKENS, 0, 0.f, {}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        ASSERT_EQ(Run(c.line), c.result);
        const auto flow = std::dynamic_pointer_cast<NFlowCG>(Find(L"f"));
        ASSERT_EQ(bool(flow), c.result == CMD_OK);
        if (flow)
        {
            const sFlowCG& state = flow->GetState();
            EXPECT_EQ(state.direction, c.direction);
            // An exact comparison is enough, since the expected speeds are whole numbers that a
            // float holds exactly.
            EXPECT_EQ(state.move_units_per_second, c.speed);
            EXPECT_EQ(state.offset_px, c.offset);
            EXPECT_EQ(flow->GetAbstractState().FindComponent<CRenderable>()->_camera_relationship, c.camera);
        }
        ClearTree();
    }
}

// A speed of 0 has the right layout but is refused when the image is made, with the same name
// already in use by a moving one.
TEST_F(CmdHandlerEntitiesTest, AFlowThatDoesNotMoveIsRefusedAndTheOldOneStays)
{
    ASSERT_EQ(Run(L"flow_cg f sea.png 0 0 0 30"), CMD_OK);
    const std::shared_ptr<NObj> old = Find(L"f");
    _log.Clear();
    EXPECT_EQ(Run(L"flow_cg f sea.png 0 0 0 0"), CMD_ERROR);
    EXPECT_TRUE(_log.Contains(L"movement cannot be 0"));
    EXPECT_EQ(Find(L"f"), old);
    EXPECT_TRUE(old->IsAlive());
    // Still one child, so the refused image was not left in the tree beside the old one.
    EXPECT_EQ(RootChildCount(), 1u);
}

// The rows run in order on one object, without clearing, so each starts from what the row before
// left. "-30" keeps the vertical direction, "50 sideways" sets the speed and ignores the unknown
// word, and the refused lines after it leave speed 50 and direction 1 untouched.
TEST_F(CmdHandlerEntitiesTest, FlowSetChangesSpeedAndDirectionButNotTheOffset)
{
    ASSERT_EQ(Run(L"flow_cg f sea.png 0 0 0 30 vertical 12"), CMD_OK);
    const auto flow = std::dynamic_pointer_cast<NFlowCG>(Find(L"f"));
    ASSERT_TRUE(flow);
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        float speed;
        uint8_t direction;
    } cases[] = {
        {L"flow_cg_set f -30", CMD_OK, -30.f, 1},
        {L"flow_cg_set f 30 horizontal", CMD_OK, 30.f, 0},
        {L"flow_cg_set f 45 vertical", CMD_OK, 45.f, 1},
        {L"flow_cg_set f 50 sideways", CMD_OK, 50.f, 1},
        {L"flow_cg_set f 0", CMD_ERROR, 50.f, 1},
        {L"flow_cg_set f fast", CMD_INVALID_TOKENS, 50.f, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        EXPECT_EQ(Run(c.line), c.result);
        EXPECT_EQ(flow->GetState().move_units_per_second, c.speed);
        EXPECT_EQ(flow->GetState().direction, c.direction);
        // The offset stays on the y axis even in the row that turns the movement horizontal; it is
        // not carried over to x.
        EXPECT_EQ(flow->GetState().offset_px, (CoreMath::Vector2<float>{0.f, 12.f}));
    }
    _log.Clear();
    // Unlike flow_cg, this command makes nothing when the name is free and reports it as an error.
    EXPECT_EQ(Run(L"flow_cg_set nothere 30"), CMD_ERROR);
    EXPECT_TRUE(_log.Contains(L"flow_cg with name: 'nothere' does not exist"));
}

// The counterpart of TheZeroVariantStartsFullyTransparent for the three effect images, each given
// with the fewest tokens its layout needs plus, for sound_cg, one pair.
TEST_F(CmdHandlerEntitiesTest, TheZeroVariantOfTheEffectImages)
{
    const struct
    {
        const wchar_t* line;
        float alpha;
    } cases[] = {
        {L"sound_cg o room.png 0 0 0 voice 100 20 a.png", 255.f},
        {L"sound_cg0 o room.png 0 0 0 voice 100 20 a.png", 0.f},
        {L"ninecg o box.png 0 0 0 4 60 4 28 128 64", 255.f},
        {L"ninecg0 o box.png 0 0 0 4 60 4 28 128 64", 0.f},
        {L"flow_cg o sea.png 0 0 0 30", 255.f},
        {L"flow_cg0 o sea.png 0 0 0 30", 0.f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        ASSERT_EQ(Run(c.line), CMD_OK);
        const std::shared_ptr<NObj> obj = Find(L"o");
        ASSERT_TRUE(obj);
        EXPECT_EQ(obj->GetAbstractState().FindComponent<CColour>()->GetColour(),
                  CoreMath::Colour(255.f, 255.f, 255.f, c.alpha));
        ClearTree();
    }
}

} // namespace
