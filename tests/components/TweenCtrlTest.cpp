// The tween control: which tweens it takes, their first step and stepping, exclusions,
// the tween stack, the release of waiting scripts, clone and save.

#include "components/BehaviourFixture.h"
#include "components/ComponentFixture.h"
#include "components/GoldenElement.h"
#include "components/NonDestroyable.h"
#include "components/Playable.h"
#include "components/TweenCtrl.h"
#include "gamestate/SysVars.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "script/TemporaryParseInfo.h"
#include "support/FailedCheckRecorder.h"
#include "support/LogCapture.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace krw;
using krwtest::MakeTween;

namespace {

// An object "box" with a tween control, its steps recorded, on an engine context: a game
// state (krwtest::GameContext), or a running main parser as well (krwtest::ParserContext)
// where the control queues commands.
template <class Context>
class TweenFixture : public ::testing::Test
{
protected:
    // obj and control are filled in the body, after the members below are built, so the object
    // comes into being with the context, clock, stepper and log in place.
    TweenFixture()
    {
        obj = krwtest::MakeObj(L"box");
        control = &krwtest::Add<CTweenCtrl>(*obj);
    }

    // The order of these members matters: they are destroyed from the bottom up, so obj lets go of
    // its object, and with it the control, while the log, stepper, clock and context still exist.
    Context context;
    krwtest::UpdateClock clock;
    krwtest::RecordingStepper stepper;
    krwtest::LogCapture log;
    std::shared_ptr<krwtest::TestObj> obj;
    CTweenCtrl* control = nullptr;
};

class TweenCtrlTest : public TweenFixture<krwtest::GameContext>
{
protected:
    std::vector<TweenType> Types() const
    {
        std::vector<TweenType> types;
        for (const TweenInfo& tween : control->GetTweenList())
            types.push_back(tween.tweenType);
        return types;
    }
};

TEST_F(TweenCtrlTest, PushTakesStepsOrDropsTweens)
{
    struct Case
    {
        const char* what;
        TweenInfo tween;
        bool stepped;
        bool kept;
    };
    // Equal start and end values get a tween dropped without a step, unless it destroys its object
    // or is a delayed_destroy. Empty value lists count as equal, and NaN counts as a change. A
    // duration of 0 gives one step, after which the tween is gone before the push returns. The
    // array is not const because PushTween can write to the tween it is given.
    Case cases[] = {
        {"moves", MakeTween(TweenType::move_x, 100, {0}, {10}), true, true},
        {"changes nothing", MakeTween(TweenType::move_x, 100, {5}, {5}), false, false},
        {"no values at all", MakeTween(TweenType::rotate_z, 100, {}, {}), false, false},
        {"changes nothing but destroys", MakeTween(TweenType::colour, 100, {1, 1}, {1, 1}, true), true, true},
        {"delayed destroy", MakeTween(TweenType::delayed_destroy, 100, {0}, {0}), true, true},
        {"a NaN differs", MakeTween(TweenType::zoom_x, 100, {NAN}, {NAN}), true, true},
        {"over in its first step", MakeTween(TweenType::move_y, 0, {0}, {10}), true, false},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Empties the list, so a tween kept from an earlier row cannot affect the next one.
        control->Release();
        stepper.steps.clear();
        // A dropped tween still returns true; false means a refusal, as in the tests on unequal
        // lists and exclusions.
        EXPECT_TRUE(control->PushTween(c.tween));
        ASSERT_EQ(stepper.steps.size(), c.stepped ? 1u : 0u);
        if (c.stepped)
        {
            // The step made inside the push has a lapse of 0; time passes in the later updates.
            EXPECT_EQ(stepper.steps[0].delta, 0.0);
        }
        EXPECT_EQ(control->HasTweens(), c.kept);
    }
    // Two rows pushed tweens that would destroy the object at their end; releasing them early must
    // leave it alive.
    EXPECT_TRUE(obj->IsAlive());
}

TEST_F(TweenCtrlTest, FirstStepThatDestroysDestroysTheObjectDuringThePush)
{
    // With a duration of 0 the fade is finished by its first step, so the object is ended inside
    // PushTween. The fixture's obj still holds it, which is why control can be asked afterwards.
    TweenInfo fade = MakeTween(TweenType::colour, 0, {255}, {0}, true);
    EXPECT_TRUE(control->PushTween(fade));
    EXPECT_FALSE(obj->IsAlive());
    EXPECT_FALSE(control->HasTweens());
}

TEST_F(TweenCtrlTest, ReplacementKeepsColourSyncAndDestroyingTweens)
{
    TweenInfo move1 = MakeTween(TweenType::move_x, 100, {0}, {10});
    TweenInfo move2 = MakeTween(TweenType::move_x, 100, {0}, {20});
    TweenInfo colour1 = MakeTween(TweenType::colour, 100, {0}, {10});
    TweenInfo colour2 = MakeTween(TweenType::colour, 100, {0}, {20});
    ASSERT_TRUE(control->PushTween(move1));
    ASSERT_TRUE(control->PushTween(colour1));
    ASSERT_TRUE(control->PushTween(move2));
    ASSERT_TRUE(control->PushTween(colour2));
    // move2 takes the place of move1 but is added at the end, so the list goes from move_x, colour
    // to colour, move_x; colour2 is then added without removing colour1.
    EXPECT_EQ(Types(), (std::vector<TweenType>{TweenType::colour, TweenType::move_x, TweenType::colour}));
    // The push writes this flag into the caller's own tween, so the test can read it from the
    // variables it passed in.
    EXPECT_FALSE(move1.replaced_running_tween);
    EXPECT_TRUE(move2.replaced_running_tween);
    EXPECT_TRUE(control->GetTweenList().back().tweenType == TweenType::colour);
    EXPECT_EQ(control->GetTweenOfType(TweenType::move_x)->destVals, std::vector<float>{20});

    // A tween that holds a script or destroys the object is never replaced.
    TweenInfo held = MakeTween(TweenType::rotate_z, 100, {0}, {90});
    held.isSyncCmd = true;
    TweenInfo dying = MakeTween(TweenType::zoom_x, 100, {100}, {0}, true);
    ASSERT_TRUE(control->PushTween(held));
    ASSERT_TRUE(control->PushTween(dying));
    TweenInfo rotate = MakeTween(TweenType::rotate_z, 100, {0}, {45});
    TweenInfo zoom = MakeTween(TweenType::zoom_x, 100, {100}, {50});
    ASSERT_TRUE(control->PushTween(rotate));
    ASSERT_TRUE(control->PushTween(zoom));
    EXPECT_FALSE(rotate.replaced_running_tween);
    EXPECT_EQ(control->GetTweenList().size(), 7u);
}

TEST_F(TweenCtrlTest, TheObjectModelAsksTheControlWhetherItsObjectIsDying)
{
    EXPECT_FALSE(obj->IsDeadOrDying());
    TweenInfo fade = MakeTween(TweenType::colour, 100, {255}, {0}, true);
    ASSERT_TRUE(control->PushTween(fade));
    // A running destroying tween already counts as dying, although the object stays alive until
    // that tween ends.
    EXPECT_TRUE(obj->IsDeadOrDying());
    EXPECT_TRUE(obj->IsAlive());
}

TEST_F(TweenCtrlTest, SecondDestroyFadeIsDropped)
{
    TweenInfo fade1 = MakeTween(TweenType::colour, 100, {255}, {0}, true);
    TweenInfo fade2 = MakeTween(TweenType::colour, 50, {255}, {0}, true);
    ASSERT_TRUE(control->PushTween(fade1));
    // Forgets the first step of fade1, so an empty record shows that fade2 was not stepped at all.
    stepper.steps.clear();
    EXPECT_TRUE(control->PushTween(fade2));
    EXPECT_TRUE(stepper.steps.empty());
    EXPECT_EQ(control->GetTweenList().size(), 1u);
    EXPECT_TRUE(control->HasKillEntityTween());
}

TEST_F(TweenCtrlTest, UnequalValueListsAreRefused)
{
    krwtest::FailedCheckRecorder checks;
    TweenInfo odd = MakeTween(TweenType::move_x, 100, {0}, {10});
    // One start value against two end values: the push fails a check, returns false and leaves the
    // list empty.
    odd.destVals.push_back(3);
    EXPECT_FALSE(control->PushTween(odd));
    EXPECT_FALSE(control->HasTweens());
    ASSERT_FALSE(checks.Texts().empty());
    EXPECT_NE(checks.Texts().back().find(L"tween.initVals.size() == tween.destVals.size()"), std::wstring::npos);
}

TEST_F(TweenCtrlTest, ExclusionsRefuseOrDropTweens)
{
    struct Case
    {
        const char* what;
        bool forced;
        bool sync;
        bool result;
        const wchar_t* line;
    };
    // A forced exclusion refuses both kinds of tween with a log line. A request drops a plain
    // tween silently and still returns true, but a sync tween gets false and a line. The 8 in the
    // texts is the number of move_x.
    const Case cases[] = {
        {"forced, plain", true, false, false, L"cannot apply tween type: 8 to this object\n("},
        {"forced, sync", true, true, false, L"cannot apply tween type: 8 to this object\n("},
        {"requested, plain", false, false, true, nullptr},
        {"requested, sync", false, true, false,
         L"cannot apply tween type: 8 to this object. requested excluded right now.\n("},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CTweenCtrl excluding;
        if (c.forced)
            excluding.SetExcludedTweenTypesForced({TweenType::move_x});
        else
            excluding.AddExcludeRequest({TweenType::move_x}, L"krw::CPathfinderMgr");
        log.Clear();
        TweenInfo move = MakeTween(TweenType::move_x, 100, {0}, {10});
        move.isSyncCmd = c.sync;
        EXPECT_EQ(excluding.PushTween(move), c.result);
        EXPECT_FALSE(excluding.HasTweens());
        if (c.line != nullptr)
            EXPECT_TRUE(log.Contains(c.line)) << "PushTween";
        else
            EXPECT_TRUE(log.Lines().empty());
    }

    // A request finishes running tweens of its kinds at their next step; lifting it lets
    // new ones in again, and the emptied entry stays.
    TweenInfo move = MakeTween(TweenType::move_x, 100, {0}, {10});
    TweenInfo other = MakeTween(TweenType::move_y, 100, {0}, {10});
    ASSERT_TRUE(control->PushTween(move));
    ASSERT_TRUE(control->PushTween(other));
    control->AddExcludeRequest({TweenType::move_x}, L"krw::CPathfinderMgr");
    // 5 of 100 ms have passed, so move_x is far from its end and its leaving is the work of the
    // request.
    clock.Next(5);
    control->Update();
    EXPECT_EQ(Types(), std::vector<TweenType>{TweenType::move_y});
    control->RemoveExcludeRequest({TweenType::move_x}, L"krw::CPathfinderMgr");
    EXPECT_TRUE(control->GetExcludeRequests().at(TweenType::move_x).empty());
    TweenInfo again = MakeTween(TweenType::move_x, 100, {0}, {10});
    EXPECT_TRUE(control->PushTween(again));
    EXPECT_TRUE(control->HasTweenOfTypes({TweenType::move_x, TweenType::jump}));
}

TEST_F(TweenCtrlTest, TweensStepInTheirOwnUpdateAndFinishedOnesLeave)
{
    TweenInfo linear = MakeTween(TweenType::move_x, 20, {0}, {10});
    TweenInfo eased = MakeTween(TweenType::move_y, 20, {0}, {10});
    // With this easing and duration type the second tween steps in Update_Fixed, while the linear
    // one steps in Update. The other phase leaves a tween untouched, which is why the step count
    // rises by one at a time.
    eased.method = TweenMethod::QuadIn;
    eased.duration.type = TweenInfo::endless_timed;
    ASSERT_TRUE(control->PushTween(linear));
    ASSERT_TRUE(control->PushTween(eased));
    stepper.steps.clear();

    clock.Next(30);
    control->Update();
    ASSERT_EQ(stepper.steps.size(), 1u);
    // The clock moved 30 ms, more than the whole 20 ms of the tween. The stepper is told 30, but
    // passed_ms grows by 1, so the tween survives its first update.
    EXPECT_EQ(control->GetTweenList().front().passed_ms, 1.0) << "a first step runs at most 1 ms";
    EXPECT_EQ(stepper.steps[0].type, TweenType::move_x);
    EXPECT_EQ(stepper.steps[0].delta, 30.0);
    control->Update_Fixed();
    ASSERT_EQ(stepper.steps.size(), 2u);
    EXPECT_EQ(stepper.steps[1].type, TweenType::move_y);
    EXPECT_EQ(stepper.steps[1].delta, CTimeMgr::GetInstance().GetFixedUpdateLapseMs());

    // Every tween is bound to the control's own object as it steps.
    for (const TweenInfo& tween : control->GetTweenList())
        EXPECT_EQ(std::get<NObj*>(tween.target), obj.get());

    // 1 ms passed plus 30 is beyond the 20 ms duration, so the linear tween is finished and
    // removed.
    clock.Next(30);
    control->Update();
    EXPECT_EQ(Types(), std::vector<TweenType>{TweenType::move_y});
    control->FinishAllTweens();
    control->Update_Fixed();
    EXPECT_FALSE(control->HasTweens());
}

TEST_F(TweenCtrlTest, AFinishedDestroyingTweenDestroysTheObjectUnlessItIsUndestroyable)
{
    for (bool undestroyable : {false, true})
    {
        SCOPED_TRACE(undestroyable);
        auto target = krwtest::MakeObj(L"target");
        CTweenCtrl& tweens = krwtest::Add<CTweenCtrl>(*target);
        if (undestroyable)
            CComponentContainer::EmplaceComponent_CNonDestroyable(krwtest::State(*target));
        // The tween is 1 ms long, so a single update ends it even though a first step counts for
        // at most 1 ms.
        TweenInfo fade = MakeTween(TweenType::colour, 1, {255}, {0}, true);
        ASSERT_TRUE(tweens.PushTween(fade));
        clock.Next(25);
        tweens.Update();
        EXPECT_FALSE(tweens.HasTweens());
        // The tween leaves the list in both rounds; CNonDestroyable keeps the object, not the
        // tween.
        EXPECT_EQ(target->IsAlive(), undestroyable);
    }
}

TEST_F(TweenCtrlTest, PausedObjectIsSetPlayingByAPushAndFreezesItsTweensButNotItsStack)
{
    CPlayable& playable = *krwtest::State(*obj).EmplaceComponent(std::make_unique<CPlayable>(PlayState::paused));
    TweenInfo move = MakeTween(TweenType::move_x, 100, {0}, {10});
    move.target = obj.get();
    ASSERT_TRUE(control->PushTween(move));
    EXPECT_TRUE(log.Contains(L"push tween on a CPlayable::paused. re-running. name:'box'"));
    EXPECT_EQ(playable.GetOwnPlayState(), PlayState::playing);

    // Paused a second time, since the push has just set the object playing.
    playable.SetPlayState(PlayState::paused);
    const double passed = control->GetTweenList().front().passed_ms;
    stepper.steps.clear();
    clock.Next(16);
    control->Update();
    control->Update_Fixed();
    EXPECT_TRUE(stepper.steps.empty());
    EXPECT_EQ(control->GetTweenList().front().passed_ms, passed);
}

TEST_F(TweenCtrlTest, QueriesAboutTheTweens)
{
    struct Case
    {
        const char* what;
        int32_t playType;
        int32_t repsDest;
        int32_t durationType;
        bool endless;
    };
    // Play type 0 counts as endless when its duration is endless or given as a speed. Types 1 and
    // 2 are endless with a repeat count of -1, while a count of 3 lets type 1 end. Type 3 counts
    // as endless even with a repeat count of 2.
    const Case cases[] = {
        {"once by time", 0, -1, TweenInfo::total_time_ms, false},
        {"once, endless duration", 0, -1, TweenInfo::endless, true},
        {"once by speed", 0, -1, TweenInfo::unit_per_sec, true},
        {"repeat for ever", 1, -1, TweenInfo::total_time_ms, true},
        {"repeat 3 times", 1, 3, TweenInfo::total_time_ms, false},
        {"back and forth for ever", 2, -1, TweenInfo::total_time_ms, true},
        {"hold", 3, 2, TweenInfo::total_time_ms, true},
    };
    EXPECT_TRUE(control->HasOnlyEndlessTweens());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        control->Release();
        TweenInfo tween = MakeTween(TweenType::move_x, 100, {0}, {10});
        tween.tween_play_type = c.playType;
        tween.tween_reps_dest = c.repsDest;
        tween.duration.type = c.durationType;
        ASSERT_TRUE(control->PushTween(tween));
        EXPECT_EQ(control->HasOnlyEndlessTweens(), c.endless);
    }
    // The hold tween of the last row is still running, so it is the waiting stack entry that turns
    // the answer to false.
    ASSERT_TRUE(control->PushTweenStack({1000.0f, L"print 1"}));
    EXPECT_FALSE(control->HasOnlyEndlessTweens());

