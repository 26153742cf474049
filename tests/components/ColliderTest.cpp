// The collider's world geometry (sizes follow the ancestors' scale, not the object's own
// scale percent or rotation), its guards and its save element.

#include "components/Collider.h"
#include "components/ComponentFixture.h"
#include "components/GoldenElement.h"
#include "components/Transform.h"
#include "foundation/DataCheck.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <limits>

using namespace krw;

namespace {

// Place builds a small family, a parent and a child that both have transforms, with the collider
// on the child. A test then scales, turns or moves either of them and reads the world rectangle or
// sphere, which tells the parent's influence from the object's own. The captured log shows which
// checks failed and how often.
class ColliderTest : public ::testing::Test
{
protected:
    // An object with a transform and a collider, optionally under a parent with a transform.
    struct Placed
    {
        // Held here beside the child, so the raw pointers below stay valid as long as the test
        // keeps the Placed.
        std::shared_ptr<krwtest::TestObj> parent;
        std::shared_ptr<krwtest::TestObj> obj;
        CTransform* transform = nullptr;
        CTransform* parentTransform = nullptr;
        CCollider* collider = nullptr;
    };

    // Sets the size and leaves the other settings at their defaults: a rectangle without an
    // offset. Each call makes a family of its own, so one test can compare two.
    Placed Place(CoreMath::Vector2<int> size)
    {
        Placed placed;
        placed.parent = krwtest::MakeObj(L"parent");
        placed.parentTransform = &krwtest::Add<CTransform>(*placed.parent);
        placed.obj = krwtest::MakeObj(L"obj");
        placed.transform = &krwtest::Add<CTransform>(*placed.obj);
        placed.collider = &krwtest::Add<CCollider>(*placed.obj);
        placed.collider->_data.size = size;
        krwtest::Node(*placed.parent).AddChild(placed.obj);
        return placed;
    }

