// The collider manager's element of a save document, written and read back, and what a
// loaded manager does in the frames after.

#include "tilemaps/CollisionWorld.h"

#include "support/XmlText.h"

#include <pugixml.hpp>

namespace collisiontest {
namespace {

using krw::CColliderMgr;

class ColliderSaveTest : public CollisionWorld
{
protected:
    // Writes the running manager into doc and returns its element as text indented by one space.
    // The document stays filled afterwards, which Reload and the tests that look at doc depend on.
    std::string Saved()
    {
        // Without the reset, the element of an earlier save would still be in the document and
        // child() would return that first one.
        doc.reset();
        EXPECT_TRUE(colliders().SaveToData(doc));
        return krwtest::XmlText(doc.child("CColliderMgr"), " ");
    }
    // The saved document read into a fresh manager that replaces the running one, as a
    // game load does.
    bool LoadInto(const pugi::xml_document& source)
    {
        auto loaded = std::make_unique<CColliderMgr>();
        // When the read fails, the half-filled manager is dropped and the running one stays
        // installed.
        if (!loaded->CreateFromData(source))
            return false;
        // From here on colliders() means the loaded manager, so references taken from it earlier
        // must not be used again.
        CColliderMgr::InstallInstance(std::move(loaded));
        return true;
    }
    bool Reload()
    {
        // Called for its effect on doc; the text it returns is not needed here.
        Saved();
        return LoadInto(doc);
    }