    EXPECT_FALSE(control->HasSyncTween());
    EXPECT_FALSE(control->GetFirstSyncTween());
    TweenInfo held = MakeTween(TweenType::rotate_x, 100, {0}, {10});
    held.isSyncCmd = true;
    ASSERT_TRUE(control->PushTween(held));
    EXPECT_TRUE(control->HasSyncTween());
    EXPECT_EQ(control->GetFirstSyncTween()->tweenType, TweenType::rotate_x);
    EXPECT_FALSE(control->GetTweenOfType(TweenType::jump));

    // Tweens remember the screen space that was on top when they were made.
    EXPECT_TRUE(control->HasTweenInCurrentScreenspace());
    // With a new screen space on top, the existing tweens belong to the one below, so none of them
    // counts for the current one.
    CoreHelper::SysVars().screenSpaceStack.pushCurVal().push_back(
        {.name = L"menu", .source_parser_unique_id = -1, .created_at = {}});
    EXPECT_FALSE(control->HasTweenInCurrentScreenspace());
}

TEST_F(TweenCtrlTest, CloneKeepsOnlyTheForcedExclusions)
{
    // The control gets one of each thing a clone could carry: forced exclusions, a request, a
    // running tween and a waiting command. A copied command would be run by the clone as well as
    // by the original.
    control->SetExcludedTweenTypesForced({TweenType::move_x, TweenType::move_y});
    control->AddExcludeRequest({TweenType::zoom_x}, L"someone");
    TweenInfo rotate = MakeTween(TweenType::rotate_z, 100, {0}, {10});
    ASSERT_TRUE(control->PushTween(rotate));
    ASSERT_TRUE(control->PushTweenStack({0.0f, L"print 1"}));
    std::unique_ptr<CComponent> clone = control->Clone();
    const auto& copy = static_cast<const CTweenCtrl&>(*clone);
    EXPECT_EQ(copy.GetExcludedTweenTypesForced(), control->GetExcludedTweenTypesForced());
    EXPECT_FALSE(copy.HasTweens());
    EXPECT_TRUE(copy.GetTweenStack().empty());
    EXPECT_TRUE(copy.GetExcludeRequests().empty());
}