    // Declared before the log and so destroyed after it.
    krwtest::GameContext context;
    krwtest::LogCapture log;
};

TEST_F(ColliderTest, RectangleSidesFollowTheAncestorsNotTheObjectsOwnScaleOrRotation)
{
    struct Case
    {
        const char* what;
        CoreMath::Vector3<float> ownScale;
        CoreMath::Vector3<float> ownRotation;
        CoreMath::Vector3<float> parentScale;
        CoreMath::Vector2<int> size;
        int expectedW;
        int expectedH;
    };
    // With the parent at 200 %, 40 by 20 becomes 80 by 40, while the object's own 200 % leaves it
    // alone. Signs are dropped: a parent at -200 % on x still gives 80. An own scale of 0 is the
    // exception to the object's scale being ignored, as that side becomes 0. A turn by 90 degrees
    // does not swap the sides.
    const Case cases[] = {
        {"plain", {100, 100, 100}, {0, 0, 0}, {100, 100, 100}, {40, 20}, 40, 20},
        {"object at 200 %", {200, 200, 100}, {0, 0, 0}, {100, 100, 100}, {40, 20}, 40, 20},
        {"parent at 200 %", {100, 100, 100}, {0, 0, 0}, {200, 200, 100}, {40, 20}, 80, 40},
        {"rotated 90", {100, 100, 100}, {0, 0, 90}, {100, 100, 100}, {40, 20}, 40, 20},
        {"rotated 180", {100, 100, 100}, {0, 0, 180}, {100, 100, 100}, {40, 20}, 40, 20},
        {"negative scale", {-100, -150, 100}, {0, 0, 0}, {100, 100, 100}, {40, 20}, 40, 20},
        {"negative parent scale", {100, 100, 100}, {0, 0, 0}, {-200, 100, 100}, {40, 20}, 80, 20},
        {"own scale 0 on x", {0, 100, 100}, {0, 0, 0}, {100, 100, 100}, {40, 20}, 0, 20},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Placed placed = Place(c.size);
        placed.transform->SetScalePercent(c.ownScale);
        placed.transform->SetRotation(c.ownRotation);
        placed.parentTransform->SetScalePercent(c.parentScale);
        const WorldCollisionRect world = placed.collider->getCollisionRectWorld();
        EXPECT_EQ(world.rect.w, c.expectedW);
        EXPECT_EQ(world.rect.h, c.expectedH);
    }
}

TEST_F(ColliderTest, RectangleIsPlacedAroundTheCentreWithHalfSizesTruncated)
{
    Placed placed = Place({5, 3});
    placed.transform->SetPositionXY(10.0f, 10.0f);
    const WorldCollisionRect world = placed.collider->getCollisionRectWorld();
    // Half of 5 is cut to 2 and half of 3 to 1, so the corner is 10 - 2 = 8 and 10 - 1 = 9. The
    // centre itself is not rounded.
    EXPECT_EQ(world.rect, CoreMath::RectI(8, 9, 5, 3));
    EXPECT_EQ(world.centre, (CoreMath::Vector3<float>{10.0f, 10.0f, 0.0f}));
    // The temporary shift for the offset leaves the position as it was.
    EXPECT_EQ(placed.transform->GetPositionXY(), (CoreMath::Vector2<float>{10.0f, 10.0f}));
}

TEST_F(ColliderTest, OffsetRunsAlongTheParentsAxesWhateverTheObjectsRotation)
{
    for (float ownRotation : {0.0f, 45.0f, 90.0f})
    {
        SCOPED_TRACE(ownRotation);
        // Two families that differ in one thing: this child has a collider offset of 10, the other
        // is itself moved by 10. If the offset runs along the parent's axes, both centres agree
        // for each of the child's rotations.
        Placed offset = Place({4, 4});
        offset.parentTransform->SetRotation({0, 0, 90});
        offset.transform->SetRotation({0, 0, ownRotation});
        offset.transform->SetBounds({6, 6, 0});
        offset.collider->_data.rect_offset = {10, 0};

        Placed moved = Place({4, 4});
        moved.parentTransform->SetRotation({0, 0, 90});
        moved.transform->SetRotation({0, 0, ownRotation});
        moved.transform->SetBounds({6, 6, 0});
        moved.transform->SetPositionXY(10.0f, 0.0f);

        const CoreMath::Vector3<float> shifted = offset.collider->getCollisionRectWorld().centre;
        const CoreMath::Vector3<float> expected = moved.transform->GetWorldCenter();
        EXPECT_NEAR(shifted.x, expected.x, 1e-4);
        EXPECT_NEAR(shifted.y, expected.y, 1e-4);
        // Along the parent's x axis, which the parent's rotation turned onto world y.
        EXPECT_NEAR(std::abs(shifted.y - offset.transform->GetWorldCenter().y), 10.0f, 1e-4);
    }
}

TEST_F(ColliderTest, SphereRadiusScalesAlongXWithTheAncestors)
{
    Placed placed = Place({0, 0});
    placed.collider->_data.shape = ColliderType::sphere;
    placed.collider->_data.radius = 12.5f;
    placed.parentTransform->SetScalePercent({200, 50, 100});
    placed.transform->SetScalePercent({300, 300, 100});
    placed.transform->SetPositionXY(4.0f, 6.0f);
    const WorldCollisionSphere sphere = placed.collider->getCollisionRadiusWorld();
    // 12.5 times the parent's 200 % on x is 25. Neither the parent's 50 % on y nor the object's
    // own 300 % enters. The centre does use both axes: 4 * 2 = 8 and 6 * 0.5 = 3.
    EXPECT_FLOAT_EQ(sphere.radius, 25.0f);
    EXPECT_FLOAT_EQ(sphere.centre.x, 8.0f);
    EXPECT_FLOAT_EQ(sphere.centre.y, 3.0f);
}

TEST_F(ColliderTest, WrongShapeOrMissingTransformGivesZerosAndOneLinePerCause)
{
    auto bare = krwtest::MakeObj(L"bare");
    CCollider& noTransform = krwtest::Add<CCollider>(*bare);
    Placed sphere = Place({5, 5});
    sphere.collider->_data.shape = ColliderType::sphere;
    Placed rect = Place({5, 5});

    // Asked repeatedly, as a game would each frame: the zeros come back each time, but the log
    // gets one line for each failed check.
    for (int frame = 0; frame < 3; ++frame)
    {
        EXPECT_EQ(sphere.collider->getCollisionRectWorld().rect, CoreMath::RectI());
        EXPECT_EQ(rect.collider->getCollisionRadiusWorld().radius, 0.0f);
        EXPECT_EQ(noTransform.getCollisionRectWorld().rect, CoreMath::RectI());
    }
    EXPECT_EQ(log.Count(L"_data.shape == ColliderType::rect || _data.shape == ColliderType::rect_tile"), 1u);
    EXPECT_EQ(log.Count(L"_data.shape == ColliderType::sphere"), 1u);
    EXPECT_EQ(log.Count(L"state.HasComponent<CTransform>()"), 1u);
    // One from the sphere asked for a rectangle, one from the missing transform; the rectangle
    // asked for a radius names the other function.
    EXPECT_EQ(log.Count(L"FUNCTION:getCollisionRectWorld"), 2u) << "each check names the function asked";

    // Without an owner: the function that meets it first is named.
    log.Clear();
    CCollider free;
    EXPECT_EQ(free.getCollisionRectWorld().rect, CoreMath::RectI());
    EXPECT_EQ(log.Count(L"FAILED CHECK: obj"), 1u);
    EXPECT_EQ(log.Count(L"FUNCTION:getCollisionRectWorld"), 1u);
    log.Clear();
    // Clearing the log does not make the check count as new. Without this the owner check, already
    // reported above, would stay silent for the second function.
    ForgetReportedDataChecks();
    free._data.shape = ColliderType::sphere;
    EXPECT_EQ(free.getCollisionRadiusWorld().radius, 0.0f);
    EXPECT_EQ(log.Count(L"FAILED CHECK: obj"), 1u);
    EXPECT_EQ(log.Count(L"FUNCTION:getCollisionRadiusWorld"), 1u);
}

TEST_F(ColliderTest, ValuesThatDoNotFitAnIntGiveZero)
{
    Placed huge = Place({std::numeric_limits<int>::max(), 10});
    huge.parentTransform->SetScalePercent({400, 100, 100});
    // The largest int times 4 does not fit, so the width becomes 0 and x, with half of 0 taken
    // off, stays 0. The height is not affected: 10 gives y -5.
    EXPECT_EQ(huge.collider->getCollisionRectWorld().rect, CoreMath::RectI(0, -5, 0, 10));

    Placed far = Place({4, 4});
    // An infinite position has no int value either and is replaced by 0 in the same way.
    far.transform->SetPositionXY(std::numeric_limits<float>::infinity(), 0.0f);
    EXPECT_EQ(far.collider->getCollisionRectWorld().rect.x, 0);
}

TEST_F(ColliderTest, OutlinesComputeNothingInApplicationMode)
{
    auto bare = krwtest::MakeObj(L"bare");
    CCollider& collider = krwtest::Add<CCollider>(*bare);
    // Both shapes are tried, since each has its own geometry function that would log a line for an
    // object without a transform.
    collider._data.shape = ColliderType::sphere;
    collider.RenderDebug();
    collider._data.shape = ColliderType::rect;
    collider.RenderDebug();
    // Either geometry call would have reported the missing transform.
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ColliderTest, SaveRoundTripsAndMissingValuesTakeTheDefaults)
{
    CCollider saved;
    // The fields are set to values that differ from what an empty element loads where the test
    // knows it, so one that was not saved or read would show.
    saved._data.active = false;
    saved._data.group_id = 3;
    saved._data.shape = ColliderType::sphere;
    saved._data.radius = 12.5f;
    saved._data.size = {7, 9};
    saved._data.rect_offset = {-2, 4};
    saved._data.prevent_entry = true;
    saved._data.accept_collision_type = JudgeCollisionType::tile_overlap;
    krwtest::XmlDoc doc(krwtest::SavedText(saved));
    ASSERT_TRUE(doc.ok);
    std::unique_ptr<CCollider> loaded = CCollider::CreateFromData(doc.Root());
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->_data.active);
    EXPECT_EQ(loaded->_data.group_id, 3u);
    EXPECT_EQ(loaded->_data.shape, ColliderType::sphere);
    EXPECT_EQ(loaded->_data.radius, 12.5f);
    EXPECT_EQ(loaded->_data.size, (CoreMath::Vector2<int>{7, 9}));
    EXPECT_EQ(loaded->_data.rect_offset, (CoreMath::Vector2<int>{-2, 4}));
    EXPECT_TRUE(loaded->_data.prevent_entry);
    EXPECT_EQ(loaded->_data.accept_collision_type, JudgeCollisionType::tile_overlap);

