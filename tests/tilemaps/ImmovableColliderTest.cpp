// Immovable colliders: the push a mover gets from the entry-preventing colliders it
// overlaps, and the pairs its contacts leave for the checks.

#include "tilemaps/CollisionWorld.h"

#include <functional>

namespace collisiontest {
namespace {

const std::wstring kMain(krw::SysVars::kMainScreenSpace);

// An aggregate, so a case can leave out the last value: {8, 0, 10, 10} becomes a wall in the group
// "walls", and a fifth value names another group.
struct Wall
{
    float x, y;
    int w, h;
    const wchar_t* group = L"walls";
};

class ImmovableColliderTest : public CollisionWorld
{
protected:
    // Collects the colliders as the frame's update does, then asks for the mover's block.
    krw::ImmovableBlock Ask(krw::NObj& mover)
    {
        // The order matters. StartFrame drops the pairs of the frame before, Update gathers the
        // colliders the query looks through, and the query then records its contacts as new pairs.
        // Without the Update there would be no candidates and the answer would be "no push".
        colliders().StartFrame();
        colliders().Update();
        return colliders().GetImmovableBlockDirection(mover.GetName(), Collider(mover), kMain);
    }
};

// The mover covers 0 to 10 on both axes. For each wall the axis with the smaller overlap gives the
// push, x on a tie, and the longest push over all walls is returned. A wall at x = 8 overlaps 2 by
// 10, so the push is -2 along x; a wall at y = -6 reaches down to 4, so the push is +4 along y and
// beats it.
TEST_F(ImmovableColliderTest, TheLargestPushWinsAndTheAllowanceShortensIt)
{
    const struct
    {
        const char* name;
        std::vector<Wall> walls;
        int allowance;
        // 0 is no push, 1 towards -x, 2 towards +x, 3 towards -y and 4 towards +y. The sign of the
        // amount agrees with the direction.
        int direction;
        float amount;
        // Contacts are counted apart from pushes: a wall that touches just at the edge leaves a
        // pair though it gives no direction, and the bush adds none.
        size_t pairs;
    } cases[] = {
        {"overlap 2 by 10 pushes back along x", {{8, 0, 10, 10}}, 0, 1, -2.0f, 1},
        {"the allowance lets it in by one", {{8, 0, 10, 10}}, 1, 1, -1.0f, 1},
        {"from the left, towards +x", {{-8, 0, 10, 10}}, 1, 2, 1.0f, 1},
        {"overlap 10 by 3 pushes back along y", {{0, 7, 10, 10}}, 0, 3, -3.0f, 1},
        {"from above, towards +y", {{0, -6, 10, 10}}, 0, 4, 4.0f, 1},
        {"equal overlaps push along x", {{8, 8, 10, 10}}, 0, 1, -2.0f, 1},
        {"the larger of two pushes wins", {{8, 0, 10, 10}, {0, -6, 10, 10}}, 0, 4, 4.0f, 2},
        {"of two equal pushes the first stays", {{8, 0, 10, 10}, {-8, 0, 10, 10}}, 0, 1, -2.0f, 2},
        {"a wall of the mover's own group blocks too", {{8, 0, 10, 10, L"heroes"}}, 0, 1, -2.0f, 1},
        {"an edge-only contact gives no direction", {{10, 0, 10, 10}}, 0, 0, 0.0f, 1},
        {"apart", {{11, 0, 10, 10}}, 0, 0, 0.0f, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty scene. Walls left from the case before would still be
        // candidates and would change both the push and the number of pairs.
        for (const auto& obj : objects)
            obj->Destroy();
        objects.clear();
        run.Sys().physics_entry_allowance.setCurVal(c.allowance);
        auto mover = Rect(L"mover", L"heroes", 0, 0, 10, 10, true);
        // The counter gives each wall of a case its own name, wall0 and then wall1. Creation
        // follows the order of the table, which the case of two equal pushes relies on.
        int i = 0;
        for (const Wall& wall : c.walls)
            Rect(L"wall" + std::to_wstring(i++), wall.group, wall.x, wall.y, wall.w, wall.h, true);
        // An entry-allowing collider in the way does not block.
        Rect(L"bush", L"walls", 5, 0, 10, 10, false);
        const krw::ImmovableBlock block = Ask(*mover);
        EXPECT_EQ(block.direction, c.direction);
        EXPECT_EQ(block.amount, c.amount);
        EXPECT_EQ(colliders().CollisionPairs().size(), c.pairs);
    }
}

// Positions in a pair are the centres of the rectangles: 0 + 10 / 2 = 5 for the mover and 8 + 10 /
// 2 = 13 for the wall. The overlap is 10 - 8 = 2 along x and the full height of 10 along y.
TEST_F(ImmovableColliderTest, AContactIsRecordedAsAPairOfTheFrame)
{
    auto mover = Rect(L"mover", L"heroes", 0, 0, 10, 10, true);
    Rect(L"wall", L"walls", 8, 0, 10, 10, true);
    EXPECT_EQ(colliders().CheckImmovableCollision(L"mover", Collider(*mover), kMain),
              std::vector<CoreMath::Vector3<float>>{}) << "before any update there are no candidates";
    Ask(*mover);
    ASSERT_EQ(colliders().CollisionPairs().size(), 1u);
    // A reference into the list, so it must be read before the StartFrame below empties that list.
    const auto& pair = colliders().CollisionPairs().front();
    EXPECT_EQ(pair.first_name, L"mover");
    EXPECT_EQ(pair.second_name, L"wall");
    EXPECT_EQ(pair.first_group_id, 1);
    EXPECT_EQ(pair.second_group_id, 2);
    EXPECT_EQ(pair.first_position, (CoreMath::Vector3<float>{5, 5, 0}));
    EXPECT_EQ(pair.second_position, (CoreMath::Vector3<float>{13, 5, 0}));
    EXPECT_EQ(pair.overlap, (CoreMath::Vector3<float>{2, 10, 0}));
    EXPECT_EQ(pair.screenspace_name, kMain);
    colliders().StartFrame();
    EXPECT_TRUE(colliders().CollisionPairs().empty()) << "the next frame starts without it";
}

TEST_F(ImmovableColliderTest, ASphereMoverIsNeverBlockedButItsContactsFireChecks)
{
    ASSERT_TRUE(colliders().AddCollisionCheck(L"heroes", L"walls", Check::start, L"t_rec start {0} {1}", L""));
    // All radii are 5, so two spheres touch while their centres are at most 10 apart: the post at
    // a distance of 8 does, the one at 30 does not.
    auto mover = Sphere(L"ball", L"heroes", 0, 0, 5, true);
    Sphere(L"post", L"walls", 8, 0, 5, true);
    Sphere(L"far", L"walls", 30, 0, 5, true);
    // Only the query finds the contact: the mover takes no part in the passes.
    Collider(*mover)._data.active = false;
    colliders().StartFrame();
    colliders().Update();
    EXPECT_TRUE(run.Recorded().empty());
    const krw::ImmovableBlock block = colliders().GetImmovableBlockDirection(L"ball", Collider(*mover), kMain);
    EXPECT_EQ(block.direction, 0);
    EXPECT_EQ(block.amount, 0.0f);
    ASSERT_EQ(colliders().CollisionPairs().size(), 1u);
    EXPECT_EQ(colliders().CollisionPairs().front().second_name, L"post");
    // The pair left by the query is what FixedUpdate turns into the check's line, with the two
    // object names in quotes in place of {0} and {1}.
    colliders().FixedUpdate();
    EndOfTick();
    EXPECT_EQ(run.Recorded(), (std::vector<std::wstring>{L"t_rec start \"ball\" \"post\""}));
}

TEST_F(ImmovableColliderTest, AnInstalledTestAnswersInstead)
{
    auto mover = Rect(L"mover", L"heroes", 0, 0, 10, 10, true);
    Rect(L"wall", L"walls", 8, 0, 10, 10, true);
    // The values differ from what the overlap itself would give, direction 1 and -2, so the answer
    // can come from nowhere but this function.
    colliders().SetImmovableBlockTest([](const std::wstring&, const krw::CCollider&, const std::wstring&) {
        return krw::ImmovableBlock{7.0f, 2};
    });
    const krw::ImmovableBlock block = Ask(*mover);
    EXPECT_EQ(block.direction, 2);
    EXPECT_EQ(block.amount, 7.0f);
    // Passing nullptr brings the built-in overlap test back.
    colliders().SetImmovableBlockTest(nullptr);
    EXPECT_EQ(Ask(*mover).direction, 1);
}

} // namespace
} // namespace collisiontest
