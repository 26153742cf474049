/*
 * Checks how CTransform turns position, bounds, origin, rotation and scale into matrices, mostly
 * by sending known points through them and comparing with results worked out by hand. Setters mark
 * the local matrix as dirty and GetTransformLocal rebuilds it; the world matrix puts the parent's
 * world matrix and an offset picked by the parent-child relationship in front of it. Update_Last
 * keeps that world matrix until Update_First or a manual clear drops it, so the order of the
 * phases decides when a parent's move reaches the child. Saving, loading and cloning are checked
 * as well.
 */
#include "components/ComponentFixture.h"
#include "components/Transform.h"
#include "foundation/TransformMath.h"
#include "script/Parser.h"
#include "support/FailedCheckRecorder.h"
#include "support/LogCapture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace krw;
using krwtest::Add;
using krwtest::Get;
using krwtest::MakeObj;
using krwtest::Node;
using V3 = CTransform::Vector3;

namespace {

// NaN is not equal to itself, so a setter that compares old and new values sees a change each time
// it is given this.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The tolerance is absolute and applies to one coordinate at a time. A failure is reported at a
// line in here, so a loop needs SCOPED_TRACE to show which row failed.
void ExpectNear(const V3& actual, const V3& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

V3 Apply(const glm::mat4& m, const V3& p)
{
    const glm::vec3 out = TransformMath::TransformPoint(m, {p.x, p.y, p.z});
    return {out.x, out.y, out.z};
}

// glm indexes by column first, so the translation sits in column 3. EXPECT_FLOAT_EQ allows four
// units in the last place, much tighter than ExpectNear, so rounded numbers typed in by hand would
// not do as the expected matrix.
void ExpectSameMatrix(const glm::mat4& actual, const glm::mat4& expected)
{
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
            EXPECT_FLOAT_EQ(actual[col][row], expected[col][row]) << "column " << col << ", row " << row;
}

class TransformTest : public ::testing::Test
{
protected:
    krwtest::GameContext context;
};

TEST_F(TransformTest, RotationsAreKeptWithinAFullTurn)
{
    struct Case
    {
        V3 set;
        V3 stored;
    };
    // Whole turns are added or taken off until the angle lies from 0 up to but not including 360:
    // 450 - 360 = 90, -0.5 + 360 = 359.5, and -1080 is three full turns, so 0.
    const Case cases[] = {
        {{-90.f, 450.f, 360.f}, {270.f, 90.f, 0.f}},
        {{-360.f, 720.5f, -0.5f}, {0.f, 0.5f, 359.5f}},
        {{45.f, 359.f, -1080.f}, {45.f, 359.f, 0.f}},
    };
    for (const Case& c : cases)
    {
        CTransform transform;
        // Building the matrix first clears the dirty mark, so the mark checked at the end can come
        // from SetRotation alone.
        transform.GetTransformLocal();
        transform.SetRotation(c.set);
        ExpectNear(transform.GetRotation(), c.stored, 1e-6f);
        EXPECT_TRUE(transform.IsLocalDirty());
    }
}

TEST_F(TransformTest, TheLocalMatrixTurnsAboutThePivot)
{
    CTransform transform;
    transform.SetBounds({100.f, 50.f, 0.f});
    transform.SetOrigin(0.5f, 0.5f);
    transform.SetRotation({0.f, 0.f, 90.f});
    transform.SetPosition({10.f, 20.f, 0.f});

    // Hand-computed: p -> Rz(90)(p - (50, 25)) + (10, 20) + (50, 25), Rz(90)(x, y) = (-y, x).
    const glm::mat4& local = transform.GetTransformLocal();
    // The pivot is 0.5 x (100, 50) = (50, 25). The turn leaves it alone, so it moves by the
    // position and nothing else: (50 + 10, 25 + 20).
    ExpectNear(Apply(local, {50.f, 25.f, 0.f}), {60.f, 45.f, 0.f});
    // (0, 0) minus the pivot is (-50, -25), turned (25, -50), plus (60, 45) gives (85, -5). In the
    // same way (100, 0) goes over (50, -25) and (25, 50) to (85, 95).
    ExpectNear(Apply(local, {0.f, 0.f, 0.f}), {85.f, -5.f, 0.f});
    ExpectNear(Apply(local, {100.f, 0.f, 0.f}), {85.f, 95.f, 0.f});
    // Column 0 is where the x axis goes, (0, 1), and column 1 where the y axis goes, (-1, 0). A
    // turn the other way would swap the signs.
    EXPECT_NEAR(local[0][0], 0.f, 1e-6f);
    EXPECT_NEAR(local[0][1], 1.f, 1e-6f);
    EXPECT_NEAR(local[1][0], -1.f, 1e-6f);
    ExpectNear(transform.GetLocalCenterXYR(), {60.f, 45.f, 0.f});

    // Scale and the other axes in the order z, x, y about the pivot.
    CTransform scaled;
    scaled.SetBounds({10.f, 10.f, 0.f});
    scaled.SetOrigin(0.5f, 0.5f);
    scaled.SetScalePercent({200.f, 100.f, 100.f});
    scaled.SetRotation({90.f, 0.f, 0.f});
    // (10, 10): minus pivot (5, 5), scaled (10, 5, 0), Rx(90)(x, y, z) = (x, -z, y): (10, 0, 5).
    ExpectNear(Apply(scaled.GetTransformLocal(), {10.f, 10.f, 0.f}), {15.f, 5.f, 5.f});
}

TEST_F(TransformTest, ATransformWithoutBoundsHasNoPivotOrCreateOriginOffset)
{
    CTransform transform;
    // Origin and create origin are fractions of the bounds. Without bounds both offsets are zero,
    // so the fractions set here have nothing to act on and the position comes through unchanged.
    transform.SetOrigin(0.5f, 0.5f);
    transform.SetCreateOrigin({0.5f, 0.5f, 0.5f});
    transform.SetPosition({3.f, 4.f, 5.f});
    EXPECT_FALSE(transform.HasBounds());
    ExpectNear(transform.GetBounds(), {0.f, 0.f, 0.f});
    ExpectNear(Apply(transform.GetTransformLocal(), {0.f, 0.f, 0.f}), {3.f, 4.f, 5.f});
    ExpectNear(transform.GetPositionAtCreateOrigin(), {3.f, 4.f, 5.f});
}

TEST_F(TransformTest, TheWorldMatrixFollowsTheParentChildRelationship)
{
    struct Case
    {
        const char* what;
        // 0 offsets by the child's create origin times its own bounds, 0.5 x (50, 20) = (25, 10).
        // 1 offsets by the create origin times the parent's bounds, 0.5 x (200, 100) = (100, 50).
        // The other value adds the parent's origin to the first of these and takes off the
        // child's: (25, 10) + (50, 50) - (50, 10) = (25, 50).
        int32_t relationship;
        V3 childCreateOrigin;
        V3 childOrigin;
        // The child's local origin in the parent's local space (what T(k) adds).
        V3 offset;
    };
    // Parent bounds (200, 100, 0), origin (0.25, 0.5); child bounds (50, 20, 0).
    const Case cases[] = {
        {"0, create origin 0", 0, {0.f, 0.f, 0.f}, {0.5f, 0.5f, 0.f}, {0.f, 0.f, 0.f}},
        {"0, create origin 0.5", 0, {0.5f, 0.5f, 0.f}, {0.5f, 0.5f, 0.f}, {25.f, 10.f, 0.f}},
        {"1, create origin 0.5", 1, {0.5f, 0.5f, 0.5f}, {0.f, 0.f, 0.f}, {100.f, 50.f, 0.f}},
        // k = (25, 10) + (200 x 0.25, 100 x 0.5) - (50 x 1, 20 x 0.5).
        {"other, own origins", 2, {0.5f, 0.5f, 0.f}, {1.f, 0.5f, 0.f}, {25.f, 50.f, 0.f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto parent = MakeObj(L"parent");
        auto child = MakeObj(L"child");
        Node(*parent).AddChild(child);
        CTransform& p = Add<CTransform>(*parent);
        p.SetBounds({200.f, 100.f, 0.f});
        p.SetOrigin(0.25f, 0.5f);
        p.SetPosition({100.f, 100.f, 0.f});
        // The turn makes the order of the factors matter: a nonzero offset added outside the
        // parent's matrix would not be rotated and would give another result.
        p.SetRotation({0.f, 0.f, 30.f});
        CTransform& t = Add<CTransform>(*child);
        t.SetBounds({50.f, 20.f, 0.f});
        t.SetOrigin(c.childOrigin.x, c.childOrigin.y);
        t.SetCreateOrigin(c.childCreateOrigin);
        t.SetParentChildRelationship(c.relationship);
        t.SetPosition({5.f, 6.f, 0.f});

        // Read from the right: a point goes through the child's own matrix, then the offset in the
        // parent's space, then the parent's world matrix.
        const glm::mat4 expected = TransformMath::Multiply(
            p.GetTransformWorld(),
            TransformMath::Multiply(TransformMath::Translation({c.offset.x, c.offset.y, c.offset.z}),
                                    t.GetTransformLocal()));
        ExpectSameMatrix(t.GetTransformWorld(), expected);
    }
}

TEST_F(TransformTest, ACentredChildAtCreateOriginZeroSitsOnItsParentsCentre)
{
    auto parent = MakeObj(L"parent");
    auto child = MakeObj(L"child");
    Node(*parent).AddChild(child);
    CTransform& p = Add<CTransform>(*parent);
    p.SetBounds({200.f, 100.f, 0.f});
    p.SetPosition({100.f, 100.f, 0.f});
    CTransform& t = Add<CTransform>(*child);
    t.SetBounds({50.f, 20.f, 0.f});
    t.SetParentChildRelationship(CTransform::kRelationshipCentre);
    t.SetCreateOrigin({0.5f, 0.5f, 0.5f});
    // Bounds and create origin are set before this call because the position is worked out from
    // them: 0 - 50 x 0.5 = -25 and 0 - 20 x 0.5 = -10.
    t.SetPositionAtCreateOrigin({0.f, 0.f, 0.f});
    ExpectNear(t.GetPosition(), {-25.f, -10.f, 0.f});
    ExpectNear(t.GetWorldCenter(), p.GetWorldCenter());
    // The parent's centre is (100, 100) + (200, 100) / 2 = (200, 150). The child's centre is at
    // (0, 0) in its own local result; the relationship adds half the parent's bounds, (100, 50),
    // and the parent's position moves it to the same point.
    ExpectNear(t.GetWorldCenter(), {200.f, 150.f, 0.f});
}

TEST_F(TransformTest, WithoutAUsableParentTheWorldMatrixIsTheLocalOne)
{
    struct Case
    {
        const char* what;
        bool linked;
        bool parentHasTransform;
        bool childAlive;
    };
    const Case cases[] = {
        {"no parent", false, true, true},
        {"a parent without a transform", true, false, true},
        {"a child that is not alive", true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto parent = MakeObj(L"parent");
        auto child = MakeObj(L"child");
        if (c.linked)
            Node(*parent).AddChild(child);
        if (c.parentHasTransform)
            Add<CTransform>(*parent).SetPosition({100.f, 100.f, 0.f});
        CTransform& t = Add<CTransform>(*child);
        t.SetPosition({5.f, 6.f, 0.f});
        if (!c.childAlive)
            child->setRunState(NRunState::terminated_gameplay);
        ExpectSameMatrix(t.GetTransformWorld(), t.GetTransformLocal());
    }

    // In a container without an owner: the failed check "obj", and the local matrix.
    CComponentContainer container;
    CTransform* free = container.EmplaceComponent(std::make_unique<CTransform>());
    free->SetPosition({1.f, 2.f, 3.f});
    krwtest::FailedCheckRecorder checks;
    ExpectSameMatrix(free->GetTransformWorld(), free->GetTransformLocal());
    ASSERT_EQ(checks.Texts().size(), 1u);
    EXPECT_NE(checks.Texts()[0].find(L"FAILED CHECK: obj"), std::wstring::npos);
}

TEST_F(TransformTest, TheScaleMultiplierKeepsThePercentScriptsSee)
{
    CTransform transform;
    transform.SetScaleMultiplier(2.f);
    ExpectNear(transform.GetScale(), {2.f, 2.f, 2.f});
    ExpectNear(transform.GetScalePercent(), {100.f, 100.f, 100.f});
    transform.SetScalePercent({50.f, 25.f, 100.f});
    // The real scale is percent / 100 x multiplier: 50 percent x 2 = 1, 25 percent x 2 = 0.5, 100
    // percent x 2 = 2.
    ExpectNear(transform.GetScale(), {1.f, 0.5f, 2.f});
    transform.SetScaleMultiplier(0.5f);
    ExpectNear(transform.GetScalePercent(), {50.f, 25.f, 100.f});

    // A multiplier of 0 is taken as any other, silently: the scale becomes zero.
    krwtest::LogCapture log;
    transform.SetScaleMultiplier(0.f);
    EXPECT_EQ(transform.GetScaleMultiplier(), 0.f);
    ExpectNear(transform.GetScale(), {0.f, 0.f, 0.f});
    transform.SetScalePercent({100.f, 100.f, 100.f});
    ExpectNear(transform.GetScale(), {0.f, 0.f, 0.f});
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(TransformTest, SettersMarkTheLocalMatrixOnlyForAChange)
{
    struct Case
    {
        const char* what;
        std::function<void(CTransform&)> set;
        bool marks;
        // Setting the same again: only a NaN or a rotation marks once more.
        bool marksAgain;
    };
    // The rows start from position (1, 2, 50), bounds (10, 20, 0), origin (0.5, 0.5) and the
    // default scale and rotation. The depth r is z / 100, so SetR(0.5) repeats z = 50. SetRotation
    // marks the matrix even for an equal value, which is why the last row is true in both columns.
    const Case cases[] = {
        {"the same position", [](CTransform& t) { t.SetPosition({1.f, 2.f, 50.f}); }, false, false},
        {"the same x and y", [](CTransform& t) { t.SetPositionXY(1.f, 2.f); }, false, false},
        {"the same depth", [](CTransform& t) { t.SetR(0.5f); }, false, false},
        {"another position", [](CTransform& t) { t.SetPosition({1.f, 2.f, 40.f}); }, true, false},
        {"a NaN position", [](CTransform& t) { t.SetPosition({kNaN, 2.f, 50.f}); }, true, true},
        {"the same bounds", [](CTransform& t) { t.SetBounds({10.f, 20.f, 0.f}); }, false, false},
        {"other bounds", [](CTransform& t) { t.SetBounds({10.f, 21.f, 0.f}); }, true, false},
        {"the same origin", [](CTransform& t) { t.SetOrigin(0.5f, 0.5f); }, false, false},
        {"another origin", [](CTransform& t) { t.SetOrigin(0.f, 0.5f); }, true, false},
        {"the same scale", [](CTransform& t) { t.SetScalePercent({100.f, 100.f, 100.f}); }, false, false},
        {"another scale", [](CTransform& t) { t.SetScalePercent({100.f, 50.f, 100.f}); }, true, false},
        {"the same rotation", [](CTransform& t) { t.SetRotation({0.f, 0.f, 0.f}); }, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CTransform transform;
        transform.SetPosition({1.f, 2.f, 50.f});
        transform.SetBounds({10.f, 20.f, 0.f});
        transform.SetOrigin(0.5f, 0.5f);
        transform.GetTransformLocal();
        c.set(transform);
        EXPECT_EQ(transform.IsLocalDirty(), c.marks);
        // The NaN row puts its NaN in x, so z stays a number and this comparison holds for that
        // row too.
        EXPECT_FLOAT_EQ(transform.GetR(), transform.GetPosition().z * 0.01f);
        transform.GetTransformLocal();
        c.set(transform);
        EXPECT_EQ(transform.IsLocalDirty(), c.marksAgain);
    }

    CTransform fresh;
    fresh.GetTransformLocal();
    // Bounds of zero are still a change here: before the call the transform had no bounds, and
    // HasBounds tells the two states apart although GetBounds gives zeros in both.
    fresh.SetBounds({0.f, 0.f, 0.f});
    EXPECT_TRUE(fresh.IsLocalDirty());
    EXPECT_TRUE(fresh.HasBounds());
}

TEST_F(TransformTest, DepthAndCreateOriginSetters)
{
    CTransform transform;
    transform.SetPositionXYR(1.f, 2.f, 0.5f);
    ExpectNear(transform.GetPosition(), {1.f, 2.f, 50.f});
    EXPECT_FLOAT_EQ(transform.GetR(), 0.5f);
    transform.SetPositionXY(7.f, 8.f);
    ExpectNear(transform.GetPositionXYR(), {7.f, 8.f, 0.5f});

    transform.SetBounds({100.f, 50.f, 10.f});
    transform.SetCreateOrigin({0.5f, 0.5f, 0.5f});
    // The create-origin point keeps the current z: (100, 100, 50).
    transform.SetPositionAtCreateOriginXY(100.f, 100.f);
    // The create-origin point minus half the bounds: (100 - 50, 100 - 25, 50 - 5).
    ExpectNear(transform.GetPosition(), {50.f, 75.f, 45.f});
    ExpectNear(transform.GetPositionAtCreateOrigin(), {100.f, 100.f, 50.f});
    // r = 1 places the create-origin point at z = 100. The position itself is 5 lower, at 95, and
    // GetR follows the position, so it gives 0.95.
    transform.SetPositionAtCreateOriginXYR(0.f, 0.f, 1.f);
    ExpectNear(transform.GetPosition(), {-50.f, -25.f, 95.f});
    EXPECT_FLOAT_EQ(transform.GetR(), 0.95f);
}

TEST_F(TransformTest, TheWorldCacheFollowsTheFramePhases)
{
    auto parent = MakeObj(L"parent");
    auto child = MakeObj(L"child");
    Node(*parent).AddChild(child);
    CTransform& p = Add<CTransform>(*parent);
    CTransform& t = Add<CTransform>(*child);
    t.SetPosition({1.f, 0.f, 0.f});

    struct Step
    {
        const char* what;
        std::function<void()> run;
        bool parentValid;
        bool childValid;
        float childWorldX;
    };
    // The steps build on each other and cannot be reordered. A stored child matrix hides the
    // parent's move to 10 until the first phase drops it: then 10 + 1 = 11. Near the end the
    // parent alone is cleared, so the child still shows 21, and 30 + 1 = 31 appears once its own
    // stored matrix is cleared too.
    const Step steps[] = {
        {"last phase", [&] { p.Update_Last(); t.Update_Last(); }, true, true, 1.f},
        {"a cached parent is not asked again", [&] { p.SetPosition({10.f, 0.f, 0.f}); }, true, true, 1.f},
        {"first phase", [&] { p.Update_First(); t.Update_First(); }, false, false, 11.f},
        {"update", [&] { p.Update(); t.Update(); }, false, false, 11.f},
        {"a move within the update is seen", [&] { p.SetPosition({20.f, 0.f, 0.f}); }, false, false, 21.f},
        {"last phase again", [&] { p.Update_Last(); t.Update_Last(); }, true, true, 21.f},
        {"cleared by hand", [&] { p.SetPosition({30.f, 0.f, 0.f}); p.ClearWorldTransformCache(); }, false, true, 21.f},
        {"child cleared too", [&] { t.ClearWorldTransformCache(); }, false, false, 31.f},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.run();
        // Validity is read before the matrix is asked for. Asking does not store it: the move to
        // 20 shows up as 21 with no phase run in between.
        EXPECT_EQ(p.IsWorldValid(), step.parentValid);
        EXPECT_EQ(t.IsWorldValid(), step.childValid);
        EXPECT_FLOAT_EQ(t.GetTransformWorld()[3][0], step.childWorldX);
    }
}

TEST_F(TransformTest, TheComponentUpdatesRunThroughTheContainer)
{
    auto obj = MakeObj(L"a");
    CTransform& t = Add<CTransform>(*obj);
    krwtest::State(*obj).Update_Last();
    EXPECT_TRUE(t.IsWorldValid());
    krwtest::State(*obj).Update_First();
    EXPECT_FALSE(t.IsWorldValid());
}

TEST_F(TransformTest, LocalAxesTurnWithTheRotation)
{
    struct Case
    {
        const char* what;
        V3 rotation;
        bool camera;
        V3 offset;
        V3 moved; // x, y, r after MoveLocal from (0, 0, r 0)
    };
    // A turn of 90 about y sends +x to -z, so 10 units become z = -10 and r = -0.1. A camera
    // reverses the turns about x and y, which flips the sign of r, and keeps the turn about z.
    const Case cases[] = {
        {"z 90", {0.f, 0.f, 90.f}, false, {10.f, 0.f, 0.f}, {0.f, 10.f, 0.f}},
        {"y 90", {0.f, 90.f, 0.f}, false, {10.f, 0.f, 0.f}, {0.f, 0.f, -0.1f}},
        {"y 90, camera", {0.f, 90.f, 0.f}, true, {10.f, 0.f, 0.f}, {0.f, 0.f, 0.1f}},
        {"x 90, camera", {90.f, 0.f, 0.f}, true, {0.f, 10.f, 0.f}, {0.f, 0.f, -0.1f}},
        {"z 90, camera keeps z", {0.f, 0.f, 90.f}, true, {10.f, 0.f, 0.f}, {0.f, 10.f, 0.f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CTransform transform;
        transform.SetIsCamera(c.camera);
        transform.SetRotation(c.rotation);
        transform.MoveLocal(c.offset);
        ExpectNear(transform.GetPositionXYR(), c.moved);
    }

    CTransform transform;
    transform.SetBounds({20.f, 10.f, 0.f});
    transform.SetPosition({100.f, 0.f, 0.f});
    // Without an origin the pivot is the corner at (100, 0). The centre lies (10, 5) from it,
    // which turns into (-5, 10) and gives (95, 10).
    transform.SetRotation({0.f, 0.f, 90.f});
    // The world centre: the top-left corner stays, the centre turns about it.
    ExpectNear(transform.GetWorldCenter(), {95.f, 10.f, 0.f});
    // Points count from the world centre: (1, 0) turns into (0, 1), which is added to (95, 10).
    ExpectNear(transform.TransformPoint({1.f, 0.f, 0.f}), {95.f, 11.f, 0.f});
    // Two turns of 90 make 180, so x comes back negated; the vector takes no translation.
    ExpectNear(transform.TransformVector_ExtraRotation({1.f, 0.f, 0.f}, {0.f, 0.f, 90.f}), {-1.f, 0.f, 0.f});
    transform.SetPosition({0.f, 0.f, 200.f});
    EXPECT_NEAR(transform.GetWorldCenterR(), 2.f, 1e-6f);
}

TEST_F(TransformTest, ACloneCopiesTheCaches)
{
    CTransform transform;
    transform.SetPosition({4.f, 5.f, 6.f});
    // Update_Last builds both the local and the world matrix, so the copy must start with both
    // caches filled. That is checked before the copy's world matrix is asked for.
    transform.Update_Last();
    std::unique_ptr<CComponent> clone = transform.Clone();
    auto& copy = static_cast<CTransform&>(*clone);
    EXPECT_TRUE(copy.IsWorldValid());
    EXPECT_FALSE(copy.IsLocalDirty());
    ExpectSameMatrix(copy.GetTransformWorld(), transform.GetTransformWorld());
}

TEST_F(TransformTest, ASavedTransformPlacesTheSameAfterLoading)
{
    CTransform transform;
    transform.SetOrigin(0.5f, 0.5f);
    transform.SetPositionXYR(12.f, -7.f, 0.25f);
    transform.SetRotation({10.f, 20.f, 30.f});
    transform.SetScaleMultiplier(1.5f);
    transform.SetScalePercent({80.f, 120.f, 100.f});
    transform.SetParentChildRelationship(2);
    transform.SetCreateOrigin({0.5f, 0.f, 0.f});

    krwtest::XmlDoc doc(krwtest::SavedText(transform));
    std::unique_ptr<CTransform> restored = CTransform::CreateFromData(doc.Root());
    ASSERT_TRUE(restored);
    // A transform saved without bounds comes back with bounds (0, 0, 0): the same place.
    EXPECT_TRUE(restored->HasBounds());
    ExpectNear(restored->GetBounds(), {0.f, 0.f, 0.f});
    ExpectSameMatrix(restored->GetTransformLocal(), transform.GetTransformLocal());
    ExpectNear(restored->GetPositionXYR(), transform.GetPositionXYR(), 1e-6f);
    EXPECT_FLOAT_EQ(restored->GetScaleMultiplier(), 1.5f);
    ExpectNear(restored->GetScalePercent(), {80.f, 120.f, 100.f});
    EXPECT_EQ(restored->GetParentChildRelationship(), 2);
    ExpectNear(restored->GetCreateOrigin(), {0.5f, 0.f, 0.f});
}

TEST_F(TransformTest, ALoadedMultiplierNeverDividesByZero)
{
    struct Case
    {
        const char* what;
        const char* attribute; // the _scale_multiplier attribute, or none
        float multiplier;
        bool error;
    };
    // Zero, NaN and infinity are replaced by 1 with one error line; an absent attribute gives 1
    // silently.
    const Case cases[] = {
        {"missing", nullptr, 1.f, false},
        {"zero", "0", 1.f, true},
        {"not a number", "nan", 1.f, true},
        {"infinite", "inf", 1.f, true},
        {"two", "2", 2.f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string element = "<CTransform";
        if (c.attribute != nullptr)
            element += std::string(" _scale_multiplier=\"") + c.attribute + "\"";
        element += R"(><bounds/><origin/><xyr/><rotation/><scale x="50" y="50" z="100"/><_create_origin/></CTransform>)";
        krwtest::XmlDoc doc(element);
        krwtest::LogCapture log;
        std::unique_ptr<CTransform> restored = CTransform::CreateFromData(doc.Root());
        ASSERT_TRUE(restored);
        EXPECT_FLOAT_EQ(restored->GetScaleMultiplier(), c.multiplier);
        // The saved scale is a percent without the multiplier in it: with a multiplier of 2, 50 is
        // still read back as 50 percent and the real scale is 1.
        ExpectNear(restored->GetScalePercent(), {50.f, 50.f, 100.f});
        ExpectNear(restored->GetScale(), {0.5f * c.multiplier, 0.5f * c.multiplier, c.multiplier});
        EXPECT_EQ(log.Count(L"invalid _scale_multiplier"), c.error ? 1u : 0u);
    }

    // Missing children: an error line each, at every load, and the member's default
    // (a missing scale is 100 percent, not a zero scale).
    krwtest::XmlDoc bare("<CTransform/>");
    krwtest::LogCapture log;
    std::unique_ptr<CTransform> restored = CTransform::CreateFromData(bare.Root());
    ASSERT_TRUE(restored);
    ExpectNear(restored->GetScale(), {1.f, 1.f, 1.f});
    // Six children are looked for: bounds, origin, xyr, rotation, scale and _create_origin. The
    // second load below brings the count to 12.
    EXPECT_EQ(log.Count(L"FAILED CHECK: !node.empty()"), 6u);
    CTransform::CreateFromData(bare.Root());
    EXPECT_EQ(log.Count(L"FAILED CHECK: !node.empty()"), 12u);
}

// A plain TEST, because two different contexts are needed one after the other; the inner scope
// ends the first before the second starts.
TEST(TransformParserTest, ANewTransformTakesTheRunningParsersCreateOrigin)
{
    {
        krwtest::GameContext context;
        CTransform transform;
        ExpectNear(transform.GetCreateOrigin(), {0.f, 0.f, 0.f});
    }
    krwtest::ParserContext parsers;
    // Set before the transform is made, since the constructor is what picks the value up.
    parsers.MainParser()->obj_create_origin.setCurVal({0.5f, 0.5f, 0.5f});
    CTransform transform;
    ExpectNear(transform.GetCreateOrigin(), {0.5f, 0.5f, 0.5f});
}

} // namespace