TEST_F(TweenCtrlTest, NegativeOrNaNStackWaitsAreRefused)
{
    EXPECT_FALSE(control->PushTweenStack({-1.0f, L"print 1"}));
    // A plain test for less than 0 would let NaN pass, since ordered comparisons with NaN are
    // false; it has to be refused with the same line.
    EXPECT_FALSE(control->PushTweenStack({NAN, L"print 1"}));
    EXPECT_TRUE(control->GetTweenStack().empty());
    EXPECT_EQ(log.Count(L"cannot add duration < 0 to tween stack."), 2u);
}

TEST_F(TweenCtrlTest, SaveWritesTweensExclusionsAndStackAndOneBadTweenRefusesAll)
{
    EXPECT_EQ(krwtest::SavedText(*control),
              "<CTweenCtrl><_excluded_tween_types_forced/><_tween_stack/></CTweenCtrl>");

    control->SetExcludedTweenTypesForced({TweenType::zoom_x, TweenType::rotate_z});
    TweenInfo move = MakeTween(TweenType::move_x, 250, {0, 1}, {10, 2});
    // The target is saved by name, so after loading it is the string box and no longer a pointer.
    // The two tweens still compare equal below, so equality does not ask for the same kind of
    // target.
    move.target = obj.get();
    ASSERT_TRUE(control->PushTween(move));
    ASSERT_TRUE(control->PushTweenStack({150.0f, L"print \"a\""}));
    EXPECT_EQ(krwtest::SavedElement(*control), krwtest::Golden("tween_ctrl.xml"));

    krwtest::XmlDoc doc(krwtest::SavedText(*control));
    std::unique_ptr<CTweenCtrl> loaded = CTweenCtrl::CreateFromData(doc.Root());
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->GetTweenList().size(), 1u);
    const TweenInfo& back = loaded->GetTweenList().front();
    EXPECT_EQ(back, control->GetTweenList().front());
    EXPECT_EQ(back._duration_ms, 250.0);
    EXPECT_EQ(std::get<std::wstring>(back.target), L"box");
    EXPECT_EQ(loaded->GetExcludedTweenTypesForced(), control->GetExcludedTweenTypesForced());
    ASSERT_EQ(loaded->GetTweenStack().size(), 1u);
    EXPECT_EQ(loaded->GetTweenStack().front().command, L"print \"a\"");
    EXPECT_EQ(loaded->GetTweenStack().front().wait_ms, 150.0f);

    struct Case
    {
        const char* element;
        bool loads;
    };
    // One bad tween refuses the control even after a good one, and a negative passed_ms is bad
    // too. An unknown child or a negative stack wait does not stop the load; another root name
    // does.
    const Case cases[] = {
        {R"(<CTweenCtrl><TweenInfo tweenType="8"/><TweenInfo tweenType="200"/></CTweenCtrl>)", false},
        {R"(<CTweenCtrl><TweenInfo tweenType="8" passed_ms="-5"/></CTweenCtrl>)", false},
        {R"(<CTweenCtrl><TweenInfo tweenType="8"/><other/></CTweenCtrl>)", true},
        {R"(<CTweenCtrl><_tween_stack><val wait_ms="-5" command="a"/></_tween_stack></CTweenCtrl>)", true},
        {R"(<CTweenCtrl/>)", true},
        {R"(<CTween/>)", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.element);
        krwtest::XmlDoc element(c.element);
        EXPECT_EQ(static_cast<bool>(CTweenCtrl::CreateFromData(element.Root())), c.loads);
    }
}

