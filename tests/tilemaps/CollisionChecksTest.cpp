// Collision groups and the registration of checks.

#include "tilemaps/CollisionWorld.h"

#include "core/CoreMgr.h"
#include "core/EventFunctionQueues.h"

namespace collisiontest {
namespace {

using krw::CColliderMgr;

class CollisionChecksTest : public CollisionWorld
{
protected:
    // The checks as (lhs id, rhs id, type, command) in registration order.
    static std::vector<std::tuple<int, int, int, std::wstring>> Checks()
    {
        // The type is turned into an int so that rows compare as plain numbers: start is 0, exit
        // is 1 and a face check is 3.
        std::vector<std::tuple<int, int, int, std::wstring>> list;
        for (const auto& check : colliders()._collision_checks.getCurVal())
            list.emplace_back(check.obj_lhs_group_id, check.obj_rhs_group_id, static_cast<int>(check.type),
                              check.command);
        return list;
    }
};

TEST_F(CollisionChecksTest, GroupsGetIdsInOrderOfFirstUse)
{
    EXPECT_EQ(colliders().GetCollisionGroupID(L"heroes"), 1);
    EXPECT_EQ(colliders().GetCollisionGroupID(L"walls"), 2);
    // Asking for a known name returns its id and adds nothing, so the table still has two names.
    EXPECT_EQ(colliders().GetCollisionGroupID(L"heroes"), 1);
    EXPECT_EQ(colliders()._group_name_to_id.getCurVal().size(), 2u);
    EXPECT_EQ(colliders()._group_id_to_name.getCurVal().at(2), L"walls");

    // Ids start at 1, which leaves 0 free as the answer for an empty name. The call is logged and
    // the name is not stored.
    EXPECT_EQ(colliders().GetCollisionGroupID(L""), 0);
    EXPECT_EQ(run.log.Count(L"collision_group_name is empty"), 1u);
    EXPECT_EQ(colliders()._group_name_to_id.getCurVal().size(), 2u);
}

TEST_F(CollisionChecksTest, ARegistrationReplacesOnlyTheSameGroupsInTheSameOrderAndType)
{
    // A becomes group 1 and B group 2, so the reversed pair appears as 2, 1 in the rows.
    ASSERT_TRUE(colliders().AddCollisionCheck(L"A", L"B", Check::start, L"t_rec one", L""));
    ASSERT_TRUE(colliders().AddCollisionCheck(L"B", L"A", Check::start, L"t_rec reversed", L""));
    ASSERT_TRUE(colliders().AddCollisionCheck(L"A", L"B", Check::exit, L"t_rec exit", L""));
    ASSERT_TRUE(colliders().AddCollisionCheck(L"A", L"B", Check::start, L"t_rec two", L""));
    using Row = std::tuple<int, int, int, std::wstring>;
    // The replaced check is not overwritten in its place: the old row goes and the new one is
    // added at the end, so "two" comes after the exit check although "one" was first.
    EXPECT_EQ(Checks(), (std::vector<Row>{{2, 1, 0, L"t_rec reversed"}, {1, 2, 1, L"t_rec exit"}, {1, 2, 0, L"t_rec two"}}));
}

TEST_F(CollisionChecksTest, FaceChecksAreReplacedByTheirDirectionSet)
{
    // For face checks the set of directions is part of what makes two registrations the same. The
    // last call replaces the first, which had {1} too, while {1, 3} stays although it contains 1,
    // and the start check is of another type.
    ASSERT_TRUE(colliders().AddFaceCollisionCheck(L"A", L"B", L"t_rec left", L"", {1}));
    ASSERT_TRUE(colliders().AddFaceCollisionCheck(L"A", L"B", L"t_rec left up", L"", {1, 3}));
    ASSERT_TRUE(colliders().AddCollisionCheck(L"A", L"B", Check::start, L"t_rec start", L""));
    ASSERT_TRUE(colliders().AddFaceCollisionCheck(L"A", L"B", L"t_rec left again", L"", {1}));
    using Row = std::tuple<int, int, int, std::wstring>;
    EXPECT_EQ(Checks(), (std::vector<Row>{{1, 2, 3, L"t_rec left up"}, {1, 2, 0, L"t_rec start"}, {1, 2, 3, L"t_rec left again"}}));
    EXPECT_EQ(colliders()._collision_checks.getCurVal().back().restrict_to_directions, (std::set<int32_t>{1}));
}

TEST_F(CollisionChecksTest, RemovingTheChecksOfTwoGroupsKeepsTheReversedOnes)
{
    // Checks of all four types are registered for A and B, so the removal is shown to go by the
    // groups alone.
    ASSERT_TRUE(colliders().AddCollisionCheck(L"A", L"B", Check::start, L"t_rec s", L""));
    ASSERT_TRUE(colliders().AddCollisionCheck(L"A", L"B", Check::cont, L"t_rec c", L""));
    ASSERT_TRUE(colliders().AddCollisionCheck(L"A", L"B", Check::exit, L"t_rec e", L""));
    ASSERT_TRUE(colliders().AddFaceCollisionCheck(L"A", L"B", L"t_rec f", L"", {2}));
    ASSERT_TRUE(colliders().AddCollisionCheck(L"B", L"A", Check::start, L"t_rec kept", L""));
    colliders().RemoveCollisionChecks(L"A", L"B");
    using Row = std::tuple<int, int, int, std::wstring>;
    // The rows hold the groups in the order given, so B against A is another pair and is left in
    // place.
    EXPECT_EQ(Checks(), (std::vector<Row>{{2, 1, 0, L"t_rec kept"}}));
}

TEST_F(CollisionChecksTest, InvalidRegistrationsChangeNothing)
{
    // Each case breaks one rule: the groups must differ, neither name may be empty, and the
    // command may not be empty.
    const struct
    {
        const wchar_t* lhs;
        const wchar_t* rhs;
        const wchar_t* command;
    } cases[] = {
        {L"A", L"A", L"t_rec same"},
        {L"", L"B", L"t_rec no lhs"},
        {L"A", L"", L"t_rec no rhs"},
        {L"A", L"B", L""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(std::wstring(c.lhs) + L"/" + c.rhs + L"/" + c.command));
        run.log.Clear();
        EXPECT_FALSE(colliders().AddCollisionCheck(c.lhs, c.rhs, Check::start, c.command, L""));
        EXPECT_FALSE(colliders().AddFaceCollisionCheck(c.lhs, c.rhs, c.command, L"", {1}));
        // One line comes from each of the two calls, the plain and the face registration.
        EXPECT_EQ(run.log.Count(L"invalid parameters"), 2u);
        EXPECT_TRUE(Checks().empty());
        // The parameters have to be checked before the names are turned into ids, since
        // GetCollisionGroupID stores a name it does not know and would leave an A behind.
        EXPECT_TRUE(colliders()._group_name_to_id.getCurVal().empty()) << "no group is named by a refused check";
    }
}

TEST_F(CollisionChecksTest, AChecksParserAndScreenSpaceAreTheTopScreenSpaceAtRegistration)
{
    // A menu over the story whose script is not running: the main script's line registers
    // the check for the menu all the same.
    auto& stack = run.Sys().screenSpaceStack.pushCurVal();
    krw::SysVars::ScreenSpaceInfo menu;
    menu.name = L"menu";
    // The main screen space has parser id 0, as the saved checks show, so 7 can only have come
    // from the menu.
    menu.source_parser_unique_id = 7;
    stack.push_back(menu);
    ASSERT_TRUE(colliders().AddCollisionCheck(L"A", L"B", Check::start, L"t_rec s", L""));
    const auto& check = colliders()._collision_checks.getCurVal().front();
    EXPECT_EQ(check.screenspace_name, L"menu");
    EXPECT_EQ(check.source_parser_unique_id, 7);
}

TEST_F(CollisionChecksTest, ClearingKeepsTheIdsAndDropsQueuedCommands)
{
    ASSERT_TRUE(colliders().AddCollisionCheck(L"A", L"B", Check::start, L"t_rec s", L""));
    // The command is queued directly, without objects or a contact, so the queue holds it at a
    // known moment.
    colliders().ExecuteCollisionCommand({0, 1, L"t_rec queued", L"a", L"b", {}, {}, {}});
    // A function from elsewhere waits in the same main queue, to show that clearing picks out the
    // collision commands and does not empty the queue.
    krw::CoreMgr::GetInstance().PushEventFunction(krw::EventFunction::Generic(L"other", [] {}),
                                                   krw::EventPushMode::Append);
    ASSERT_EQ(krw::CoreMgr::GetInstance().GetEventFunctionQueues().QueueSize(krw::EventQueueId::Main), 2u);

    colliders().ClearCollisionChecks();
    EXPECT_TRUE(Checks().empty());
    EXPECT_TRUE(colliders()._collision_states.getCurVal().empty());
    EXPECT_EQ(krw::CoreMgr::GetInstance().GetEventFunctionQueues().QueueSize(krw::EventQueueId::Main), 1u) << "only the collision command goes";
    // Running the queue to the end of the tick confirms that the dropped command does not run
    // later.
    EndOfTick();
    EXPECT_TRUE(run.Recorded().empty());
    // B was named by the cleared check and still has its id, so colliders that already carry a 2
    // go on meaning B.
    EXPECT_EQ(colliders().GetCollisionGroupID(L"B"), 2);
}

// The next id is the count of names known plus one: after a reset it starts at 1 again,
// while colliders keep the ids they had.
TEST_F(CollisionChecksTest, AfterAResetNewNamesStartAtOneAgain)
{
    EXPECT_EQ(colliders().GetCollisionGroupID(L"A"), 1);
    EXPECT_EQ(colliders().GetCollisionGroupID(L"B"), 2);
    // The reset also empties the table of names, which ClearCollisionChecks keeps.
    colliders().ResetTrackedState();
    EXPECT_TRUE(colliders()._group_name_to_id.getCurVal().empty());
    // No names are known now, so C gets 0 + 1 = 1, the id A had before, and A comes back as 2. A
    // collider that still carries a 1 from before the reset therefore counts as a C.
    EXPECT_EQ(colliders().GetCollisionGroupID(L"C"), 1);
    EXPECT_EQ(colliders().GetCollisionGroupID(L"A"), 2);
    // The table from id to name is renewed together with the other one; a leftover row would still
    // give A for 1.
    EXPECT_EQ(colliders()._group_id_to_name.getCurVal().at(1), L"C");
}

} // namespace
} // namespace collisiontest
