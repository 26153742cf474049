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
#include "sprites/NSprite.h"

#include <cmath>
#include <optional>

using namespace krw;
using namespace spritetest;

namespace {

using Vector3 = CoreMath::Vector3<float>;

class CmdHandlerEntitiesTest : public SpriteScene
{
protected:
    void SetUp() override
    {
        SpriteScene::SetUp();
        // Positions name the centre of an object, as a game sets it.
        Main().obj_create_origin.setCurVal({0.5f, 0.5f, 0.f});
        for (const char* image : {"room.png", "hall.png", "girl.png"})
            Place(image);
    }

    static Parser& Main() { return *CParserMgr::GetInstance().MainParser(); }

    // A 64 x 32 image, fetched and cached as a command would find it the second time.
    void Place(const std::string& image)
    {
        _engine.Game().Data("Images/" + image, PngOf(64, 32));
        ASSERT_TRUE(CTextureMgr::GetInstance().GetResource(NFilepath(L"Images/" + NHelper::fromUtf8(image)),
                                                           LIFETIME_DEFAULT));
    }

    static CommandResult Run(const std::wstring& line) { return ExecuteLine(ParseInfo(line)); }

    static std::shared_ptr<NObj> Find(const std::wstring& name) { return CObjHelper::getObjWithName(name); }
    static size_t RootChildCount()
    {
        return CoreHelper::Entities().pRoot->GetAbstractState().FindComponent<CNode>()->GetChildren().size();
    }

    // Where the object's create origin lies, and its depth and camera relationship.
    struct Placement
    {
        float x, y, r;
        int32_t camera;
        // Within float rounding of the placement arithmetic.
        friend bool operator==(const Placement& a, const Placement& b)
        {
            return std::abs(a.x - b.x) < 1e-3f && std::abs(a.y - b.y) < 1e-3f && std::abs(a.r - b.r) < 1e-3f &&
                   a.camera == b.camera;
        }
        friend std::ostream& operator<<(std::ostream& out, const Placement& p)
        {
            return out << "(" << p.x << ", " << p.y << ") r " << p.r << " camera " << p.camera;
        }
    };
    static Placement PlacementOf(NObj& obj)
    {
        CTransform& transform = *obj.GetAbstractState().FindComponent<CTransform>();
        const Vector3 at = transform.GetPositionAtCreateOrigin();
        return {at.x, at.y, transform.GetPositionXYR().z,
                obj.GetAbstractState().FindComponent<CRenderable>()->_camera_relationship};
    }

    size_t ErrorLines()
    {
        size_t count = 0;
        for (const krwtest::LogCapture::Line& line : _log.Lines())
            count += line.type == LogType::Error ? 1 : 0;
        return count;
    }

