// Collider objects: what the two factories make, that a saved one comes back whole and in
// its place, and that it draws nothing.

#include "tilemaps/MapScene.h"

#include "components/Collider.h"
#include "components/ComponentFixture.h"
#include "components/Node.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "core/CoreHelper.h"
#include "gamestate/Entities.h"
#include "objects/NRoot.h"
#include "objects/ObjHelper.h"
#include "sprites/NEmpty.h"
#include "support/ObjectTreeSave.h"
#include "tilemaps/NColliderRect.h"

using namespace krw;
using namespace tilemaptest;

namespace {

class ColliderObjectTest : public MapScene
{
protected:
    // Both helpers dereference what FindComponent returns without a check, so they may only be
    // given objects that have the component, as colliders do.
    static CCollider& ColliderOf(NObj& obj) { return *obj.GetAbstractState().FindComponent<CCollider>(); }
    static CTransform& TransformOf(NObj& obj) { return *obj.GetAbstractState().FindComponent<CTransform>(); }
    // Without a parent the object goes directly under the root. ASSERT_TRUE returns only from this
    // helper, so after a failed attach the calling test records the failure and goes on.
    static void Attach(const std::shared_ptr<NObj>& obj, NObj* parent = nullptr)
    {
        NObj& under = parent ? *parent : static_cast<NObj&>(*CoreHelper::Entities().pRoot);
        ASSERT_TRUE(krwtest::Node(under).AddChild(obj));
    }
};

TEST_F(ColliderObjectTest, TheFactoriesMakeARectangleOrASphere)
{
    // The measure a shape does not use stays at zero: a rectangle has radius 0 and a sphere has
    // size 0 by 0.
    const struct
    {
        const char* name;
        std::shared_ptr<NColliderRect> obj;
        ColliderType shape;
        CoreMath::Vector2<int> size;
        float radius;
    } cases[] = {
        {"rect 32 x 16", NColliderRect::CreateRect(L"box", 32, 16), ColliderType::rect, {32, 16}, 0.0f},
        {"sphere 10", NColliderRect::CreateSphere(L"ball", 10.0f), ColliderType::sphere, {0, 0}, 10.0f},
    };
    // A default transform is the yardstick, so the test holds whatever the default position and
    // scale are.
    const CTransform defaults;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.obj);
        EXPECT_EQ(c.obj->GetNType(), NType::collider_rect);
        const CCollider& collider = ColliderOf(*c.obj);
        EXPECT_EQ(collider._data.shape, c.shape);
        EXPECT_EQ(collider._data.size, c.size);
        EXPECT_EQ(collider._data.radius, c.radius);
        EXPECT_EQ(collider._data.group_id, 0u);
        EXPECT_TRUE(collider._data.active);
        EXPECT_FALSE(collider._data.prevent_entry);
        EXPECT_EQ(TransformOf(*c.obj).GetPositionXYR(), defaults.GetPositionXYR());
        EXPECT_EQ(TransformOf(*c.obj).GetScalePercent(), defaults.GetScalePercent());
        // No tween type is ruled out by force for a collider.
        EXPECT_TRUE(c.obj->GetAbstractState().FindComponent<CTweenCtrl>()->GetExcludedTweenTypesForced().empty());
    }
}

