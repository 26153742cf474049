// The collider, collision-check and physics-switch commands, run through the dispatcher on
// command lines, with the real collider manager behind them.

#include "tilemaps/CollisionWorld.h"

#include "commands/CommandHelper.h"
#include "components/Node.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"

namespace collisiontest {
namespace {

using krw::CColliderMgr;
using krw::CommandResult;

// Runs collider and collision commands as script lines, then reads the result from the objects,
// the collider manager's list of checks or the system variables. For checks that have to fire,
// Frame runs a collision pass, with true for a fixed one, and the commands that fired are read
// from run.Recorded(). The object manager exists only between SetUp and TearDown, inside the
// lifetime of the base's world. The log and the recorded commands add up within a test unless
// cleared, so the counts depend on the order of the lines.
class PhysicsCommandsTest : public CollisionWorld
{
protected:
    void SetUp() override
    {
        CollisionWorld::SetUp();
        krw::CObjMgr::CreateInstance();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the objects go before the world beneath them.
        krw::CObjMgr::DestroyInstance();
        CollisionWorld::TearDown();
    }

    static CommandResult Line(const std::wstring& line) { return krw::ExecuteLine(krw::ParseInfo(line)); }
    static std::shared_ptr<krw::NObj> Find(const std::wstring& name) { return krw::CObjHelper::getObjWithName(name); }
    // Colliders store their group as a number, so the tests compare it with the number the manager
    // gives for the group's name.
    static int32_t GroupOf(krw::NObj& obj) { return static_cast<int32_t>(Collider(obj)._data.group_id); }
    // Skips empty slots and dead children, so a child that was removed but is still listed does
    // not count. The order is that of the child list.
    static std::vector<std::wstring> ChildNames(krw::NObj& obj)
    {
        std::vector<std::wstring> names;
        for (const auto& child : krwtest::Node(obj).GetChildren())
            if (child && child->IsAlive())
                names.push_back(child->GetName());
        return names;
    }
    // A parent with a transform under the root.
    std::shared_ptr<krwtest::TestObj> Parent(const std::wstring& name)
    {
        auto obj = krwtest::MakeObj(name);
        // The child colliders are placed relative to their parent, so it gets a transform.
        krwtest::Add<krw::CTransform>(*obj);
        Attach(obj);
        return obj;
    }
};

TEST_F(PhysicsCommandsTest, ColliderRectMakesAFreeColliderUnderTheRoot)
{
    // With no group word the collider's own name is the group, and a trailing preventEntry sets
    // the flag. After the group word walls, three numbers are one too few. The last row fails
    // because the first has already made door, so the rows have to stay in this order. Refused
    // rows have a null name, which ends their checks early.
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        const wchar_t* name;
        const wchar_t* group;
        bool preventEntry;
    } cases[] = {
        {L"colliderRect door 10 20 32 16", krw::CMD_OK, L"door", L"door", false},
        {L"colliderRect gate walls 10 20 32 16", krw::CMD_OK, L"gate", L"walls", false},
        {L"colliderRect a 1 2 3 4", krw::CMD_OK, L"a", L"a", false},
        {L"colliderRect b 1 2 3 4 preventEntry", krw::CMD_OK, L"b", L"b", true},
        {L"colliderRect c walls 1 2 3", krw::CMD_INVALID_TOKENS, nullptr, nullptr, false},
        {L"colliderRect door 1 2 3 4", krw::CMD_ERROR, nullptr, nullptr, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        EXPECT_EQ(Line(c.line), c.result);
        if (!c.name)
            continue;
        const auto obj = Find(c.name);
        ASSERT_TRUE(obj);
        EXPECT_EQ(obj->GetNType(), krw::NType::collider_rect);
        EXPECT_EQ(GroupOf(*obj), colliders().GetCollisionGroupID(c.group));
        EXPECT_EQ(Collider(*obj)._data.prevent_entry, c.preventEntry);
    }
    EXPECT_EQ(run.log.Count(L"collider with name: door already exists."), 1u);
    // Checks where the error was logged from, which the count above does not show.
    EXPECT_TRUE(run.log.ErrorsLoggedIn(L"collider with name: door already exists.", L"Execute_colliderRect"));
    EXPECT_FALSE(Find(L"c"));
    const auto door = Find(L"door");
    // The position given is the centre: 32 by 16 around (10, 20) has its left edge at 10 - 16 = -6
    // and its top at 20 - 8 = 12.
    const krw::WorldCollisionRect rect = Collider(*door).getCollisionRectWorld();
    EXPECT_EQ(rect.centre, (CoreMath::Vector3<float>{10, 20, 0}));
    EXPECT_EQ(rect.rect, (CoreMath::RectI{-6, 12, 32, 16}));
}

TEST_F(PhysicsCommandsTest, ChildCollidersFollowTheirParent)
{
    // With no extra word the child is called after its parent plus _collider and takes the
    // parent's name as its group. One extra word is the group, as with feet; two are the name and
    // then the group, as with hitbox enemies.
    const struct
    {
        const wchar_t* parent;
        const wchar_t* line;
        const wchar_t* name;
        const wchar_t* group;
    } cases[] = {
        {L"hero", L"addColliderRect hero 0 0 16 16", L"hero_collider", L"hero"},
        {L"ogre", L"addColliderRect ogre feet 0 8 16 4", L"ogre_collider", L"feet"},
        {L"imp", L"addColliderRect imp hitbox enemies 0 0 8 8", L"hitbox", L"enemies"},
        {L"cannon", L"addColliderSphere cannon 0 0 1 5", L"cannon_collider", L"cannon"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        auto parent = Parent(c.parent);
        ASSERT_EQ(Line(c.line), krw::CMD_OK);
        // The row has a parent of its own, so the new collider is the only child.
        EXPECT_EQ(ChildNames(*parent), std::vector<std::wstring>{c.name});
        const auto obj = Find(c.name);
        ASSERT_TRUE(obj);
        EXPECT_EQ(GroupOf(*obj), colliders().GetCollisionGroupID(c.group));
        EXPECT_EQ(krwtest::Get<krw::CTransform>(*obj).GetParentChildRelationship(), 1) << "placed from the parent's centre";
    }
    const auto ball = Find(L"cannon_collider");
    EXPECT_EQ(Collider(*ball)._data.shape, krw::ColliderType::sphere);
    EXPECT_EQ(Collider(*ball)._data.radius, 5.0f);
    // The sphere's numbers are x, y, z and then the radius: 0 0 1 5 puts it at z 1 with radius 5.
    EXPECT_EQ(krwtest::Get<krw::CTransform>(*ball).GetPositionXYR().z, 1.0f);

    Parent(L"mortar");
    // The radius is cut to a whole number, not rounded: 5.9 gives 5.
    ASSERT_EQ(Line(L"addColliderSphere mortar 0 0 1 5.9"), krw::CMD_OK);
    EXPECT_EQ(Collider(*Find(L"mortar_collider"))._data.radius, 5.0f);
    EXPECT_EQ(Line(L"addColliderRect ghost 0 0 8 8"), krw::CMD_ERROR);
    EXPECT_EQ(run.log.Count(L"parent: ghost does not exist"), 1u);
    EXPECT_TRUE(run.log.ErrorsLoggedIn(L"parent: ghost does not exist", L"Execute_addColliderRect"));
    EXPECT_EQ(Line(L"addColliderSphere ghost 0 0 1 5"), krw::CMD_ERROR);
    // The log is not cleared, so this includes the message from addColliderRect.
    EXPECT_EQ(run.log.Count(L"parent: ghost does not exist"), 2u);
    // In the log the message is followed by a line break and the place in parentheses. Both
    // messages have that form, and the next check finds the sphere command in just one of them.
    EXPECT_EQ(run.log.Count(L"parent: ghost does not exist\n(") , 2u);
    EXPECT_EQ(run.log.Count(L":Execute_addColliderSphere)"), 1u);
    EXPECT_EQ(Line(L"addColliderRect hero 0 0 8 8"), krw::CMD_ERROR) << "hero_collider is taken";
    EXPECT_TRUE(run.log.ErrorsLoggedIn(L"collider with name: hero_collider already exists.", L"Execute_addColliderRect"));
    // The name hero_collider is taken here too, yet the result is the one for bad tokens: the
    // unreadable number is reported ahead of the name.
    EXPECT_EQ(Line(L"addColliderRect hero 0 0 8 wide"), krw::CMD_INVALID_TOKENS);
}

TEST_F(PhysicsCommandsTest, ClearChildCollidersTakesTheCollidersAndSwitchesOffTheOwnOne)
{
    auto hero = Parent(L"hero");
    // A collider on the parent itself, beside the child ones, to tell apart what is removed from
    // what is only switched off.
    krwtest::Add<krw::CCollider>(*hero);
    // body is the group here, so the child is still called hero_collider; in the next line halo is
    // the name and hero the group.
    ASSERT_EQ(Line(L"addColliderRect hero body 0 0 16 16"), krw::CMD_OK);
    ASSERT_EQ(Line(L"addColliderSphere hero halo hero 0 0 1 5"), krw::CMD_OK);
    // A child that is no collider, which has to survive the clearing.
    auto sword = krwtest::MakeObj(L"sword");
    Attach(sword, hero);
    ASSERT_EQ(ChildNames(*hero), (std::vector<std::wstring>{L"hero_collider", L"halo", L"sword"}));
    ASSERT_EQ(Line(L"clearChildColliders hero"), krw::CMD_OK);
    EXPECT_EQ(ChildNames(*hero), std::vector<std::wstring>{L"sword"});
    // The parent's own collider stays as a component and is only made inactive.
    EXPECT_FALSE(Collider(*hero)._data.active);
    EXPECT_EQ(Line(L"clearChildColliders nobody"), krw::CMD_ERROR);
    EXPECT_EQ(run.log.Count(L"target: nobody does not exist"), 1u);
}

TEST_F(PhysicsCommandsTest, CollisionChecksAreRegisteredAndFire)
{
    ASSERT_EQ(Line(L"onCollisionStart hero door \"t_rec start {0} {1}\""), krw::CMD_OK);
    // Same kind and same pair as the line before, so it replaces that check: the list below holds
    // "opened" and no "start".
    ASSERT_EQ(Line(L"onCollisionStart hero door \"t_rec opened\""), krw::CMD_OK);
    ASSERT_EQ(Line(L"onCollisionCont hero door \"t_rec still\""), krw::CMD_OK);
    ASSERT_EQ(Line(L"onCollisionExit hero door \"t_rec left\""), krw::CMD_OK);
    // The pair is ordered: door hero is a check of its own beside hero door.
    ASSERT_EQ(Line(L"onCollisionStart door hero \"t_rec reversed\""), krw::CMD_OK);
    EXPECT_EQ(Line(L"onCollisionStart hero hero \"t_rec same\""), krw::CMD_ERROR);
    EXPECT_EQ(run.log.Count(L"invalid parameters"), 1u);
    // Start is stored as 0, exit as 1 and continue as 2, so the expected types read 0, 2, 1, 0 in
    // the order of the lines.
    std::vector<std::pair<int, std::wstring>> registered;
    for (const auto& check : colliders()._collision_checks.getCurVal())
        registered.emplace_back(static_cast<int>(check.type), check.command);
    EXPECT_EQ(registered, (std::vector<std::pair<int, std::wstring>>{
                              {0, L"t_rec opened"}, {2, L"t_rec still"}, {1, L"t_rec left"}, {0, L"t_rec reversed"}}));

    // The checks name groups, not objects, hence h in group hero and d in group door. Centred at 0
    // and 5 and 10 wide, they span -5 to 5 and 0 to 10 and overlap from the first frame.
    ASSERT_EQ(Line(L"colliderRect h hero 0 0 10 10"), krw::CMD_OK);
    ASSERT_EQ(Line(L"colliderRect d door 5 0 10 10"), krw::CMD_OK);
    Frame(false);
    EXPECT_EQ(run.Recorded(), (std::vector<std::wstring>{L"t_rec opened", L"t_rec reversed"}));
    run.ClearRecorded();
    // The overlap goes on, so the start checks do not fire a second time.
    Frame(false);
    EXPECT_TRUE(run.Recorded().empty()) << "continue checks fire in fixed passes only";
    Frame(true);
    EXPECT_EQ(run.Recorded(), std::vector<std::wstring>{L"t_rec still"});
    run.ClearRecorded();

    // Removes the three kinds of check for hero door but not the one for door hero.
    ASSERT_EQ(Line(L"removeCollisionChecks hero door"), krw::CMD_OK);
    ASSERT_EQ(colliders()._collision_checks.getCurVal().size(), 1u);
    EXPECT_EQ(colliders()._collision_checks.getCurVal().front().command, L"t_rec reversed");
    ASSERT_EQ(Line(L"clearCollisionChecks"), krw::CMD_OK);
    EXPECT_TRUE(colliders()._collision_checks.getCurVal().empty());
}

TEST_F(PhysicsCommandsTest, FaceChecksReadTheirSidesInOrderAndAnOptionalCondition)
{
    // The sides are stored as left 1, right 2, up 3 and down 4. They are read in a fixed order, so
    // after up the word left is no longer a side and begins the command, quotes included. Of two
    // quoted texts the first is the condition. With no side at all the line is refused.
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        std::set<int32_t> sides;
        const wchar_t* condition;
        const wchar_t* command;
    } cases[] = {
        {L"onFaceCollision player npc left right \"t_rec talk\"", krw::CMD_OK, {1, 2}, L"", L"t_rec talk"},
        {L"onFaceCollision player npc down \"1 == 1\" \"t_rec talk\"", krw::CMD_OK, {4}, L"1 == 1", L"t_rec talk"},
        {L"onFaceCollision player npc up left \"t_rec talk\"", krw::CMD_OK, {3}, L"", L"left \"t_rec talk\""},
        {L"onFaceCollision player npc \"t_rec talk\"", krw::CMD_INVALID_TOKENS, {}, nullptr, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        // Cleared for the row, so that the count below is 1 for an accepted line and 0 for a
        // refused one.
        colliders().ClearCollisionChecks();
        EXPECT_EQ(Line(c.line), c.result);
        const auto& checks = colliders()._collision_checks.getCurVal();
        ASSERT_EQ(checks.size(), c.command ? 1u : 0u);
        if (!c.command)
            continue;
        EXPECT_EQ(checks.front().type, Check::face);
        EXPECT_EQ(checks.front().restrict_to_directions, c.sides);
        EXPECT_EQ(checks.front().trigger_condition, c.condition);
        EXPECT_EQ(checks.front().command, c.command);
    }
}

TEST_F(PhysicsCommandsTest, TheSwitchesSetTheSystemVariables)
{
    // The variables carry over from row to row, so a refused line expects the values of the row
    // before: "yes" leaves physics off and "wide" leaves the allowance at 2, which came from 2.7
    // cut to a whole number.
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        bool physics;
        int allowance;
    } cases[] = {
        {L"runPhysics false", krw::CMD_OK, false, 0},
        {L"runPhysics yes", krw::CMD_INVALID_TOKENS, false, 0},
        {L"runPhysics true", krw::CMD_OK, true, 0},
        {L"entryAllowance 4", krw::CMD_OK, true, 4},
        {L"entryAllowance 2.7", krw::CMD_OK, true, 2},
        {L"entryAllowance wide", krw::CMD_INVALID_TOKENS, true, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        EXPECT_EQ(Line(c.line), c.result);
        EXPECT_EQ(run.Sys().run_physics.getCurVal(), c.physics);
        EXPECT_EQ(run.Sys().physics_entry_allowance.getCurVal(), c.allowance);
    }
}

TEST_F(PhysicsCommandsTest, WithPhysicsOffNothingFiresUntilItIsOnAgain)
{
    ASSERT_EQ(Line(L"onCollisionStart hero door \"t_rec start\""), krw::CMD_OK);
    ASSERT_EQ(Line(L"runPhysics false"), krw::CMD_OK);
    ASSERT_EQ(Line(L"colliderRect h hero 0 0 10 10"), krw::CMD_OK);
    ASSERT_EQ(Line(L"colliderRect d door 5 0 10 10"), krw::CMD_OK);
    // The colliders already overlap, but with physics off the pass must neither fire the check nor
    // use up the start.
    Frame(true);
    EXPECT_TRUE(run.Recorded().empty());
    ASSERT_EQ(Line(L"runPhysics true"), krw::CMD_OK);
    // The overlap is as old as before, yet it counts as a start in the first pass with physics on.
    Frame(true);
    EXPECT_EQ(run.Recorded(), std::vector<std::wstring>{L"t_rec start"});
}

} // namespace
} // namespace collisiontest