TEST_F(TweenCtrlTest, TweenRecordMatchesItsGoldenFileAndReadsMissingIdsAsNone)
{
    TweenInfo tween = MakeTween(TweenType::colour, 500, {255, 255, 255, 0}, {255, 255, 255, 255});
    tween.target = std::wstring(L"bg");
    tween.trigger_line = 12;
    tween.passed_ms = 125.5;
    tween.extra_data = {1.5f};
    EXPECT_EQ(krwtest::SavedElement(tween), krwtest::Golden("tween_info.xml"));

    krwtest::XmlDoc bare(R"(<TweenInfo/>)");
    std::unique_ptr<TweenInfo> loaded = TweenInfo::CreateFromData(bare.Root());
    ASSERT_TRUE(loaded);
    // An id that is not written reads as -1 and not 0, so it cannot be mistaken for a script or
    // line numbered 0.
    EXPECT_EQ(loaded->source_script_id, -1);
    EXPECT_EQ(loaded->trigger_line, -1);
    EXPECT_EQ(loaded->tween_reps_dest, -1);
    EXPECT_EQ(loaded->tweenType, TweenType::colour);
    EXPECT_EQ(std::get<std::wstring>(loaded->target), L"");
    EXPECT_EQ(loaded->GetTargetName(), L"_undefined_target_");
}