    struct Case
    {
        const char* element;
        bool active;
        ColliderType shape;
        float radius;
        // The text the log must contain, or null when loading must leave the log empty.
        const wchar_t* line;
    };
    // A shape outside the known ones, 3 or -1, becomes a rectangle and is logged, while the rest
    // of the element still counts: radius 2 and active false are kept. A radius that is not a
    // number becomes 0.
    const Case cases[] = {
        {R"(<CCollider><size x="1" y="1"/><rect_offset x="0" y="0"/></CCollider>)", true, ColliderType::rect, 0.0f,
         nullptr},
        {R"(<CCollider shape="3" radius="2"><size/><rect_offset/></CCollider>)", true, ColliderType::rect, 2.0f,
         L"shape: 3"},
        {R"(<CCollider shape="-1" active="false"><size/><rect_offset/></CCollider>)", false, ColliderType::rect,
         0.0f, L"shape: -1"},
        {R"(<CCollider shape="2" radius="nan"><size/><rect_offset/></CCollider>)", true, ColliderType::sphere, 0.0f,
         L"radius: nan"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.element);
        // Drops the lines of the case before, which would otherwise fail a case that expects an
        // empty log or satisfy one that expects a line.
        log.Clear();
        krwtest::XmlDoc element(c.element);
        std::unique_ptr<CCollider> collider = CCollider::CreateFromData(element.Root());
        ASSERT_TRUE(collider);
        EXPECT_EQ(collider->_data.active, c.active);
        EXPECT_EQ(collider->_data.shape, c.shape);
        EXPECT_EQ(collider->_data.radius, c.radius);
        if (c.line != nullptr)
            EXPECT_TRUE(log.Contains(c.line));
        else
            EXPECT_TRUE(log.Lines().empty());
    }

