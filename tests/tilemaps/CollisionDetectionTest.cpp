// The per-frame collision passes: which pairs touch, how their states move from frame to
// frame, which checks fire and what their command lines hold.

#include "tilemaps/CollisionWorld.h"

#include "components/Location.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "tweens/TweenHelper.h"
#include "foundation/Helper.h"

#include <functional>

namespace collisiontest {
namespace {

using krw::CColliderMgr;

// Drives the collider manager one frame at a time through the CollisionWorld fixture and compares
// what comes out in two places: the command lines the script recorded and the state kept for the
// touching pair. A test registers its checks and places its colliders, then calls Frame, which
// runs the passes, the queued events and a script step in that order, so a fired line can be read
// only after the frame has ended. The state's result moves between 1 (started), 3 (touching on), 2
// (exited) and 5 (over), and the tests follow it by object name. Tests with a table of cases share
// one fixture and call ClearScene before each case.
class CollisionDetectionTest : public CollisionWorld
{
protected:
    // The default line takes the names of both objects, so a test sees which pair fired and in
    // which order. The assertion returns from this helper alone: after a failure here the calling
    // test goes on without its check.
    void StartCheck(const std::wstring& command = L"t_rec start {0} {1}", const std::wstring& condition = L"")
    {
        ASSERT_TRUE(colliders().AddCollisionCheck(L"heroes", L"walls", Check::start, command, condition));
    }
    // Brings the fixture back to empty between two cases of a table. The cases reuse names such as
    // a and b and expect a fresh start for them, so no object, check, recorded line, log line or
    // token of the case before may be left.
    void ClearScene()
    {
        // Attach put each object under the root as well as into this list, so they are destroyed
        // there before the list lets go of them.
        for (const auto& obj : objects)
            obj->Destroy();
        objects.clear();
        colliders().ClearCollisionChecks();
        run.ClearRecorded();
        run.log.Clear();
        tokens.clear();
    }
};

TEST_F(CollisionDetectionTest, WhichPairsTouch)
{
    const struct
    {
        const char* name;
        // Kept as a function because the colliders must be made inside the loop, after ClearScene
        // has removed those of the case before.
        std::function<void()> build;
        bool touching;
        // How deep the two reach into each other on each axis, compared only when the pair
        // touches. In the first case a spans 0 to 10 on both axes and b starts at 6 and 2, which
        // gives 10 - 6 = 4 and 10 - 2 = 8. A shared edge or corner has depth 0 and still counts as
        // touching. Spheres of radius 4 and 6 touch at distance 10, which is where (6, 8) lies;
        // (6, 8.1) is about 10.08 away. Spheres and tiles report no depth even when they touch.
        CoreMath::Vector3<float> overlap;
    } cases[] = {
        {"rects overlapping", [this] { Rect(L"a", L"heroes", 0, 0, 10, 10); Rect(L"b", L"walls", 6, 2, 10, 10); },
         true, {4, 8, 0}},
        {"rects sharing an edge", [this] { Rect(L"a", L"heroes", 0, 0, 10, 10); Rect(L"b", L"walls", 10, 0, 10, 10); },
         true, {0, 10, 0}},
        {"rects sharing a corner", [this] { Rect(L"a", L"heroes", 0, 0, 10, 10); Rect(L"b", L"walls", 10, 10, 4, 4); },
         true, {0, 0, 0}},
        {"rects one pixel apart", [this] { Rect(L"a", L"heroes", 0, 0, 10, 10); Rect(L"b", L"walls", 11, 0, 10, 10); },
         false, {}},
        {"rects of one group", [this] { Rect(L"a", L"heroes", 0, 0, 10, 10); Rect(L"b", L"heroes", 5, 5, 10, 10); },
         false, {}},
        {"a rect and a sphere", [this] { Rect(L"a", L"heroes", 0, 0, 10, 10); Sphere(L"b", L"walls", 5, 5, 10); },
         false, {}},
        {"spheres at the sum of their radii", [this] { Sphere(L"a", L"heroes", 0, 0, 4); Sphere(L"b", L"walls", 6, 8, 6); },
         true, {0, 0, 0}},
        {"spheres a little farther", [this] { Sphere(L"a", L"heroes", 0, 0, 4); Sphere(L"b", L"walls", 6, 8.1f, 6); },
         false, {}},
        {"tiles on one cell", [this] { Tile(L"a", L"heroes", 3, 2); Tile(L"b", L"walls", 3, 2); }, true, {0, 0, 0}},
        {"tiles on neighbouring cells", [this] { Tile(L"a", L"heroes", 3, 2); Tile(L"b", L"walls", 4, 2); },
         false, {}},
        {"an inactive collider", [this] {
             Rect(L"a", L"heroes", 0, 0, 10, 10);
             // The rectangles overlap by 5 on both axes, so the switched-off flag is the one thing
             // that keeps this pair apart.
             Collider(*Rect(L"b", L"walls", 5, 5, 10, 10))._data.active = false;
         }, false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearScene();
        StartCheck();
        c.build();
        Frame(false);
        EXPECT_EQ(run.Recorded(), (c.touching ? std::vector<std::wstring>{L"t_rec start \"a\" \"b\""}
                                              : std::vector<std::wstring>{}));
        const CColliderMgr::CollisionState* state = State(L"a", L"b");
        ASSERT_EQ(state != nullptr, c.touching);
        if (state)
        {
            EXPECT_EQ(state->overlap, c.overlap);
        }
    }
}

// Walks one pair through its life with a check of each kind registered. Comparing the first two
// cases shows where the lines come from: start and exit fire without fixed steps, while continue
// needs the fixed pass, although the result becomes 3 either way. In frame 1 the fixed pass fires
// no continue, because the pair has just started.
TEST_F(CollisionDetectionTest, APairMovesThroughStartContinueAndExit)
{
    // Frames 1 to 3 touching, frame 4 apart, frame 5 touching again or not; which frames
    // have fixed steps; what each frame fires; whether the state is there after it.
    const struct
    {
        const char* name;
        bool fixedSteps;
        bool touchingInFive;
        std::vector<std::vector<std::wstring>> fired;
        // The result once the frame is over: 1 started, 3 touching on, 2 exited, 5 apart for a
        // second frame. A state at 5 is gone after the next frame; a pair that touches again while
        // at 2 goes back to 1 and fires start anew.
        std::vector<int> resultAfter;  // -1: no state
    } cases[] = {
        {"fixed steps every frame, apart in frame 5", true, false,
         {{L"t_rec start"}, {L"t_rec continue"}, {L"t_rec continue"}, {L"t_rec exit"}, {}, {}},
         {1, 3, 3, 2, 5, -1}},
        {"no fixed steps, apart in frame 5", false, false,
         {{L"t_rec start"}, {}, {}, {L"t_rec exit"}, {}, {}},
         {1, 3, 3, 2, 5, -1}},
        {"fixed steps, touching again in frame 5", true, true,
         {{L"t_rec start"}, {L"t_rec continue"}, {L"t_rec continue"}, {L"t_rec exit"}, {L"t_rec start"}, {L"t_rec exit"}},
         {1, 3, 3, 2, 1, 2}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearScene();
        ASSERT_TRUE(colliders().AddCollisionCheck(L"heroes", L"walls", Check::start, L"t_rec start", L""));
        ASSERT_TRUE(colliders().AddCollisionCheck(L"heroes", L"walls", Check::cont, L"t_rec continue", L""));
        ASSERT_TRUE(colliders().AddCollisionCheck(L"heroes", L"walls", Check::exit, L"t_rec exit", L""));
        auto hero = Rect(L"a", L"heroes", 0, 0, 10, 10);
        Rect(L"b", L"walls", 5, 0, 10, 10);
        for (int frame = 1; frame <= 6; ++frame)
        {
            SCOPED_TRACE("frame " + std::to_string(frame));
            const bool touching = frame <= 3 || (frame == 5 && c.touchingInFive);
            // Place sets the centre, not the corner: (5, 5) is where Rect put the 10 by 10 hero,
            // overlapping the wall from x 5 to 10, and 105 moves it 100 pixels clear.
            Place(*hero, touching ? 5.0f : 105.0f, 5.0f);
            // Frame 6 is Frame written out step by step, so that the state can be looked at
            // between the frame's start and the update pass.
            if (frame == 6)
            {
                // The frame's start drops the states that ended.
                colliders().StartFrame();
                // A pair that touched again in frame 5 stands at 1 here, not 5, and must outlive
                // the frame's start; it then exits in this frame's pass.
                EXPECT_EQ(State(L"a", L"b") != nullptr, c.resultAfter[4] != 5);
                colliders().Update();
                if (c.fixedSteps)
                    colliders().FixedUpdate();
                EndOfTick();
            }
            else
            {
                Frame(c.fixedSteps);
            }
            EXPECT_EQ(run.Recorded(), c.fired[size_t(frame - 1)]);
            run.ClearRecorded();
            const CColliderMgr::CollisionState* state = State(L"a", L"b");
            EXPECT_EQ(state ? state->result : -1, c.resultAfter[size_t(frame - 1)]);
        }
    }
}

// Lets a pair start, then takes away one of the two things a pass needs and moves the hero off.
// Had a pass still run, the result would have gone to 2 and then 5; staying at 1 shows that the
// pair was not judged.
TEST_F(CollisionDetectionTest, NoPassRunsWithoutPhysicsOrWithoutChecks)
{
    for (const bool physicsOff : {true, false})
    {
        SCOPED_TRACE(physicsOff ? "physics off" : "no check");
        ClearScene();
        // The physics-off case leaves the variable false, so the case after it has to switch it on
        // again before its first frame.
        run.Sys().run_physics.setCurVal(true);
        StartCheck();
        auto hero = Rect(L"a", L"heroes", 0, 0, 10, 10);
        Rect(L"b", L"walls", 5, 0, 10, 10);
        Frame(true);
        ASSERT_EQ(State(L"a", L"b")->result, 1);
        run.ClearRecorded();

        if (physicsOff)
            run.Sys().run_physics.setCurVal(false);
        else
            colliders().RemoveCollisionChecks(L"heroes", L"walls");
        Place(*hero, 105, 5);
        Frame(true);
        Frame(true);
        // The frame start copied the result, no pass judged the pair: it stays started.
        ASSERT_NE(State(L"a", L"b"), nullptr);
        EXPECT_EQ(State(L"a", L"b")->result, 1);
        EXPECT_TRUE(colliders().CollisionPairs().empty());
        EXPECT_TRUE(run.Recorded().empty());
    }
    run.Sys().run_physics.setCurVal(true);
}

// A check fires only while its screen space is on top: a start or an exit under a menu is
// lost, touching on is judged all the same.
TEST_F(CollisionDetectionTest, AChecksFiresOnlyWhileItsScreenSpaceIsOnTop)
{
    ASSERT_TRUE(colliders().AddCollisionCheck(L"heroes", L"walls", Check::start, L"t_rec start", L""));
    ASSERT_TRUE(colliders().AddCollisionCheck(L"heroes", L"walls", Check::cont, L"t_rec continue", L""));
    Rect(L"a", L"heroes", 0, 0, 10, 10);
    Rect(L"b", L"walls", 5, 0, 10, 10);
    krw::SysVars::ScreenSpaceInfo menu;
    menu.name = L"menu";
    // The check was registered before this push, so it belongs to the screen space that is now
    // covered.
    run.Sys().screenSpaceStack.pushCurVal().push_back(menu);
    Frame(true);
    EXPECT_TRUE(run.Recorded().empty());
    ASSERT_NE(State(L"a", L"b"), nullptr) << "the pair is judged all the same";
    EXPECT_EQ(State(L"a", L"b")->result, 1);

    run.Sys().screenSpaceStack.pushCurVal().pop_back();
    // The pair goes from 1 to 3 here, so the lost start is not made up for. The fixed pass has to
    // run, since continue lines come from it.
    Frame(true);
    EXPECT_EQ(run.Recorded(), (std::vector<std::wstring>{L"t_rec continue"}));
}

TEST_F(CollisionDetectionTest, AnExitUnderAMenuIsLost)
{
    ASSERT_TRUE(colliders().AddCollisionCheck(L"heroes", L"walls", Check::exit, L"t_rec exit {0}", L""));
    std::shared_ptr<krw::NObj> hero = Rect(L"a", L"heroes", 0, 0, 10, 10);
    Rect(L"b", L"walls", 5, 0, 10, 10);
    Frame(true);
    krw::SysVars::ScreenSpaceInfo menu;
    menu.name = L"menu";
    run.Sys().screenSpaceStack.pushCurVal().push_back(menu);
    Place(*hero, 100, 100);
    Frame(true);
    run.Sys().screenSpaceStack.pushCurVal().pop_back();
    // Two frames with the menu gone: the state goes from 2 to 5 and is then dropped, and neither
    // step brings the missed exit back.
    Frame(true);
    Frame(true);
    EXPECT_TRUE(run.Recorded().empty());
}

// The story's script reads on under a menu that a script above it opened.
class StoryUnderAMenuTest : public CollisionDetectionTest
{
protected:
    // The order matters: menu.txt has to exist before it is called, and the object named before
    // has to be made while the story's own screen space is still on top. The long delay keeps the
    // menu's parser alive for the whole test. Its id must differ from 0, the story's id, or the
    // ownership checks could not tell the two apart.
    void SetUp() override
    {
        run.Script("menu.txt", "t_delay 1000000\n\n");
        CollisionDetectionTest::SetUp();
        before = Rect(L"before", L"heroes", 300, 300, 10, 10);
        krw::ParseHandler::ParseInfo call(L"t_call menu.txt parallel", 0);
        ASSERT_EQ(krw::ParseHandler::ParseLine(0, call, krw::CMD_OK), krw::CMD_OK);
        run.Tick();
        menu = run.Parsers().GetParsers().back()->unique_id;
        ASSERT_NE(menu, 0);
        ASSERT_EQ(TurnLine(L"screenSpaceStart menu", menu), krw::CMD_OK);
    }
    // Runs a line as if it were that script's turn. The parser is made current by its place in the
    // stack, while ParseLine wants its unique id, so the one is looked up from the other. The
    // parser stays current after the return.
    krw::CommandResult TurnLine(const std::wstring& line, int32_t sourceId)
    {
        run.Parsers().SetCurParserIndex(run.Parsers().GetParserByUniqueId(sourceId)->stack_index);
        krw::ParseHandler::ParseInfo info(line, 0);
        return krw::ParseHandler::ParseLine(sourceId, info, krw::CMD_OK);
    }
    static std::wstring SpaceOf(krw::NObj& obj)
    {
        return obj.GetAbstractState().FindComponent<krw::CLocation>()->GetScreenspaceName();
    }
    // The objects a motion command (a tile walk, a move, a fade) of the running script
    // addresses by the name.
    static size_t Addressed(const std::wstring& name)
    {
        // These words only stand in for a command line: the name at index 1 is looked up, but no
        // tileMoveX is run.
        const std::vector<std::wstring> words{L"tileMoveX", name, L"5"};
        krw::CTweenHelper::TokenView tokens(words);
        return krw::CTweenHelper::getTweenObjsFromTokens(tokens, false).objs.size();
    }

    int32_t menu = -1;
    std::shared_ptr<krw::NObj> before;
};

// Whichever script's line runs, what it makes, registers and moves belongs to the screen
// space on top of the stack.
TEST_F(StoryUnderAMenuTest, WhatTheStoryMakesAndRegistersUnderTheMenuIsTheMenus)
{
    // The story's turn under the menu: its walker, its door and its check are the menu's.
    run.Parsers().SetCurParserIndex(0);
    auto hero = Rect(L"hero", L"heroes", 100, 0, 10, 10);
    auto door = Rect(L"door", L"doors", 0, 0, 10, 10);
    EXPECT_EQ(SpaceOf(*hero), L"menu");
    EXPECT_EQ(hero->GetAbstractState().FindComponent<krw::CLocation>()->screenspace_index, 1);
    EXPECT_EQ(hero->GetAbstractState().FindComponent<krw::CLocation>()->parser_unique_id, menu);
    ASSERT_EQ(TurnLine(L"onCollisionStart heroes doors \"t_rec door {0}\"", 0), krw::CMD_OK);
    EXPECT_EQ(colliders()._collision_checks.getCurVal().back().screenspace_name, L"menu");
    // The line was run with the story's id 0 as its source, yet the check is owned by the menu's
    // parser, as the hero is.
    EXPECT_EQ(colliders()._collision_checks.getCurVal().back().source_parser_unique_id, menu);
    EXPECT_EQ(Addressed(L"hero"), 1u);
    EXPECT_EQ(Addressed(L"before"), 0u) << "an object made before the menu is not addressed under it";
    // The menu's turn sees the same.
    run.Parsers().SetCurParserIndex(run.Parsers().GetParserByUniqueId(menu)->stack_index);
    EXPECT_EQ(Addressed(L"hero"), 1u);
    EXPECT_EQ(Addressed(L"before"), 0u);

    // The walker reaches the door while the menu is open: the check fires there.
    Frame(true);
    // The hero goes from x 100 to the corner at (0, 0), right onto the door, so this frame sees a
    // fresh start.
    Place(*hero, 5, 5);
    Frame(true);
    EXPECT_EQ(run.Recorded(), (std::vector<std::wstring>{L"t_rec door \"hero\""}));
    // Once the menu is gone, they belong to no screen space on top, and the script's own
    // object made before is addressed again.
    run.ClearRecorded();
    ASSERT_EQ(TurnLine(L"screenSpaceFin menu", menu), krw::CMD_OK);
    run.Parsers().SetCurParserIndex(0);
    EXPECT_EQ(Addressed(L"hero"), 0u);
    EXPECT_EQ(Addressed(L"before"), 1u);
    // A frame apart comes first. Without it the pair would still be touching from before, no start
    // would be due, and an empty record would say nothing about the screen space.
    Place(*hero, 100, 0);
    Frame(true);
    Place(*hero, 5, 5);
    Frame(true);
    EXPECT_TRUE(run.Recorded().empty());
}

TEST_F(CollisionDetectionTest, TheFirstNameIsTheObjectOfTheChecksFirstGroup)
{
    // Doors get the smaller id, so the door is the lhs side of the pair's state.
    ASSERT_EQ(colliders().GetCollisionGroupID(L"doors"), 1);
    // Fields 2 and 3 are the centre of the object named by {0}, and 5 and 6 that of the object
    // named by {1}. The door's corner (8, 0) and size 4 by 20 give 8 + 2 = 10 and 0 + 10 = 10.
    ASSERT_TRUE(colliders().AddCollisionCheck(L"heroes", L"doors", Check::start,
                                              L"t_rec {0} at {2},{3} meets {1} at {5},{6}", L""));
    // The same groups the other way round: one contact fires both checks, in the order they were
    // registered, and each puts its own first group into {0}.
    ASSERT_TRUE(colliders().AddCollisionCheck(L"doors", L"heroes", Check::start, L"t_rec {0} by {1}", L""));
    Rect(L"hero", L"heroes", 0, 0, 10, 10);
    Rect(L"door", L"doors", 8, 0, 4, 20);
    Frame(false);
    EXPECT_EQ(run.Recorded(), (std::vector<std::wstring>{L"t_rec \"hero\" at 5,5 meets \"door\" at 10,10",
                                                         L"t_rec \"door\" by \"hero\""}));
    EXPECT_NE(State(L"door", L"hero"), nullptr);
}

// An empty condition counts as met. Otherwise the outcome has to be the truth value itself: a
// plain 1 does not fire, while 1 == 1 does.
TEST_F(CollisionDetectionTest, AConditionMustGiveTrue)
{
    const struct
    {
        const wchar_t* condition;
        bool fires;
    } cases[] = {{L"", true}, {L"true", true}, {L"1 == 1", true}, {L"1", false}, {L"false", false}, {L"1 == 2", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.condition));
        ClearScene();
        StartCheck(L"t_rec start", c.condition);
        Rect(L"a", L"heroes", 0, 0, 10, 10);
        Rect(L"b", L"walls", 5, 0, 10, 10);
        Frame(false);
        EXPECT_EQ(run.Recorded().size(), c.fires ? 1u : 0u);
    }
}

// The guard must stand on a cell next to the hero, on a side listed in the set, and look towards
// the hero. Sides are 1 left, 2 right, 3 above and 4 below, seen from the hero; directions are 1
// left, 2 right, 3 up and 4 down. A guard on (4, 5) beside the hero on (5, 5) is on side 1 and
// needs direction 2; on (6, 5) it needs direction 1 and side 2 in the set. Y grows downwards, so
// (5, 6) is below.
TEST_F(CollisionDetectionTest, AFaceCheckFiresInEveryPassWhileTheArrangementHolds)
{
    const struct
    {
        const char* name;
        std::set<int32_t> sides;
        CoreMath::Vector2<int> other;
        int otherDirection;
        bool fires;
    } cases[] = {
        {"left of it, looking right", {1}, {4, 5}, 2, true},
        {"left of it, looking left", {1}, {4, 5}, 1, false},
        {"right of it, looking left", {1}, {6, 5}, 1, false},
        {"right of it, looking left, right counts", {1, 2}, {6, 5}, 1, true},
        {"below it, looking up", {4}, {5, 6}, 3, true},
        {"above it, looking down", {3}, {5, 4}, 4, true},
        {"above it, looking down, only below counts", {4}, {5, 4}, 4, false},
        {"two cells left, looking right", {1}, {3, 5}, 2, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearScene();
        ASSERT_TRUE(colliders().AddFaceCollisionCheck(L"heroes", L"guards", L"t_rec {0} faced by {1} {5} {6}", L"", c.sides));
        Tile(L"hero", L"heroes", 5, 5, 3);
        Tile(L"guard", L"guards", c.other.x, c.other.y, c.otherDirection);
        Frame(true);
        // For tile colliders the position fields hold the cell, not pixels.
        const std::wstring line = L"t_rec \"hero\" faced by \"guard\" " + std::to_wstring(c.other.x) + L" " +
                                  std::to_wstring(c.other.y);
        // Both passes of the tick fire it; the command is queued in replace mode, so the
        // fixed pass's takes the place of the update pass's and the line runs once.
        EXPECT_EQ(run.Recorded(), (c.fires ? std::vector<std::wstring>{line} : std::vector<std::wstring>{}));
        run.ClearRecorded();
        // Nothing has moved since the last frame, and the line fires again; a start check would
        // stay silent here.
        Frame(false);
        EXPECT_EQ(run.Recorded().size(), c.fires ? 1u : 0u);
    }
}

// A broken tile collider ends the detection of the pass at once: no pair of that pass is
// found, so a pair that touched moves to exited, and touches again once it is gone.
TEST_F(CollisionDetectionTest, ABrokenTileColliderEndsTheDetectionOfThePass)
{
    const struct
    {
        const char* what;
        bool tileJudging;
        bool withTiles;
        // The text of the failed data check as it appears in the log.
        const wchar_t* line;
    } cases[] = {
        {"no tile judging", false, true, L"info.accept_collision_type == JudgeCollisionType::tile_overlap"},
        {"no tile configuration", true, false, L"collider.GetContainer().HasComponent<CTileConfiguration>()"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearScene();
        StartCheck();
        ASSERT_TRUE(colliders().AddCollisionCheck(L"heroes", L"walls", Check::exit, L"t_rec exit {0} {1}", L""));
        // Clears the memory of data checks already reported, so that the count below belongs to
        // this case.
        krw::ForgetReportedDataChecks();
        Tile(L"a", L"heroes", 2, 2);
        Tile(L"b", L"walls", 2, 2);
        Frame(false);
        EXPECT_EQ(run.Recorded(), (std::vector<std::wstring>{L"t_rec start \"a\" \"b\""}));
        run.ClearRecorded();

        // It stands on (5, 5), away from the pair on (2, 2), so the pair is lost because detection
        // stopped and not because of anything the new tile touched.
        auto broken = Tile(L"broken", L"walls", 5, 5, 0, c.tileJudging, c.withTiles);
        Frame(false);
        EXPECT_EQ(run.log.Count(c.line), 1u);
        EXPECT_EQ(run.log.Count(L"INFO:"), 0u) << "the check names no object";
        ASSERT_NE(State(L"a", L"b"), nullptr);
        EXPECT_EQ(State(L"a", L"b")->result, 2) << "no pair was tested";
        EXPECT_EQ(run.Recorded(), (std::vector<std::wstring>{L"t_rec exit \"a\" \"b\""}));
        run.ClearRecorded();

        broken->Destroy();
        // The state stood at 2, so finding the pair again takes it back to 1 and fires a second
        // start, though neither tile ever moved.
        Frame(false);
        EXPECT_EQ(run.Recorded(), (std::vector<std::wstring>{L"t_rec start \"a\" \"b\""}));
        run.ClearRecorded();
    }
}

TEST_F(CollisionDetectionTest, CommandsRunAtTheEndOfTheTickOnTheChecksParser)
{
    StartCheck();
    Rect(L"a", L"heroes", 0, 0, 10, 10);
    Rect(L"b", L"walls", 5, 0, 10, 10);
    colliders().StartFrame();
    colliders().Update();
    // A script step without ProcessEventFunctionQueues: the pass has only queued the line, so the
    // parser does not have it yet. EndOfTick empties the queue first and then steps the script.
    run.Tick();
    EXPECT_TRUE(run.Recorded().empty()) << "nothing runs inside the pass";
    EndOfTick();
    EXPECT_EQ(run.Recorded(), (std::vector<std::wstring>{L"t_rec start \"a\" \"b\""}));
}

TEST_F(CollisionDetectionTest, TheNamesInACommandStayOneTokenEach)
{
    // A name gets its own quotes unless the field already stands inside quotes. Padding falls
    // within them: door|x has 6 characters, so a width of 12 adds 6 spaces. Fields 8 to 10 are the
    // overlap, here 10 - 8 = 2, 10 and 0. When a field is refused, the error is logged and the
    // command still runs with its braces as written. Whether a large precision is refused depends
    // on the argument, so automatic fields have to be counted: in {} {} {:.70000f} the third one
    // is a position.
    const struct
    {
        const wchar_t* command;
        const wchar_t* tokens;  // null: nothing runs
        const wchar_t* error;
    } cases[] = {
        {L"t_tokens {0} {1}", L"\"hero one\" # \"door|x\"", nullptr},
        {L"t_tokens {} {} {} {}", L"\"hero one\" # \"door|x\" # 5 # 5", nullptr},
        {L"t_tokens \"{0} and {1}\"", L"\"hero one and door|x\"", nullptr},
        {L"t_tokens {1:>12}", L"\"      door|x\"", nullptr},
        {L"t_tokens {8} {9} {10}", L"2 # 10 # 0", nullptr},
        {L"t_tokens {0:>999999999}", L"{0:>999999999}", L"could not format: 't_tokens {0:>999999999}'"},
        // A position's precision writes its digits out: bounded as a width is.
        {L"t_tokens {2:.999999999f}", L"{2:.999999999f}", L"could not format: 't_tokens {2:.999999999f}'"},
        {L"t_tokens {2:.2f}", L"5.00", nullptr},
        // A name's precision only cuts the name, however large it is.
        {L"t_tokens {0:.70000} {1:.4}", L"\"hero one\" # \"door\"", nullptr},
        {L"t_tokens {:.999999999} {:.3}", L"\"hero one\" # \"doo\"", nullptr},
        {L"t_tokens {1:>12.70000}", L"\"      door|x\"", nullptr},
        // The third automatic field is a position.
        {L"t_tokens {} {} {:.70000f}", L"{} # {} # {:.70000f}", L"could not format: 't_tokens {} {} {:.70000f}'"},
        {L"t_tokens {12}", L"{12}", L"could not format: 't_tokens {12}'"},
        {L"t_tokens {0", L"{0", L"could not format: 't_tokens {0'"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.command));
        ClearScene();
        StartCheck(c.command);
        // The space and the bar in these names are what the quotes have to hold together as one
        // token.
        Rect(L"hero one", L"heroes", 0, 0, 10, 10);
        Rect(L"door|x", L"walls", 8, 0, 10, 10);
        Frame(false);
        EXPECT_EQ(tokens, (c.tokens ? std::vector<std::wstring>{c.tokens} : std::vector<std::wstring>{}));
        if (c.error)
        {
            EXPECT_EQ(run.log.Count(c.error), 1u);
        }
    }
}

// Only a field's width is bounded, not the length of the line: a long name goes in whole.
TEST_F(CollisionDetectionTest, ALongNameIsPutIntoTheLineWhole)
{
    // Far longer than the widths tried above, but it comes from the argument and not from the
    // field, so no limit applies.
    const std::wstring longName(6000, L'n');
    StartCheck(L"t_tokens {0} {1}");
    Rect(longName, L"heroes", 0, 0, 10, 10);
    Rect(L"door", L"walls", 8, 0, 10, 10);
    Frame(false);
    EXPECT_EQ(tokens, (std::vector<std::wstring>{L"\"" + longName + L"\" # \"door\""}));
    EXPECT_EQ(run.log.Count(L"could not format"), 0u);
}

// A quote inside the name would close the quotes put around it, and the rest would be read as a
// command of its own. The whole line is dropped instead of being changed, and the object is named
// in the log.
TEST_F(CollisionDetectionTest, ANameWithADoubleQuoteIsNeverPutIntoALine)
{
    StartCheck(L"t_tokens {0} {1}");
    ASSERT_TRUE(colliders().AddCollisionCheck(L"heroes", L"walls", Check::exit, L"t_rec no names", L""));
    auto hero = Rect(L"hero\" | t_rec injected", L"heroes", 0, 0, 10, 10);
    Rect(L"door", L"walls", 8, 0, 10, 10);
    Frame(false);
    // The pair is still touching in this second frame, and the log must not gain another report.
    Frame(false);
    EXPECT_TRUE(tokens.empty());
    EXPECT_TRUE(run.Recorded().empty());
    EXPECT_EQ(run.log.Count(L"hero\" | t_rec injected"), 1u) << "one line naming the object";
    Place(*hero, 100, 100);
    Frame(false);
    EXPECT_EQ(run.Recorded(), (std::vector<std::wstring>{L"t_rec no names"})) << "a check that names no object runs";
}

} // namespace
} // namespace collisiontest
