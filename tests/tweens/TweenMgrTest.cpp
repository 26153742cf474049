// The tween manager: the clock of a tween step, the end-of-run rule (once, repeat, back
// and forth, hold), text skipping, the update split, sync commands, the queue of name
// targets and its save element.

#include "TweenWorld.h"

#include "commands/Command.h"
#include "commands/ParseInfo.h"
#include "components/TileConfiguration.h"
#include "expr/VNVar.h"
#include "gamestate/SysVars.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "support/XmlText.h"
#include "tweens/TweenHelper.h"

#include <pugixml.hpp>

using namespace krw;
using namespace tweentest;

namespace {

// The tests drive the manager in three ways: execTween directly for exact steps, Frame for tweens
// pushed on an object's control, and UpdateTweens for the queue of name targets.
class TweenMgrTest : public TweenWorld
{
protected:
    void SetUp() override
    {
        TweenWorld::SetUp();
        box = Obj(L"box");
    }

    // Fetched anew on each call, because the save test resets the instance and a kept reference
    // would then point to the old one.
    CTweenMgr& Mgr() { return CTweenMgr::GetInstance(); }
    float X() { return Transform(*box).GetPositionAtCreateOrigin().x; }
    void SetX(float x) { Transform(*box).SetPositionAtCreateOrigin({x, 0, 0}); }

    // A variable of the game, for the queue of name targets.
    void SetVar(const std::wstring& name, VNVar value)
    {
        run.Sys().variables.pushCurVal().insert_or_assign(name, std::move(value));
    }
    double Var(const std::wstring& name) { return run.Sys().variables.getCurVal().at(name).value->number; }

    TweenInfo VarTween(const std::wstring& name, double ms, float from, float to,
                       TweenMethod method = TweenMethod::Linear, int32_t durationType = TweenInfo::total_time_ms)
    {
        // The type is set after the tween is made, and _duration_ms is written as well, since that
        // is the length the end of a run is judged by.
        TweenInfo tween = Tween(TweenType::var_change, ms, {from}, {to}, method);
        tween.duration.type = durationType;
        tween._duration_ms = ms;
        tween.target = name;
        return tween;
    }