TEST_F(ColliderObjectTest, ASavedColliderComesBackWholeInItsPlace)
{
    auto hero = NEmpty::Create(L"hero");
    Attach(hero);
    auto feet = NColliderRect::CreateRect(L"hero_feet", 24, 8);
    // The values set here differ from what the factories give (group 0, entry not prevented,
    // active), so a field that the save dropped would come back as its default and be noticed. The
    // ball does the same for the active flag.
    CCollider& rect = ColliderOf(*feet);
    rect._data.group_id = 3;
    rect._data.prevent_entry = true;
    rect._data.rect_offset = {0, 12};
    TransformOf(*feet).SetPositionXY(4, 20);
    // The feet hang under the hero and not under the root, so the save also has to carry the
    // parent.
    Attach(feet, hero.get());
    auto ball = NColliderRect::CreateSphere(L"ball", 6.5f);
    ColliderOf(*ball)._data.active = false;
    ColliderOf(*ball)._data.group_id = 2;
    Attach(ball);

    const std::string saved = krwtest::SaveObjectTree();
    // The tree is emptied before the load, so whatever is found by name afterwards came from the
    // saved text. The local pointers still hold the old objects, which is why the loaded ones are
    // looked up again.
    ASSERT_TRUE(krwtest::ClearObjectTree());
    ASSERT_TRUE(krwtest::LoadObjectTree(saved));

    const std::shared_ptr<NObj> loadedHero = CObjHelper::getObjWithName(L"hero");
    ASSERT_TRUE(loadedHero);
    // The cast gives null if the object came back as another type, and the asserts below catch
    // that as well as a missing object.
    const auto loadedFeet = std::dynamic_pointer_cast<NColliderRect>(CObjHelper::getObjWithName(L"hero_feet"));
    const auto loadedBall = std::dynamic_pointer_cast<NColliderRect>(CObjHelper::getObjWithName(L"ball"));
    ASSERT_TRUE(loadedFeet);
    ASSERT_TRUE(loadedBall);
    const CCollider::Data& f = ColliderOf(*loadedFeet)._data;
    // The parent is compared by address, so it has to be the loaded hero itself.
    EXPECT_EQ(loadedFeet->GetAbstractState().FindComponent<CNode>()->GetParent(), loadedHero.get());
    EXPECT_EQ(f.shape, ColliderType::rect);
    EXPECT_EQ(f.size, (CoreMath::Vector2<int>{24, 8}));
    EXPECT_EQ(f.rect_offset, (CoreMath::Vector2<int>{0, 12}));
    EXPECT_EQ(f.group_id, 3u);
    EXPECT_TRUE(f.prevent_entry);
    EXPECT_TRUE(f.active);
    EXPECT_EQ(TransformOf(*loadedFeet).GetPositionXY(), (CTransform::Vector2{4, 20}));
    const CCollider::Data& b = ColliderOf(*loadedBall)._data;
    EXPECT_EQ(b.shape, ColliderType::sphere);
    EXPECT_EQ(b.radius, 6.5f);
    EXPECT_EQ(b.group_id, 2u);
    EXPECT_FALSE(b.active);
    // Saving again and comparing the whole text also covers what the checks above leave out, such
    // as the order of the objects.
    EXPECT_EQ(krwtest::SaveObjectTree(), saved) << "the same tree, the same places";
}

TEST_F(ColliderObjectTest, ACorruptSaveGivesNoCollider)
{
    // A default xml_node is an empty handle, so the load stops at the check of the node itself.
    EXPECT_FALSE(NColliderRect::CreateFromData(pugi::xml_node()));
    EXPECT_EQ(ErrorsWith(L"FAILED CHECK: obj_node"), 1u);

    pugi::xml_document doc;
    // This node exists and even has a name, so it passes the first check and is refused later, by
    // InitFromData.
    pugi::xml_node notAnObject = doc.append_child("thing");
    notAnObject.append_attribute("name") = "c";
    EXPECT_FALSE(NColliderRect::CreateFromData(notAnObject));
    EXPECT_EQ(ErrorsWith(L"FAILED CHECK: obj->InitFromData(obj_node)"), 1u);
    EXPECT_EQ(ErrorsWith(L"INFO:"), 0u) << "the check names no object";
}

TEST_F(ColliderObjectTest, ItDrawsNothing)
{
    Frame();
    // The background colour is taken before any collider exists, at the point where the box will
    // be centred or cornered.
    const Rgba empty = At(640, 360);
    auto box = NColliderRect::CreateRect(L"box", 400, 300);
    TransformOf(*box).SetPositionXY(640, 360);
    Attach(box);
    auto ball = NColliderRect::CreateSphere(L"ball", 100);
    TransformOf(*ball).SetPositionXY(300, 300);
    Attach(ball);
    Frame();
    // Every pixel is compared with that one sample, so the test relies on a scene that is a single
    // colour when empty.
    EXPECT_EQ(CountOtherThan({0, 0, kWidth, kHeight}, empty), 0);
}

} // namespace