// Stack commands end up as temporary lines in CParserMgr, so these tests need the parser context.
class TweenStackTest : public TweenFixture<krwtest::ParserContext>
{
protected:
    // The commands queued as temporary lines so far.
    std::vector<std::wstring> Queued() const
    {
        // The queue is not drained during these tests, so the sizes are running totals and the
        // order is that of queuing.
        std::vector<std::wstring> lines;
        for (const TemporaryParseInfo& info : CParserMgr::GetInstance().GetTemporaries())
            lines.push_back(info.line);
        return lines;
    }
};

TEST_F(TweenStackTest, OneEntryRunsPerFrameOnceItsWaitIsMet)
{
    ASSERT_TRUE(control->PushTweenStack({0.0f, L"print 1"}));
    ASSERT_TRUE(control->PushTweenStack({0.0f, L"print 2"}));
    ASSERT_TRUE(control->PushTweenStack({100.0f, L"print 3"}));
    // The two entries with no wait still take a frame each. Waiting for the third starts once the
    // second has run: 6 frames x 16 = 96 ms are too few, the 7th makes 112 and runs it in the
    // ninth frame.
    const std::vector<size_t> expected = {1, 2, 2, 2, 2, 2, 2, 2, 3};
    for (size_t frame = 0; frame < expected.size(); ++frame)
    {
        SCOPED_TRACE(frame);
        clock.Next(16);
        control->Update();
        EXPECT_EQ(Queued().size(), expected[frame]);
    }
    EXPECT_EQ(Queued(), (std::vector<std::wstring>{L"print 1", L"print 2", L"print 3"}));
    for (const TemporaryParseInfo& info : CParserMgr::GetInstance().GetTemporaries())
        EXPECT_EQ(info.source, L"obj: 'box'");
    EXPECT_TRUE(control->GetTweenStack().empty());
}