    std::shared_ptr<TestObj> box;
};

TEST_F(TweenMgrTest, AFreshTweensFirstFrameCountsOneMillisecond)
{
    TweenInfo move = Tween(TweenType::move_x, 1000, {0}, {1000});
    ASSERT_TRUE(Tweens(*box).PushTween(move));
    // Pushing alone does not move the box; the first frame does, by 1 of its 16 ms.
    EXPECT_EQ(X(), 0.0f);
    Frame(16);
    EXPECT_EQ(Tweens(*box).GetTweenList().front().passed_ms, 1.0);
    EXPECT_FLOAT_EQ(X(), 1.0f);
    Frame(16);
    EXPECT_EQ(Tweens(*box).GetTweenList().front().passed_ms, 17.0);

    // A tween that took the place of a running one counts its whole first frame.
    TweenInfo again = Tween(TweenType::move_x, 1000, {17}, {1017});
    ASSERT_TRUE(Tweens(*box).PushTween(again));
    Frame(16);
    EXPECT_EQ(Tweens(*box).GetTweenList().front().passed_ms, 16.0);
}

TEST_F(TweenMgrTest, EndOfRunRules)
{
    struct Case
    {
        const char* what;
        // Changes the common tween, a linear move_x from 0 to 100 over 100 ms, so that x equals
        // the clock in ms on a plain run.
        std::function<void(TweenInfo&)> setup;
        float startX;
        std::vector<double> steps;
        std::vector<uint8_t> results;
        std::vector<float> xs;
    };
    // Builds a setup for the looping cases. The inner lambda captures by value because it runs
    // long after this call has returned. Repetitions of -1 mean no end.
    const auto loop = [](int32_t playType, int32_t reps, std::wstring command = {}) {
        return [=](TweenInfo& tween) {
            tween.tween_play_type = playType;
            tween.SetRepetitions(reps);
            tween.tween_loop_cmd = command;
        };
    };
    // In the plain repeat the third step reaches 100 ms, so x returns to 0 and the clock to 0; the
    // 50 then counts as 1. A relative command carries on from where the run ended, giving 100,
    // 101, 200. One back and forth covers both ways. Hold and a negative duration stay at the end
    // value without finishing.
    const Case cases[] = {
        {"equal values finish untouched", [](TweenInfo& t) { t.initVals = t.destVals = {10}; }, 55, {0}, {1}, {55}},
        {"equal values that destroy run",
         [](TweenInfo& t) {
             t.initVals = t.destVals = {10};
             // This flag keeps the tween from finishing at once: its value 10 is applied over the
             // 55 and the result is still 0.
             t.killEntityWhenDone = true;
         },
         55, {0}, {0}, {10}},
        {"duration 0", [](TweenInfo& t) { t._duration_ms = 0; }, 0, {0}, {1}, {100}},
        {"negative duration", [](TweenInfo& t) { t._duration_ms = -5; }, 0, {0, 500, 5000}, {0, 0, 0}, {100, 100, 100}},
        {"one frame only", [](TweenInfo& t) { t.duration.one_frame_only = true; }, 0, {16}, {1}, {1}},
        {"once", [](TweenInfo&) {}, 0, {0, 1, 50, 49}, {0, 0, 0, 1}, {0, 1, 51, 100}},
        // After a run the clock restarts at 0, so the next step counts at most 1 ms again.
        {"repeat x3", loop(TweenInfo::repeat, 3), 0, {0, 1, 99, 50, 99, 50, 99}, {0, 0, 0, 0, 0, 0, 1},
         {0, 1, 0, 1, 0, 1, 100}},
        {"repeat x3 of a relative command", loop(TweenInfo::repeat, 3, L"move2 box 100 100"), 0,
         {0, 1, 99, 50, 99, 50, 99}, {0, 0, 0, 0, 0, 0, 1}, {0, 1, 100, 101, 200, 201, 300}},
        {"back and forth, there and back", loop(TweenInfo::back_and_forth, 1), 0, {0, 1, 99, 50, 99}, {0, 0, 0, 0, 1},
         {0, 1, 100, 99, 0}},
        {"hold", loop(TweenInfo::hold, -1), 0, {0, 1, 99, 500}, {0, 0, 0, 0}, {0, 1, 100, 100}},
        {"no apply", [](TweenInfo& t) { t.method = TweenMethod::NoApply; }, 7, {0, 1, 99}, {0, 0, 1}, {7, 7, 7}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetX(c.startX);
        TweenInfo tween = Tween(TweenType::move_x, 100, {0}, {100});
        // Set here because these steps call the manager directly, without a tween control to fill
        // in the target.
        tween.target = box.get();
        c.setup(tween);
        // The loop below indexes results by step, so a row with unequal lists must stop the test
        // first.
        ASSERT_EQ(c.steps.size(), c.results.size());
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(Mgr().execTween(tween, c.steps[i]), c.results[i]);
            EXPECT_FLOAT_EQ(X(), c.xs[i]);
        }
    }
}

TEST_F(TweenMgrTest, TextSkipping)
{
    struct Case
    {
        const char* what;
        std::function<void(TweenInfo&)> setup;
        uint8_t result;
        float x;
    };
    // While text is skipped a step covers the whole duration, so the 16 ms below lead straight to
    // 730. The exception is skipNone, which counts its usual first 1 ms: 700 units over 1000 ms
    // make 30.7.
    const Case cases[] = {
        {"once ends at its end values", [](TweenInfo&) {}, 1, 730},
        // The step time is the duration in single precision, 3333.333251953125, short of
        // the duration: applied at the end values, not finished while text is skipped.
        {"a duration not exact in single precision", [](TweenInfo& t) { t._duration_ms = 10000.0 / 3.0; }, 0, 730},
        {"an endless repeat starts over",
         [](TweenInfo& t) {
             t.tween_play_type = TweenInfo::repeat;
             // An endless loop has no last run to jump to, so it goes back to 30 with its clock at
             // 0 and keeps running.
             t.SetRepetitions(-1);
         },
         0, 30},
        {"a finite repeat ends at its end values",
         [](TweenInfo& t) {
             t.tween_play_type = TweenInfo::repeat;
             // The remaining repetitions are dropped too: one step ends all three runs at 730.
             t.SetRepetitions(3);
         },
         1, 730},
        {"a finite back and forth ends where it is",
         [](TweenInfo& t) {
             t.tween_play_type = TweenInfo::back_and_forth;
             // This one ends without going to 730, so x stays at the 30 it had before the step.
             t.SetRepetitions(1);
         },
         1, 30},
        {"skipNone runs at its speed", [](TweenInfo& t) { t.skip_condition = 2; }, 0, 30.7f},
    };
    run.Sys().sysTextReadMethod = TextReadMethod::skip;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetX(30);
        TweenInfo tween = Tween(TweenType::move_x, 1000, {30}, {730});
        tween.target = box.get();
        c.setup(tween);
        EXPECT_EQ(Mgr().execTween(tween, 16), c.result);
        EXPECT_FLOAT_EQ(X(), c.x);
        // Of the rows above this holds for the endless repeat alone, where the restarted clock is
        // checked too.
        if (c.result == 0 && c.x == 30)
        {
            EXPECT_EQ(tween.passed_ms, 0.0);
        }
    }
    // The other reading mode is put back, as the setting belongs to the game state and not to a
    // single tween.
    run.Sys().sysTextReadMethod = TextReadMethod::normal;
}