    krwtest::XmlDoc wrong("<CCollide/>");
    EXPECT_FALSE(CCollider::CreateFromData(wrong.Root()));
    // Missing children are reported but do not stop the loading, unlike a wrong element name,
    // which gives no collider.
    krwtest::XmlDoc noChildren(R"(<CCollider shape="0"/>)");
    ASSERT_TRUE(CCollider::CreateFromData(noChildren.Root()));
    EXPECT_TRUE(log.Contains(L"!node.empty()"));
}

TEST_F(ColliderTest, SaveElementMatchesItsGoldenFile)
{
    CCollider collider;
    collider._data.active = false;
    collider._data.group_id = 3;
    // The tile rectangle is the shape that the round trip above does not use. The radius is set as
    // well, so the file shows it written for a shape that has no use for it.
    collider._data.shape = ColliderType::rect_tile;
    collider._data.size = {32, 16};
    collider._data.rect_offset = {0, -8};
    collider._data.radius = 12.5f;
    collider._data.accept_collision_type = JudgeCollisionType::tile_overlap;
    collider._data.prevent_entry = true;
    EXPECT_EQ(krwtest::SavedElement(collider), krwtest::Golden("collider.xml"));
}

TEST_F(ColliderTest, CloneCopiesTheSettings)
{
    CCollider collider;
    collider._data.group_id = 9;
    collider._data.size = {3, 4};
    std::unique_ptr<CComponent> clone = collider.Clone();
    // Clone hands back the base type, so the cast also checks that the copy really is a collider.
    auto* copy = dynamic_cast<CCollider*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->_data.group_id, 9u);
    EXPECT_EQ(copy->_data.size, (CoreMath::Vector2<int>{3, 4}));
}

} // namespace