TEST_F(TweenStackTest, APausedObjectsStackStillRuns)
{
    krwtest::State(*obj).EmplaceComponent(std::make_unique<CPlayable>(PlayState::paused));
    ASSERT_TRUE(control->PushTweenStack({10.0f, L"print 1"}));
    clock.Next(16);
    control->Update();
    EXPECT_EQ(Queued(), std::vector<std::wstring>{L"print 1"});
}

TEST_F(TweenStackTest, ClearingKeepsTheTimeAlreadyWaited)
{
    ASSERT_TRUE(control->PushTweenStack({100.0f, L"print 1"}));
    for (int frame = 0; frame < 3; ++frame)
    {
        clock.Next(30);
        control->Update();
    }
    // 3 x 30 = 90 ms have been waited. Clearing removes the entry and leaves that time, so the new
    // 100 ms entry is met by the next update at 120; counted from 0 it would be at 30 and still
    // wait.
    control->ClearTweenStack();
    EXPECT_FLOAT_EQ(control->GetTweenStackElapsedMs(), 90.0f);
    ASSERT_TRUE(control->PushTweenStack({100.0f, L"print 2"}));
    clock.Next(30);
    control->Update();
    EXPECT_EQ(Queued(), std::vector<std::wstring>{L"print 2"});
}