TEST_F(TweenMgrTest, LinearMovesAreNotPulledBackRotationsAre)
{
    TweenInfo move = Tween(TweenType::move_x, 1000, {0}, {100});
    TweenInfo turn = Tween(TweenType::rotate_z, 1000, {0}, {100});
    move.target = turn.target = box.get();
    // Both count their first 50 ms whole, so each stands at 5 before it is moved by hand.
    move.replaced_running_tween = turn.replaced_running_tween = true;
    Mgr().execTween(move, 50);
    Mgr().execTween(turn, 50);
    // At 100 ms both tweens would be at 10. The box has been pushed ahead to 50: the move leaves
    // it there, while the rotation is written and turns back to 10.
    SetX(50);
    Transform(*box).SetRotation({0, 0, 50});
    Mgr().execTween(move, 50);
    Mgr().execTween(turn, 50);
    EXPECT_FLOAT_EQ(X(), 50);
    EXPECT_FLOAT_EQ(Transform(*box).GetRotation().z, 10);
}

TEST_F(TweenMgrTest, TheFinishLine)
{
    TweenInfo move = Tween(TweenType::move_y, 100, {0}, {10});
    move.target = box.get();
    // The trigger line is carried along for the log, where it appears in the finish line below.
    move.trigger_line = 12;
    move.replaced_running_tween = true;
    EXPECT_EQ(Mgr().execTween(move, 60), TWEEN_RUNNING);
    EXPECT_EQ(Mgr().execTween(move, 60), TWEEN_FINISHED);
    // The real duration is the sum of the steps, 60 + 60 = 120 ms, and is not cut to the wanted
    // 100.
    EXPECT_EQ(run.log.Count(L"[CTweenMgr::execTween] fin. name:box, wanted-duration:100ms, real-duration:120ms, "
                            L"triggerLine:12 (tweenType:9)"),
              1u);

    // This tween has no target, so it ends at its first step though 16 ms are far from its 100,
    // and it is not part of the count above.
    TweenInfo none = Tween(TweenType::move_y, 100, {0}, {10});
    EXPECT_EQ(Mgr().execTween(none, 16), TWEEN_FINISHED);
}