    void ClearTree()
    {
        CObjMgr::GetInstance().RemoveEntities();
        CObjMgr::GetInstance().RemoveDead();
    }
};

TEST_F(CmdHandlerEntitiesTest, BackgroundNumbersAreTakenInOrderUpToTheFirstOtherWord)
{
    const struct
    {
        const wchar_t* line;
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

TEST_F(CmdHandlerEntitiesTest, CharacterAndEmptyObjectLayouts)
{
    const struct
    {
        const wchar_t* line;
        CommandResult result;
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
        ASSERT_EQ(bool(obj), c.placement.has_value());
        if (obj)
        {
            EXPECT_EQ(PlacementOf(*obj), *c.placement);
        }
        EXPECT_EQ(RootChildCount(), c.placement ? 1u : 0u);
        ClearTree();
    }
    // Too few words never reach the handler.
    EXPECT_NE(Run(L"cg c girl.png 0 0"), CMD_OK);
    EXPECT_TRUE(_log.Contains(L"cg takes 6 to 8 words, the line has 5"));
    EXPECT_EQ(RootChildCount(), 0u);
}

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
        EXPECT_EQ(colour, CoreMath::Colour(255.f, 255.f, 255.f, c.alpha));
        ClearTree();
    }
}

TEST_F(CmdHandlerEntitiesTest, AnImageNotYetFetchedMakesTheCommandRunAgain)
{
    _engine.Game().Data("Images/fresh.png", PngOf(64, 32));
    _log.Clear();
    EXPECT_EQ(Run(L"bg back fresh.png"), CMD_WAIT_FETCH);
    EXPECT_FALSE(Find(L"back"));
    EXPECT_EQ(ErrorLines(), 0u);
    ASSERT_TRUE(_engine.DrainWorker());
    EXPECT_EQ(Run(L"bg back fresh.png"), CMD_OK);
    EXPECT_EQ(RootChildCount(), 1u);
    EXPECT_EQ(ErrorLines(), 0u);
}

TEST_F(CmdHandlerEntitiesTest, ANameConflictIsReportedOnceTheImageIsAtHand)
{
    ASSERT_EQ(Run(L"bg back room.png"), CMD_OK);
    _engine.Game().Data("Images/fresh.png", PngOf(64, 32));
    _log.Clear();
    EXPECT_EQ(Run(L"cg back fresh.png 0 0 0"), CMD_WAIT_FETCH);
    EXPECT_EQ(ErrorLines(), 0u) << "the first run only starts the fetch";
    ASSERT_TRUE(_engine.DrainWorker());
    EXPECT_EQ(Run(L"cg back fresh.png 0 0 0"), CMD_ERROR);
    EXPECT_EQ(_log.Count(L"name:'back' is being used by different ntype! (actual: bg) (search_range: cg)"), 1u);
    EXPECT_EQ(Find(L"back")->GetNType(), NType::bg);
}

TEST_F(CmdHandlerEntitiesTest, ASecondPictureOfTheSameNameReplacesTheFirst)
{
    ASSERT_EQ(Run(L"bg back room.png"), CMD_OK);
    const std::shared_ptr<NObj> first = Find(L"back");
    ASSERT_TRUE(first);
    EXPECT_TRUE(std::dynamic_pointer_cast<NSprite>(first)->GetSpriteBuffer()) << "drawn once when made";
    ASSERT_EQ(Run(L"bg back hall.png"), CMD_OK);
    EXPECT_FALSE(first->IsAlive());
    CObjMgr::GetInstance().RemoveDead();
    ASSERT_EQ(RootChildCount(), 1u);
    const std::shared_ptr<NObj> second = Find(L"back");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetAbstractState().FindComponent<CSpriteAnimationCtrl>()->GetAnimName(), L"hall.png");
}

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
        _log.Clear();
        EXPECT_EQ(Run(c.line), CMD_ERROR);
        EXPECT_EQ(_log.Count(std::wstring(L"name:'back' is being used by different ntype! (actual: bg) (search_range: ") +
                             c.range + L")"),
                  1u);
        EXPECT_EQ(Find(L"back"), back);
        EXPECT_TRUE(back->IsAlive());
    }
    Frame();
    EXPECT_EQ(Render().GetRenderCallCount(), 1) << "the background is still drawn";
}

TEST_F(CmdHandlerEntitiesTest, ANameTheTreeRefusesLeavesTheOldObjectInPlace)
{
    // A saved game may hold an object whose name no command could give.
    std::shared_ptr<NSprite> old = NSprite::Create(NType::bg, L"1a", L"room.png");
    ASSERT_TRUE(old);
    ASSERT_TRUE(CoreHelper::Entities().pRoot->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>()->AddChild(old));
    EXPECT_EQ(Run(L"bg 1a hall.png"), CMD_ERROR);
    EXPECT_EQ(_log.Count(L"(AddToEntities) name:1a is not a valid object name"), 1u);
    EXPECT_TRUE(old->IsAlive());
    EXPECT_EQ(Find(L"1a"), old);
}

TEST_F(CmdHandlerEntitiesTest, AnEvaluatedNameIsLookedUpAsItIs)
{
    // x holds text that would name "back" if it were evaluated once more.
    CoreHelper::SysVars().variables.getCurVal()[L"y"] = VNVar(L"back", VNVarRange::DATA);
    CoreHelper::SysVars().variables.getCurVal()[L"x"] = VNVar(L"{{y}}", VNVarRange::DATA);
    ASSERT_EQ(Run(L"bg back room.png"), CMD_OK);
    _log.Clear();
    EXPECT_EQ(Run(L"cg \"{{x}}\" girl.png 0 0 0"), CMD_OK);
    EXPECT_FALSE(_log.Contains(L"is being used by different ntype")) << "the name is not evaluated a second time";
    const std::shared_ptr<NObj> made = Find(L"{{y}}");
    ASSERT_TRUE(made) << "the name checked is the name the object was made with";
    EXPECT_EQ(made->GetNType(), NType::cg);
    EXPECT_TRUE(Find(L"back")->IsAlive());
    EXPECT_EQ(Find(L"back")->GetNType(), NType::bg);
}

} // namespace
