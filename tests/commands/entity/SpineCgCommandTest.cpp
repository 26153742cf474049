// The command that makes a skeletal-animation sprite, run through ExecuteLine on the
// engine started in-process on a temporary game folder: its token layout, the "0" variant,
// its refusals, replacing by name, and switching the animation with animationState.

#include "buffers/SpriteScene.h"

#include "buffers/TextureMgr.h"
#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "components/ColourComponent.h"
#include "components/Node.h"
#include "components/Renderable.h"
#include "components/State_Animation.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "core/TimeMgr.h"
#include "foundation/Helper.h"
#include "gamestate/Entities.h"
#include "objects/NRoot.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "sprites/NSprite_Spine.h"
#include "sprites/SkeletonFixture.h"

#include <cmath>
#include <optional>

using namespace krw;
using namespace spritetest;

namespace {

// Fixture for spine_cg. It writes a small skeleton with its atlas and image, and tests run a line,
// look the sprite up by name and compare its placement or its current animation. The lines give
// their final result from a single Run, so there is no fetch to wait for.
class SpineCgCommandTest : public SpriteScene
{
protected:
    void SetUp() override
    {
        SpriteScene::SetUp();
        Main().obj_create_origin.setCurVal({0.5f, 0.5f, 0.f});
        _engine.Game().Data("Images/hero/hero.json", skeletontest::kHeroJson);
        _engine.Game().Data("Images/hero/hero.atlas", skeletontest::kHeroAtlas);
        _engine.Game().Data("Images/hero/hero.png", PngOf(64, 16));
        // Cached, so that cg makes its picture at once.
        _engine.Game().Data("Images/girl.png", PngOf(8, 8));
        // The image must be written before it is loaded here, and a failure keeps the test body
        // from running.
        ASSERT_TRUE(CTextureMgr::GetInstance().GetResource(NFilepath(L"Images/girl.png"), LIFETIME_DEFAULT));
    }

    static Parser& Main() { return *CParserMgr::GetInstance().MainParser(); }
    static CommandResult Run(const std::wstring& line) { return ExecuteLine(ParseInfo(line)); }
    static std::shared_ptr<NObj> Find(const std::wstring& name) { return CObjHelper::getObjWithName(name); }
    // Counts children whatever their name, which is how an object made under an empty name would
    // be noticed.
    static size_t RootChildCount()
    {
        return CoreHelper::Entities().pRoot->GetAbstractState().FindComponent<CNode>()->GetChildren().size();
    }
    // Needed between rows that share the name s, or a refused row would find the sprite of the row
    // before.
    static void ClearTree()
    {
        CObjMgr::GetInstance().RemoveEntities();
        CObjMgr::GetInstance().RemoveDead();
    }
    // One update of the object tree.
    static void Tick()
    {
        // The frame is added before the tree is updated, so that two calls count as two frames.
        // Nothing is drawn.
        CTimeMgr::GetInstance().AddUpdateFrame();
        CObjMgr::GetInstance().Update();
    }