TEST_F(TweenMgrTest, FixedAndFrameTweensAdvanceInTheirOwnUpdates)
{
    SetVar(L"a", VNVar(0, VNVarRange::TEMP_GLOBAL));
    SetVar(L"b", VNVar(0, VNVarRange::TEMP_GLOBAL));
    Mgr().pushExternalTween(VarTween(L"a", 1000, 0, 100, TweenMethod::Linear, TweenInfo::unit_per_sec));
    Mgr().pushExternalTween(VarTween(L"b", 1000, 0, 100, TweenMethod::QuadIn, TweenInfo::endless_timed));
    ASSERT_EQ(Mgr().GetTweens().size(), 2u);
    // The flag selects which share of the queue advances. With false the clock of a moves and that
    // of b stands still; with true it is the other way round, and each counts 1 ms for its first
    // step.
    Mgr().UpdateTweens(false, 16);
    EXPECT_EQ(Mgr().GetTweens()[0].passed_ms, 1.0);
    EXPECT_EQ(Mgr().GetTweens()[1].passed_ms, 0.0);
    Mgr().UpdateTweens(true, 20);
    EXPECT_EQ(Mgr().GetTweens()[0].passed_ms, 1.0);
    EXPECT_EQ(Mgr().GetTweens()[1].passed_ms, 1.0);
    // 1 ms of 1000 on the way from 0 to 100 is 0.1, so the second update has not touched the
    // variable either.
    EXPECT_DOUBLE_EQ(Var(L"a"), 0.1);
}

// Pushes one more variable tween from inside its first step of the pass.
class PushingTweenMgr : public CTweenMgr
{
public:
    uint8_t execTween(TweenInfo& tween, double dt) override
    {
        // The name is noted before the step runs, so the list shows the order in which steps
        // begin, including the step at 0 ms that a push makes itself.
        seen.push_back(std::get<std::wstring>(tween.target));
        // Pushing calls this method again with 0 ms. The test for dt keeps such a step, and the
        // three pushes before the first pass, from setting off the extra push.
        if (pushInPass && dt > 0)
        {
            // Cleared before the push, so that the nested call and the later steps add no further
            // tween.
            pushInPass = false;
            TweenInfo late = tween;
            late.target = std::wstring(L"late");
            late.passed_ms = 0;
            pushExternalTween(late);
        }
        // The tween is used again after the push, so the queue must keep references to its
        // elements valid while it grows at the end.
        return CTweenMgr::execTween(tween, dt);
    }
    bool pushInPass = true;
    std::vector<std::wstring> seen;
};

TEST_F(TweenMgrTest, TheQueueKeepsItsOrderAndRunsTweensQueuedInThePass)
{
    PushingTweenMgr mgr;
    for (const wchar_t* name : {L"x1", L"x2", L"x3", L"late"})
        SetVar(name, VNVar(0, VNVarRange::TEMP_GLOBAL));
    mgr.pushExternalTween(VarTween(L"x1", 1000, 0, 10));
    mgr.pushExternalTween(VarTween(L"x2", 50, 0, 10));
    mgr.pushExternalTween(VarTween(L"x3", 1000, 0, 10));
    // Each push above has already stepped its tween once at 0 ms; those entries are dropped so
    // that the list starts with the first pass.
    mgr.seen.clear();
    // Here x2 counts 1 ms and runs on. The second pass brings it to 61 ms, past its 50, and it is
    // removed without disturbing the order of the others.
    mgr.UpdateTweens(false, 60);
    mgr.UpdateTweens(false, 60);
    // x2 ends in the second pass; "late" was pushed (and stepped at 0 ms) in the first
    // and stepped again in the same pass.
    EXPECT_EQ(mgr.seen, (std::vector<std::wstring>{L"x1", L"late", L"x2", L"x3", L"late", L"x1", L"x2", L"x3",
                                                   L"late"}));
    std::vector<std::wstring> queued;
    for (const TweenInfo& tween : mgr.GetTweens())
        queued.push_back(std::get<std::wstring>(tween.target));
    EXPECT_EQ(queued, (std::vector<std::wstring>{L"x1", L"x3", L"late"}));
}