TEST_F(TweenStackTest, SkippingRunsOneEntryPerFrameWhateverItsWait)
{
    CoreHelper::SysVars().sysTextReadMethod = TextReadMethod::skip;
    ASSERT_TRUE(control->PushTweenStack({5000.0f, L"print 1"}));
    ASSERT_TRUE(control->PushTweenStack({5000.0f, L"print 2"}));
    clock.Next(1);
    control->Update();
    EXPECT_EQ(Queued().size(), 1u);
    // The clock is not advanced for this update, so it is the call itself and not passing time
    // that lets the next entry run.
    control->Update();
    EXPECT_EQ(Queued().size(), 2u);
}

TEST_F(TweenStackTest, ReleaseLetsEveryScriptWaitingOnTheObjectReadOn)
{
    std::shared_ptr<Parser> second = Parser::CreateWithContent(L"second", L"a\nb\n", Parser::kScriptTypeOrdinary);
    ASSERT_TRUE(CParserMgr::GetInstance().PushParser(second));
    std::shared_ptr<Parser> main = context.MainParser();

    // loadApply goes first and must leave both parsers waiting; the normal round then has to let
    // both go. Each round pushes its own tweens, because Release empties the list in either state.
    for (EngineState engineState : {EngineState::loadApply, EngineState::normal})
    {
        SCOPED_TRACE(static_cast<int>(engineState));
        log.Clear();
        for (const std::shared_ptr<Parser>& parser : {main, second})
        {
            // After the loadApply round the parsers are still in WAIT_CMDFIN, so they are set back
            // before the wait is entered anew and its result checked.
            parser->setParserState(ParserState::PARSE_CONT);
            ASSERT_TRUE(parser->setParserState(ParserState::WAIT_CMDFIN));
            TweenInfo held = MakeTween(parser == main ? TweenType::move_x : TweenType::move_y, 100, {0}, {10});
            held.target = obj.get();
            held.isSyncCmd = true;
            held.source_script_id = parser->unique_id;
            ASSERT_TRUE(control->PushTween(held));
        }
        CoreHelper::CoreVars().engineState = engineState;
        control->Release();
        // The engine state is global, so it is put back at once; the pushes of the next round and
        // later tests then run in the normal state.
        CoreHelper::CoreVars().engineState = EngineState::normal;

        const ParserState expected =
            engineState == EngineState::normal ? ParserState::PARSE_CONT : ParserState::WAIT_CMDFIN;
        EXPECT_EQ(main->getParserState(), expected);
        EXPECT_EQ(second->getParserState(), expected);
        EXPECT_EQ(log.Count(L"[CTweenCtrl::Release] obj: 'box' releasing paser sync wait state due to destruction."),
                  engineState == EngineState::normal ? 2u : 0u);
        EXPECT_FALSE(control->HasTweens());
    }
}

} // namespace