    pugi::xml_document doc;
};

TEST_F(ColliderSaveTest, AnEmptyManagerWritesAnEmptyElement)
{
    // An empty manager still writes its element. It has to, because a load from a document without
    // that element fails.
    EXPECT_EQ(Saved(), "<CColliderMgr />\n");
    ASSERT_TRUE(Reload());
    EXPECT_TRUE(colliders()._collision_checks.getCurVal().empty());
    EXPECT_TRUE(colliders()._collision_states.getCurVal().empty());
    EXPECT_TRUE(colliders()._group_name_to_id.getCurVal().empty());
}

TEST_F(ColliderSaveTest, TheElementHoldsChecksStatesAndGroupsInOrder)
{
    // Groups are numbered as they are first named, so walls is 1, heroes 2 and guards 3. The
    // command holds an ampersand, quotes and braces to show that such text survives the escaping.
    ASSERT_TRUE(colliders().AddCollisionCheck(L"walls", L"heroes", Check::exit, L"t_rec {0} & \"{1}\"", L"true"));
    ASSERT_TRUE(colliders().AddFaceCollisionCheck(L"heroes", L"guards", L"t_rec face", L"", {3, 1}));
    // The three rectangles all overlap, so one frame gives three touching pairs.
    Rect(L"hero", L"heroes", 0, 0, 10, 10);
    Rect(L"wall", L"walls", 5, 0, 10, 10);
    Rect(L"ant", L"guards", 0, 0, 10, 10);
    Frame(true);
    // The state attributes named lhs_group_id and rhs_group_id hold object names. The wall and the
    // ant have a state though no check joins walls and guards. Groups are written in the order of
    // their names, not their ids, and each direction is a child element whose name is an
    // underscore and the number.
    const std::string golden = R"(<CColliderMgr>
 <CollisionCheck obj_lhs_group_id="1" obj_rhs_group_id="2" type="1" command="t_rec {0} &amp; &quot;{1}&quot;" trigger_condition="true" screenspace_name="vn_screen_space_main" source_parser_unique_id="0">
  <restrict_to_directions />
 </CollisionCheck>
 <CollisionCheck obj_lhs_group_id="2" obj_rhs_group_id="3" type="3" command="t_rec face" trigger_condition="" screenspace_name="vn_screen_space_main" source_parser_unique_id="0">
  <restrict_to_directions>
   <_1 />
   <_3 />
  </restrict_to_directions>
 </CollisionCheck>
 <CollisionState lhs_group_id="hero" rhs_group_id="ant" result="1" result_previous="0" objects_and_check_screenspace="vn_screen_space_main" />
 <CollisionState lhs_group_id="wall" rhs_group_id="ant" result="1" result_previous="0" objects_and_check_screenspace="vn_screen_space_main" />
 <CollisionState lhs_group_id="wall" rhs_group_id="hero" result="1" result_previous="0" objects_and_check_screenspace="vn_screen_space_main" />
 <collidergroup2id group_name="guards" id="3" />
 <collidergroup2id group_name="heroes" id="2" />
 <collidergroup2id group_name="walls" id="1" />
</CColliderMgr>
)";
    EXPECT_EQ(Saved(), golden);
    // The second save comes from the loaded manager, so a value that is written but not read back
    // would change the text.
    ASSERT_TRUE(Reload());
    EXPECT_EQ(Saved(), golden) << "what is read is written back the same";
    // Index 1 is the face check; the order of registration survives the load.
    EXPECT_EQ(colliders()._collision_checks.getCurVal()[1].restrict_to_directions, (std::set<int32_t>{1, 3}));
}

TEST_F(ColliderSaveTest, GroupsSurviveAndNewNamesGetTheNextId)
{
    // The ids are 1 and 2 by first use. After the load the names are asked for in the other order,
    // so ids handed out afresh would come out swapped.
    colliders().GetCollisionGroupID(L"heroes");
    colliders().GetCollisionGroupID(L"walls");
    ASSERT_TRUE(Reload());
    EXPECT_EQ(colliders().GetCollisionGroupID(L"walls"), 2);
    EXPECT_EQ(colliders().GetCollisionGroupID(L"heroes"), 1);
    // The save has no element for the table from id to name, so the load has to fill it from the
    // same rows.
    EXPECT_EQ(colliders()._group_id_to_name.getCurVal().at(2), L"walls");
    EXPECT_EQ(colliders().GetCollisionGroupID(L"doors"), 3);
}

TEST_F(ColliderSaveTest, ThePairsOfASaveGoOnAfterTheLoad)
{
    // A result is 1 in the first frame of contact, 3 while the contact goes on and 2 in the frame
    // it ends. The pair is saved at 3, so the next frame gives 3 if it still touches and 2 if not.
    const struct
    {
        const char* name;
        bool touchingAfterLoad;
        std::vector<std::wstring> fired;
        int result;
    } cases[] = {
        {"still touching: it continues", true, {L"t_rec continue \"hero\" \"wall\""}, 3},
        // A restored state has no group ids until its pair is detected again.
        {"apart: it exits without firing", false, {}, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The world is shared by both cases, so the objects and checks of the one before are
        // removed; otherwise there would be two objects of each name.
        for (const auto& obj : objects)
            obj->Destroy();
        objects.clear();
        colliders().ClearCollisionChecks();
        ASSERT_TRUE(colliders().AddCollisionCheck(L"heroes", L"walls", Check::cont, L"t_rec continue {0} {1}", L""));
        ASSERT_TRUE(colliders().AddCollisionCheck(L"heroes", L"walls", Check::exit, L"t_rec exit {0} {1}", L""));
        auto hero = Rect(L"hero", L"heroes", 0, 0, 10, 10);
        Rect(L"wall", L"walls", 5, 0, 10, 10);
        // Two frames bring the pair from new contact to continued contact. What they fired is
        // cleared, so only commands from after the load are compared.
        Frame(false);
        Frame(true);
        ASSERT_EQ(State(L"hero", L"wall")->result, 3);
        run.ClearRecorded();

        ASSERT_TRUE(Reload());
        // The wall stays near the origin, so a hero at 100, 100 is well clear of it.
        if (!c.touchingAfterLoad)
            Place(*hero, 100, 100);
        Frame(true);
        EXPECT_EQ(run.Recorded(), c.fired);
        EXPECT_EQ(State(L"hero", L"wall")->result, c.result);
        run.ClearRecorded();
    }
}

// A start under a menu is not the check's: it is neither run nor kept, and the save holds
// the checks, the states and the groups only. A save that holds anything else fails.
TEST_F(ColliderSaveTest, TheSaveHoldsChecksStatesAndGroupsOnly)
{
    // A check belongs to the screen space on top when it is registered, so this has to come before
    // the menu is pushed.
    ASSERT_TRUE(colliders().AddCollisionCheck(L"heroes", L"doors", Check::start, L"t_rec door {0} {1}", L""));
    Rect(L"hero", L"heroes", 0, 0, 10, 10);
    Rect(L"door", L"doors", 5, 0, 10, 10);
    krw::SysVars::ScreenSpaceInfo menu;
    menu.name = L"saves";
    run.Sys().screenSpaceStack.pushCurVal().push_back(menu);
    Frame(true);
    EXPECT_TRUE(run.Recorded().empty());
    Saved();
    // A set counts each element name once, so the test is about which kinds appear and not how
    // many of each.
    std::set<std::string> children;
    for (const pugi::xml_node child : doc.child("CColliderMgr").children())
        children.insert(child.name());
    EXPECT_EQ(children, (std::set<std::string>{"CollisionCheck", "CollisionState", "collidergroup2id"}));

    ASSERT_TRUE(Reload());
    // The menu is gone and the pair still touches, yet its state came along in the save, so these
    // frames do not bring the start that was passed over.
    run.Sys().screenSpaceStack.pushCurVal().pop_back();
    Frame(true);
    Frame(true);
    EXPECT_TRUE(run.Recorded().empty()) << "the start under the menu never runs";

    // Reload filled doc with a valid save, so the added element is the only reason for the load
    // below to fail.
    doc.child("CColliderMgr").append_child("HeldCollisionCommand").append_attribute("command").set_value("t_rec door");
    krw::ForgetReportedDataChecks();
    // A temporary manager does the reading, so the failed load cannot touch the running one.
    EXPECT_FALSE(CColliderMgr().CreateFromData(doc));
    EXPECT_EQ(run.log.Count(L"FAILED CHECK: false"), 1u);
}

TEST_F(ColliderSaveTest, MissingValuesTakeTheMembersDefaults)
{
    // The check leaves out its type, parser id and directions, and the state leaves out its
    // results. The parser id becomes -1, which differs from the 0 that a check registered in the
    // main screen space is saved with.
    ASSERT_TRUE(doc.load_string(R"(<CColliderMgr><CollisionCheck obj_lhs_group_id="1" obj_rhs_group_id="2" command="t_rec x"/>
        <CollisionState lhs_group_id="a" rhs_group_id="b"/></CColliderMgr>)"));
    ASSERT_TRUE(LoadInto(doc));
    const auto& check = colliders()._collision_checks.getCurVal().front();
    EXPECT_EQ(check.source_parser_unique_id, -1);
    EXPECT_EQ(check.type, Check::start);
    EXPECT_TRUE(check.restrict_to_directions.empty());
    EXPECT_EQ(State(L"a", L"b")->result, 0);
}

TEST_F(ColliderSaveTest, ACorruptRowFailsTheLoadWithItsLine)
{
    // Result 4 is just past 3, the value for continued contact. The direction _x fails earlier
    // than _9, at the test for a number, so its line names the failed check and no value. The
    // direction _0.5 is a number, but its whole part is 0, which is no direction.
    const struct
    {
        const char* name;
        const char* element;
        const wchar_t* line;
        bool withInfo; // a value out of range is named; a failed check of the reader is bare
    } cases[] = {
        {"type 7", R"(<CollisionCheck type="7" command="c"/>)", L"attribute 'type' value '7'", true},
        {"result 4", R"(<CollisionState lhs_group_id="a" rhs_group_id="b" result="4"/>)", L"attribute 'result' value '4'",
         true},
        {"previous result 9", R"(<CollisionState lhs_group_id="a" rhs_group_id="b" result_previous="9"/>)",
         L"attribute 'result_previous' value '9'", true},
        {"direction _9", R"(<CollisionCheck type="3" command="c"><restrict_to_directions><_9/></restrict_to_directions></CollisionCheck>)",
         L"direction '_9'", true},
        {"direction _x", R"(<CollisionCheck type="3" command="c"><restrict_to_directions><_x/></restrict_to_directions></CollisionCheck>)",
         L"NHelper::checkStringIsNumber(direction_number)", false},
        {"direction _0.5", R"(<CollisionCheck type="3" command="c"><restrict_to_directions><_0.5/></restrict_to_directions></CollisionCheck>)",
         L"direction '_0.5'", true},
        {"an unknown child", R"(<Stranger/>)", L"FAILED CHECK: false", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Forgetting the reported checks and clearing the log make each case count its own line
        // only, whatever ran before it.
        krw::ForgetReportedDataChecks();
        run.log.Clear();
        // The text has to parse as XML, so that the failure below comes from the manager and not
        // from the parser.
        ASSERT_TRUE(doc.load_string((std::string("<CColliderMgr>") + c.element + "</CColliderMgr>").c_str()));
        auto loaded = std::make_unique<CColliderMgr>();
        EXPECT_FALSE(loaded->CreateFromData(doc));
        EXPECT_EQ(run.log.Count(c.line), 1u);
        EXPECT_EQ(run.log.Contains(L"INFO:"), c.withInfo);
    }
    krw::ForgetReportedDataChecks();
    // An empty document has no CColliderMgr element, and that is an error, unlike an element
    // without children. The log still holds the lines of the last case, which had no INFO line
    // either.
    doc.reset();
    EXPECT_FALSE(CColliderMgr().CreateFromData(doc));
    EXPECT_EQ(run.log.Count(L"FAILED CHECK: node"), 1u);
    EXPECT_FALSE(run.log.Contains(L"INFO:"));
}

// A direction written as a number with a fraction counts as its whole part.
TEST_F(ColliderSaveTest, ADirectionNumberIsReadAsItsIntegerPart)
{
    // The fraction is cut off, not rounded: 1.5 gives 1 and 2.99 gives 2. The four elements so
    // become 1, 3, 4 and 2, which the set holds in ascending order. The underscore is there
    // because an XML name cannot begin with a digit.
    ASSERT_TRUE(doc.load_string(R"(<CColliderMgr><CollisionCheck type="3" command="c"><restrict_to_directions>
        <_1.5/><_3./><_4.0/><_2.99/></restrict_to_directions></CollisionCheck></CColliderMgr>)"));
    ASSERT_TRUE(LoadInto(doc));
    ASSERT_EQ(colliders()._collision_checks.getCurVal().size(), 1u);
    EXPECT_EQ(colliders()._collision_checks.getCurVal()[0].restrict_to_directions, (std::set<int32_t>{1, 2, 3, 4}));
    EXPECT_FALSE(run.log.Contains(L"FAILED CHECK"));
}

// A loaded table numbers the next name by its count of names, whatever ids it holds.
TEST_F(ColliderSaveTest, ANewNameAfterALoadIsNumberedByTheCountOfNames)
{
    // The id is the largest a 32-bit int holds, so counting on from the highest id would overflow.
    // One name is known, so the next gets 1 + 1 = 2.
    ASSERT_TRUE(doc.load_string(R"(<CColliderMgr><collidergroup2id group_name="last" id="2147483647"/></CColliderMgr>)"));
    ASSERT_TRUE(LoadInto(doc));
    EXPECT_EQ(colliders().GetCollisionGroupID(L"last"), 2147483647);
    EXPECT_EQ(colliders().GetCollisionGroupID(L"one more"), 2);
    EXPECT_EQ(run.log.Count(L"collision id has reached max"), 0u);
}

} // namespace
} // namespace collisiontest