TEST_F(TweenMgrTest, SaveAndLoadKeepClocksAndRepetitions)
{
    SetVar(L"v", VNVar(0, VNVarRange::TEMP_GLOBAL));
    TweenInfo first = VarTween(L"v", 1000, 0, 10);
    first.tween_play_type = TweenInfo::repeat;
    first.SetRepetitions(4);
    Mgr().pushExternalTween(first);
    Mgr().pushExternalTween(VarTween(L"v", 500, 5, 10, TweenMethod::BackOut, TweenInfo::endless_timed));
    Mgr().UpdateTweens(false, 16);
    // The clock of the first tween is now 1 + 300 = 301 ms, a value that a load which restarted
    // the tween would not give.
    Mgr().UpdateTweens(false, 300);

    pugi::xml_document doc;
    pugi::xml_node state = doc.append_child("state");
    ASSERT_TRUE(Mgr().SaveToData(state));
    // A copy, because the reset below discards the manager that holds the queue.
    const std::vector<TweenInfo> before(Mgr().GetTweens().begin(), Mgr().GetTweens().end());

    CTweenMgr::ResetInstance();
    ASSERT_TRUE(Mgr().CreateFromData(state));
    ASSERT_EQ(Mgr().GetTweens().size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(Mgr().GetTweens()[i] == before[i]) << i;
    EXPECT_EQ(Mgr().GetTweens()[0].passed_ms, 301.0);
    EXPECT_EQ(Mgr().GetTweens()[0].GetRepsDest(), 4);

    // A record the engine cannot read ends the load as failed; the tweens before it stay
    // queued, those after it are not read.
    pugi::xml_node saved = state.child("CTweenMgr");
    // Placed between the two saved tweens, so that one good record comes before it and one after.
    pugi::xml_node bad = saved.insert_child_after("TweenInfo", saved.first_child());
    bad.append_attribute("tweenType").set_value(24);
    bad.append_attribute("tween_play_type").set_value(7);
    EXPECT_FALSE(Mgr().CreateFromData(state));
    // One tween, not three: a load replaces the queue it finds, and it stops at the bad record
    // before the second good one.
    ASSERT_EQ(Mgr().GetTweens().size(), 1u);
    EXPECT_TRUE(Mgr().GetTweens()[0] == before[0]);
    EXPECT_TRUE(run.log.Contains(L"tween_play_type: 7"));
    EXPECT_TRUE(run.log.Contains(L"FAILED CHECK: tween"));

    pugi::xml_document empty;
    // The new state element has no child for the manager, so the load fails at its check for the
    // node.
    EXPECT_FALSE(Mgr().CreateFromData(empty.append_child("state")));
    EXPECT_TRUE(run.log.Contains(L"FAILED CHECK: node"));
}

TEST_F(TweenMgrTest, ATileWalkSettlesItsRouteAndRunsItsCommandAtTheEnd)
{
    CTileConfiguration& tiles = Add<CTileConfiguration>(*box);
    // The walk goes from 16 to 48, one cell, while the route also names a cell it does not reach.
    // The end of the tween still settles the whole route and makes its last cell, 5, the current
    // one.
    tiles.destination_route = {{1, 0}, {5, 0}};
    tiles.command_after_movement = L"t_rec walked";
    SetX(16);
    TweenInfo walk = Tween(TweenType::tile_move_x, 100, {16}, {48});
    ASSERT_TRUE(Tweens(*box).PushTween(walk));
    // The clock runs 1, 17, 33 and so on to 113 ms, so the walk ends in the eighth frame, the last
    // this loop allows.
    for (int frame = 0; frame < 8 && Tweens(*box).HasTweens(); ++frame)
        Frame(16);
    ASSERT_FALSE(Tweens(*box).HasTweens());
    EXPECT_EQ(tiles.GetCurrentTileXY(), (CoreMath::Vector2<int>{5, 0}));
    EXPECT_TRUE(tiles.destination_route.empty());
    // The command is handed over at the end of the walk but runs with the next tick of the game.
    run.Tick();
    EXPECT_EQ(run.Recorded(), (std::vector<std::wstring>{L"t_rec start", L"t_rec walked"}));
}

class TweenSyncTest : public TweenMgrTest
{
protected:
    // The script is set in the constructor because the test framework runs that before SetUp. The
    // leading dot makes the command synchronous, so t_rec must wait for the tween.
    TweenSyncTest() { mainScript = ".t_move a, b 100\nt_rec after\n"; }
};

TEST_F(TweenSyncTest, ASyncCommandOnTwoObjectsWaitsForTheFirstTweenOnly)
{
    auto a = Obj(L"a");
    auto b = Obj(L"b");
    // t_move NAMES MS: moves each object named to x 100, the n-th over n x MS.
    createCommand(
        L"t_move",
        [](const ParseInfo& info) {
            CTweenHelper::TokenView tokens(info.tokens);
            const CTweenHelper::ObjSelection selection = CTweenHelper::getTweenObjsFromTokens(tokens, false);
            // The duration is the token after the last object name, whose index the selection
            // returns.
            const double ms = CTweenHelper::getDurationFromToken(tokens, selection.index + 1).duration.time;
            double n = 0;
            for (const std::shared_ptr<NObj>& obj : selection.objs)
            {
                // The counter rises before use, so a gets 100 ms and b 200 ms; the different
                // lengths show which tween the script waits for.
                TweenInfo tween = Tween(TweenType::move_x, ms * ++n, CTweenHelper::getInitVals(*obj, TweenType::move_x),
                                        {100});
                CTweenHelper::ApplyLoopDefaults(tween);
                Get<CTweenCtrl>(*obj).PushTween(tween);
            }
            return CMD_OK;
        },
        {}, 3, -1, 0);

    run.Tick();
    EXPECT_EQ(run.Main()->getParserState(), ParserState::WAIT_CMDFIN);
    // Both tweens come from one synchronous command, yet the mark goes to the first one pushed.
    EXPECT_TRUE(Tweens(*a).GetTweenList().front().isSyncCmd);
    EXPECT_FALSE(Tweens(*b).GetTweenList().front().isSyncCmd);
    int frames = 0;
    // The tween on a ends in the eighth frame at 113 ms; the limit of 20 stops the loop if it does
    // not. The frame comes before the tick, so the script can go on in the same round.
    while (Tweens(*a).HasTweens() && frames++ < 20)
    {
        Frame(16);
        run.Tick();
        if (Tweens(*a).HasTweens())
        {
            EXPECT_TRUE(run.Recorded().empty());
        }
    }
    EXPECT_EQ(run.Recorded().back(), L"t_rec after");
    // At 113 of its 200 ms b still runs, so the script did not wait for it.
    EXPECT_TRUE(Tweens(*b).HasTweens());

    const std::vector<std::wstring> lines = run.log.Texts();
    // Gives the index of the first line holding the text, or the number of lines if there is none.
    const auto at = [&lines](const std::wstring& text) {
        return std::find_if(lines.begin(), lines.end(),
                            [text](const std::wstring& line) { return line.find(text) != std::wstring::npos; }) -
               lines.begin();
    };
    const auto syncOn = at(L"sync tween on: 'a'");
    const auto released = at(L"release_parser_sync_cmd_state_if_needed complete.  source_parser_p: '" +
                             std::to_wstring(run.Main()->unique_id) + L"'");
    const auto complete = at(L"[CTweenMgr::execTween] SYNC_EXEC COMPLETE. name: 'a', duration: ");
    EXPECT_LT(syncOn, released);
    EXPECT_LT(released, complete);
    // A missing line would give an index equal to the size, so this bound, together with the two
    // comparisons above, proves that all three lines were logged.
    EXPECT_LT(complete, static_cast<std::ptrdiff_t>(lines.size()));
    EXPECT_EQ(run.log.Count(L"sync tween on:"), 1u);
}

} // namespace