    struct Placement
    {
        float x, y, r;
        int32_t camera;
        // Part of the placement here, so the one table also covers spine_cg0, which starts with
        // alpha 0.
        float alpha;
        friend bool operator==(const Placement& a, const Placement& b)
        {
            // Position and rotation allow for rounding, while camera and alpha must be exactly the
            // expected values.
            return std::abs(a.x - b.x) < 1e-3f && std::abs(a.y - b.y) < 1e-3f && std::abs(a.r - b.r) < 1e-3f &&
                   a.camera == b.camera && a.alpha == b.alpha;
        }
        friend std::ostream& operator<<(std::ostream& out, const Placement& p)
        {
            return out << "(" << p.x << ", " << p.y << ") r " << p.r << " camera " << p.camera << " alpha " << p.alpha;
        }
    };
    // Needs transform, renderable and colour components, all dereferenced unchecked. The position
    // is the one at the create origin, which SetUp puts at the centre.
    static Placement PlacementOf(NObj& obj)
    {
        CTransform& transform = *obj.GetAbstractState().FindComponent<CTransform>();
        const CoreMath::Vector3<float> at = transform.GetPositionAtCreateOrigin();
        return {at.x, at.y, transform.GetPositionXYR().z,
                obj.GetAbstractState().FindComponent<CRenderable>()->_camera_relationship,
                obj.GetAbstractState().FindComponent<CColour>()->GetColour().a};
    }
};

// The tokens are the name, skeleton, atlas, x, y, r and the animation, then optional words. Since
// only the last token can be the camera keyword, "on_camera unread" gives camera 0. A missing
// skeleton file, an unknown animation and an empty name have the right layout and fail with
// CMD_ERROR; a word for a number gives CMD_INVALID_TOKENS.
TEST_F(SpineCgCommandTest, TokenLayouts)
{
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        std::optional<Placement> placement;
    } cases[] = {
        // Numbers floored.
        {L"spine_cg s hero/hero.json hero/hero.atlas 10.7 -3.9 5.5 idle", CMD_OK, Placement{10, -4, 5, 0, 255}},
        {L"spine_cg s hero/hero.json hero/hero.atlas 0 0 0 idle on_camera", CMD_OK, Placement{0, 0, 0, 1, 255}},
        // The camera is read from the last token only.
        {L"spine_cg s hero/hero.json hero/hero.atlas 0 0 0 idle unread 2DView", CMD_OK, Placement{0, 0, 0, 2, 255}},
        {L"spine_cg s hero/hero.json hero/hero.atlas 0 0 0 idle on_camera unread", CMD_OK, Placement{0, 0, 0, 0, 255}},
        {L"spine_cg0 s hero/hero.json hero/hero.atlas 1 2 3 walk", CMD_OK, Placement{1, 2, 3, 0, 0}},
        {L"spine_cg s hero/hero.json hero/hero.atlas 0 x 0 idle", CMD_INVALID_TOKENS, std::nullopt},
        {L"spine_cg s hero/none.json hero/hero.atlas 0 0 0 idle", CMD_ERROR, std::nullopt},
        {L"spine_cg s hero/hero.json hero/hero.atlas 0 0 0 run", CMD_ERROR, std::nullopt},
        {L"spine_cg \"\" hero/hero.json hero/hero.atlas 0 0 0 idle", CMD_ERROR, std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        EXPECT_EQ(Run(c.line), c.result);
        const std::shared_ptr<NObj> obj = Find(L"s");
        // Stops the test if only one of them is present, so the placement can be dereferenced
        // below.
        ASSERT_EQ(bool(obj), c.placement.has_value());
        if (obj)
        {
            EXPECT_EQ(obj->GetNType(), NType::extern_spine_cg);
            EXPECT_EQ(PlacementOf(*obj), *c.placement);
        }
        EXPECT_EQ(RootChildCount(), c.placement ? 1u : 0u);
        ClearTree();
    }
    // With auto_on_camera a sprite without keyword is on the camera.
    Main().auto_on_camera.setCurVal(true);
    ASSERT_EQ(Run(L"spine_cg s hero/hero.json hero/hero.atlas 0 0 0 idle"), CMD_OK);
    // The same line without the setting gives camera 0, as the rows above show.
    EXPECT_EQ(PlacementOf(*Find(L"s")).camera, 1);
}

TEST_F(SpineCgCommandTest, ReplacingAndNameConflicts)
{
    ASSERT_EQ(Run(L"spine_cg s hero/hero.json hero/hero.atlas 0 0 0 idle"), CMD_OK);
    const std::shared_ptr<NObj> first = Find(L"s");
    ASSERT_EQ(Run(L"spine_cg s hero/hero.json hero/hero.atlas 5 5 0 walk"), CMD_OK);
    // The replaced sprite is swept first, so that the count and the lookup see only the new one.
    CObjMgr::GetInstance().RemoveDead();
    EXPECT_EQ(RootChildCount(), 1u);
    const auto second = std::dynamic_pointer_cast<NSprite_Spine>(Find(L"s"));
    ASSERT_TRUE(second);
    // The first pointer is still held, so its address cannot have been reused and different
    // pointers mean different sprites.
    EXPECT_NE(second, first);
    EXPECT_EQ(second->GetAnimationStateName(), L"walk");

    // A failed replacement leaves the old sprite in place.
    EXPECT_EQ(Run(L"spine_cg s hero/hero.json hero/hero.atlas 0 0 0 run"), CMD_ERROR);
    // The new sprite fails on its unknown animation, and the old one must not have been given up
    // before that.
    EXPECT_EQ(Find(L"s"), second);

    // A picture of that name is another type.
    ASSERT_EQ(Run(L"cg c girl.png 0 0 0"), CMD_OK);
    _log.Clear();
    EXPECT_EQ(Run(L"spine_cg c hero/hero.json hero/hero.atlas 0 0 0 idle"), CMD_ERROR);
    EXPECT_TRUE(_log.Contains(L"name:'c' is being used by different ntype!"));
    EXPECT_EQ(Find(L"c")->GetNType(), NType::cg);
}

// The command only writes the wanted name into the animation component; the sprite compares and
// switches when the tree is next updated. Between the two steps the component says walk while the
// skeleton still plays idle.
TEST_F(SpineCgCommandTest, AnimationStateSwitchesTheSkeletonOnItsNextUpdate)
{
    ASSERT_EQ(Run(L"spine_cg s hero/hero.json hero/hero.atlas 0 0 0 idle"), CMD_OK);
    const auto sprite = std::dynamic_pointer_cast<NSprite_Spine>(Find(L"s"));
    ASSERT_TRUE(sprite);
    ASSERT_EQ(Run(L"animationState s walk"), CMD_OK);
    EXPECT_EQ(sprite->GetState().FindComponent<CState_Animation>()->_state_name, L"walk");
    EXPECT_EQ(sprite->GetAnimationStateName(), L"idle") << "not before the update";
    Tick();
    EXPECT_EQ(sprite->GetAnimationStateName(), L"walk");

    // An unknown name is said once and the sprite keeps walking.
    _log.Clear();
    // The command itself accepts a name the skeleton does not have. The complaint comes from the
    // update.
    ASSERT_EQ(Run(L"animationState s run"), CMD_OK);
    Tick();
    Tick();
    // Two updates and one message: the wrong name is not tried again in each frame.
    EXPECT_EQ(_log.Count(L"animation: run does not exist"), 1u);
    EXPECT_EQ(sprite->GetAnimationStateName(), L"walk");
    // The component holds walk again after the failed switch, so it agrees with what is playing
    // and no unknown name is left for later updates.
    EXPECT_EQ(sprite->GetState().FindComponent<CState_Animation>()->_state_name, L"walk");
}

} // namespace
