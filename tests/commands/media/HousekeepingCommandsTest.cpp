// clear, nameChange, parentChild, origin, createOrigin, autoOnCamera, tweenListAdd, loop,
// tweenEnd, finishTweens, delayedDestroy and onDestroy.

#include "commands/media/TweenCommandsFixture.h"

#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "components/ColourComponent.h"
#include "components/Location.h"
#include "components/NonDestroyable.h"
#include "core/ManagerTrace.h"
#include "expr/VNVar.h"
#include "foundation/Helper.h"
#include "gamestate/GameStateMgr.h"
#include "gamestate/SysVars.h"
#include "objects/ObjHelper.h"

#include <string_view>

using namespace mediatest;
using krw::CMD_ERROR;
using krw::CMD_INVALID_TOKENS;
using krw::CMD_OK;
using Vec = krw::CTransform::Vector3;

namespace {

// Counts the calls the engine makes into the managers.
class CallCounter : public krw::IManagerObserver
{
public:
    // There is a single observer for the whole engine: the counter sets itself here and clears the
    // place when it goes out of scope, so two of them must not overlap.
    CallCounter() { krw::ManagerTrace::SetObserver(this); }
    ~CallCounter() override { krw::ManagerTrace::SetObserver(nullptr); }
    // Counts a global save when the call is made and ignores every other event.
    void OnManagerEvent(Event event, std::string_view what) override
    {
        if (event == Event::Called && what == "CGameStateMgr::SaveGlobal")
            ++globalSaves;
    }
    int globalSaves = 0;
};

// Adds screen spaces and a lookup by name to the tween fixture. A destroyed object is dead at once
// but keeps its place until a frame buries it, so tests run Frame between a line that answers
// CMD_RETRY and its repeat.
class HousekeepingCommandsTest : public TweenCommandsTest
{
protected:
    // Objects made after this belong to the new screen space. The entry names the main script as
    // its source, and each push needs a PopScreenSpace before the next case.
    void PushScreenSpace(const std::wstring& name)
    {
        krw::SysVars::ScreenSpaceInfo entry;
        entry.name = name;
        entry.source_parser_unique_id = run.Main()->unique_id;
        run.Sys().screenSpaceStack.pushCurVal().push_back(entry);
    }
    void PopScreenSpace() { run.Sys().screenSpaceStack.pushCurVal().pop_back(); }
    // Asks the object manager, so it tells whether an object is still listed, whereas IsAlive
    // tells whether it has been destroyed.
    static bool Exists(const std::wstring& name) { return krw::CObjHelper::getObjWithName(name) != nullptr; }
};

TEST_F(HousekeepingCommandsTest, ClearRunsUntilTheSceneIsEmptyAndSavesOnce)
{
    Start();
    // The last run of clear saves through this manager, so it must exist before the command runs;
    // it is taken down again at the end of the test.
    krw::CGameStateMgr::CreateInstance();
    CallCounter calls;
    std::vector<std::shared_ptr<TestObj>> objects;
    for (int i = 0; i < 10; ++i)
        objects.push_back(Obj(L"o" + std::to_wstring(i)));
    auto keeper = Obj(L"keeper");
    // An object that may not be destroyed must not keep clear repeating for ever, so the scene
    // counts as empty with this one in it.
    krwtest::Add<krw::CNonDestroyable>(*keeper);

    EXPECT_EQ(Line(L"clear"), krw::CMD_RETRY);
    for (const auto& obj : objects)
    {
        EXPECT_FALSE(obj->IsAlive());
    }
    EXPECT_EQ(calls.globalSaves, 0) << "the reset waits for the final run";
    // Buries the ten dead objects, which lets the next run find the scene empty.
    Frame(16);
    EXPECT_EQ(Line(L"clear"), CMD_OK);
    // One save for two runs of the line.
    EXPECT_EQ(calls.globalSaves, 1);
    EXPECT_TRUE(keeper->IsAlive());
    EXPECT_TRUE(Exists(L"keeper"));
    krw::CGameStateMgr::DestroyInstance();
}

TEST_F(HousekeepingCommandsTest, ClearEmptiesTheCurrentScreenSpaceOrEveryOne)
{
    Start();
    for (const bool every : {false, true})
    {
        SCOPED_TRACE(every ? "allScreenSpaces" : "current");
        ClearObjects();
        // Made before the push, so it lies in the screen space underneath.
        auto below = Obj(L"below");
        PushScreenSpace(L"menu");
        auto above = Obj(L"above");
        const std::wstring line = every ? L"clear " + krw::GetCmdOption(L"allScreenSpaces") : L"clear";
        EXPECT_EQ(Line(line), krw::CMD_RETRY);
        Frame(16);
        EXPECT_EQ(Line(line), CMD_OK);
        EXPECT_FALSE(Exists(L"above"));
        // Only the line with allScreenSpaces reaches below the top screen space.
        EXPECT_EQ(Exists(L"below"), !every);
        // Restores the stack, so the second pass starts with a single screen space as the first
        // did.
        PopScreenSpace();
    }
}

// The reset of the final run: the scene settings and the camera start again, the title and
// the script's variables stay.
TEST_F(HousekeepingCommandsTest, ClearResetsTheSceneSettingsOnce)
{
    Start();
    krw::SysVars& vars = run.Sys();
    // From here on each setting is moved off its initial value, so that a reset can be told from a
    // setting that was not touched.
    vars.light_mode.setCurVal(2);
    vars.use_depth_test.setCurVal(false);
    vars.run_physics.setCurVal(false);
    vars.title_suffix.setCurVal(L" - chapter 2");
    vars.variables.pushCurVal()[L"score"] = krw::VNVar(7.0, krw::VNVarRange::DATA);
    run.Main()->auto_on_camera.setCurVal(true);
    krw::NCamera& camera = *krw::CoreHelper::Entities().pCamera;
    // Writes through a pushed state, so the range is part of the state the reset has to replace.
    camera.GetState(krw::NStateGetMethod::PUSH)._range_x = CoreMath::Vector2<float>{0, 10};
    // One object is enough to make the first clear answer CMD_RETRY and so put the reset off to
    // the second run.
    auto a = Obj(L"a");

    EXPECT_EQ(Line(L"clear"), krw::CMD_RETRY);
    EXPECT_EQ(vars.light_mode.getCurVal(), 2) << "no reset while objects remain";
    Frame(16);
    EXPECT_EQ(Line(L"clear"), CMD_OK);
    EXPECT_EQ(vars.light_mode.getCurVal(), vars.light_mode.Initial());
    EXPECT_TRUE(vars.use_depth_test.getCurVal());
    EXPECT_TRUE(vars.run_physics.getCurVal());
    // The title and the variables outlive a clear: they belong to the story, not to the scene.
    EXPECT_EQ(vars.title_suffix.getCurVal(), L" - chapter 2");
    EXPECT_EQ(vars.variables.getCurVal().count(L"score"), 1u);
    EXPECT_FALSE(run.Main()->auto_on_camera.getCurVal());
    EXPECT_FALSE(camera.GetState()._range_x.has_value());
}

TEST_F(HousekeepingCommandsTest, NameChangeRenamesOrRefuses)
{
    Start();
    struct Case
    {
        const char* what;
        std::wstring line;
        CommandResult result;
        // Empty where no message is looked for.
        std::wstring logged;
        // A refused rename leaves the object with its old name.
        std::wstring nameOfA;
    };
    const Case cases[] = {
        {"a new name", L"nameChange a c", CMD_OK, L"", L"c"},
        {"a name in use", L"nameChange a b", CMD_ERROR, L"obj with name: b already exists", L"a"},
        {"no such object", L"nameChange nobody c", CMD_ERROR, L"obj with name: nobody does not exist", L"a"},
        {"no object name", L"nameChange a 9lives", CMD_ERROR, L"name:9lives is not a valid object name", L"a"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearObjects();
        run.log.Clear();
        auto a = Obj(L"a");
        auto b = Obj(L"b");
        EXPECT_EQ(Line(c.line), c.result);
        EXPECT_EQ(a->GetName(), c.nameOfA);
        if (!c.logged.empty())
        {
            // Exactly one report, counted in a log that was cleared for this row.
            EXPECT_EQ(Errors(c.logged), 1u);
        }
    }
}

TEST_F(HousekeepingCommandsTest, ParentChildKeepsTheChildWhereItWas)
{
    Start();
    struct Case
    {
        const char* what;
        std::wstring line;
        CommandResult result;
        // Both forms change the child's create origin: parentChild sets x and y to 0 and keeps the
        // z of 0.25, parentChild2 sets all three to the middle.
        Vec createOrigin;
        int32_t relationship;
    };
    const Case cases[] = {
        {"by the top left", L"parentChild p c", CMD_OK, {0, 0, 0.25f}, krw::CTransform::kRelationshipOrigin},
        {"by the centres", L"parentChild2 p c", CMD_OK, {0.5f, 0.5f, 0.5f}, krw::CTransform::kRelationshipCentre},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearObjects();
        auto p = Obj(L"p");
        auto child = Obj(L"c");
        krw::CTransform& transform = Transform(*child);
        transform.SetBounds({100, 50, 0});
        // A create origin unlike either result, so that the change can be seen whichever form
        // runs.
        transform.SetCreateOrigin({0.2f, 0.4f, 0.25f});
        transform.SetPositionAtCreateOrigin({300, 200, 0});
        EXPECT_EQ(Line(c.line), c.result);
        EXPECT_EQ(transform.GetCreateOrigin(), c.createOrigin);
        EXPECT_EQ(transform.GetParentChildRelationship(), c.relationship);
        // The coordinate is the same as before, though it is now measured at the new create
        // origin: the top left or the centre of the 100 x 50 bounds instead of the point at 0.2
        // and 0.4.
        EXPECT_EQ(transform.GetPositionAtCreateOrigin(), (Vec{300, 200, 0}));
        ASSERT_EQ(krwtest::Node(*p).GetChildren().size(), 1u);
        EXPECT_EQ(krwtest::Node(*p).GetChildren()[0], child);
    }
}

TEST_F(HousekeepingCommandsTest, ParentChildRefusals)
{
    Start();
    auto p = Obj(L"p");
    struct Case
    {
        std::wstring line;
        std::wstring logged;
    };
    // An object cannot be its own parent. An unknown parent and an unknown child are both errors,
    // each with a message of its own.
    const Case cases[] = {
        {L"parentChild p p", L""},
        {L"parentChild nobody p", L"parent: 'nobody' not found!"},
        {L"parentChild p nobody", L"0 children found!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        run.log.Clear();
        // Answers an error in each row; the message tells the cases apart.
        EXPECT_EQ(Line(c.line), CMD_ERROR);
        if (!c.logged.empty())
        {
            EXPECT_EQ(Errors(c.logged), 1u);
        }
    }
    EXPECT_TRUE(run.log.Contains(L"0 children found!"));
}

TEST_F(HousekeepingCommandsTest, ScriptPlacementDefaults)
{
    Start();
    struct Case
    {
        std::wstring line;
        CommandResult result;
        bool onCamera;
        Vec createOrigin;
    };
    // Run without a script behind it, where the line has no script whose default it could set.
    EXPECT_EQ(krw::ExecuteLine(krw::ParseInfo(L"autoOnCamera true")), krw::CMD_SCRIPT_ONLY);
    // The default read from the script itself, so the test does not depend on its numbers.
    const Vec initial = run.Main()->obj_create_origin.Initial();
    // The rows build on each other. A refused line keeps what was set: "createOrigin 1 x 0" does
    // not even take the 1 that reads, and the origin stays 0.5 1 0 until the default option
    // restores it.
    const Case cases[] = {
        {L"autoOnCamera true", CMD_OK, true, initial},
        {L"autoOnCamera maybe", CMD_INVALID_TOKENS, true, initial},
        {L"autoOnCamera false", CMD_OK, false, initial},
        {L"createOrigin 0.5 1 0", CMD_OK, false, {0.5f, 1, 0}},
        {L"createOrigin 1 x 0", CMD_INVALID_TOKENS, false, {0.5f, 1, 0}},
        {L"createOrigin " + krw::GetCmdOption(L"default"), CMD_OK, false, initial},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        EXPECT_EQ(Line(c.line), c.result);
        EXPECT_EQ(run.Main()->auto_on_camera.getCurVal(), c.onCamera);
        EXPECT_EQ(run.Main()->obj_create_origin.getCurVal(), c.createOrigin);
    }
}

TEST_F(HousekeepingCommandsTest, OriginSetsThePivot)
{
    Start();
    auto a = Obj(L"a");
    EXPECT_EQ(Line(L"origin a 0.5 0.25"), CMD_OK);
    EXPECT_EQ(Transform(*a).GetOrigin(), (Vec{0.5f, 0.25f, 0}));
    EXPECT_EQ(Line(L"origin a 1 1 0.5"), CMD_OK);
    EXPECT_EQ(Transform(*a).GetOrigin(), (Vec{1, 1, 0.5f}));
    EXPECT_EQ(Line(L"origin a 0 0"), CMD_OK);
    // Two numbers set x and y only, so the 0.5 of the line before is kept.
    EXPECT_EQ(Transform(*a).GetOrigin(), (Vec{0, 0, 0.5f})) << "z stays";
    EXPECT_EQ(Line(L"origin a x 1"), CMD_INVALID_TOKENS);
}

TEST_F(HousekeepingCommandsTest, TweenListAddQueuesACommand)
{
    Start();
    auto a = Obj(L"a");
    // Built without the tween part that Obj gives, and entered by hand, to reach the refusal of
    // objects that cannot be tweened.
    auto plain = krwtest::MakeObj(L"plain");
    ASSERT_TRUE(krw::CObjMgr::GetInstance().AddToEntities(plain));
    struct Case
    {
        std::wstring line;
        CommandResult result;
        std::wstring logged;
    };
    // A negative time reads as a number and is refused for its value, while a word is refused as a
    // token. The accepted line comes last, so the queue checked after the loop shows whether a
    // refused one left anything.
    const Case cases[] = {
        {L"tweenListAdd a -5 movex a 0", CMD_ERROR, L"cannot add duration < 0 to tween stack."},
        {L"tweenListAdd a soon movex a 0", CMD_INVALID_TOKENS, L""},
        {L"tweenListAdd nobody 5 movex a 0", CMD_ERROR, L"obj: 'nobody' does not exist"},
        {L"tweenListAdd plain 5 movex a 0", CMD_ERROR, L"obj: 'plain' is not tweenable"},
        {L"tweenListAdd a 300 movex a 50", CMD_OK, L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        run.log.Clear();
        EXPECT_EQ(Line(c.line), c.result);
        if (!c.logged.empty())
        {
            EXPECT_EQ(Errors(c.logged), 1u);
        }
    }
    // A single entry: the line with -5 named the same object and queued nothing.
    ASSERT_EQ(Tweens(*a).GetTweenStack().size(), 1u);
    EXPECT_EQ(Tweens(*a).GetTweenStack().front().wait_ms, 300);
    // The rest of the line is stored as text, to be run when its 300 ms are over.
    EXPECT_EQ(Tweens(*a).GetTweenStack().front().command, L"movex a 50");
}

TEST_F(HousekeepingCommandsTest, LoopLendsItsSettingsToTheInnerLineOnly)
{
    Start();
    auto a = Obj(L"a");
    // The number picks the play type and x3 the repetitions; both apply to the tweens that the
    // inner line makes.
    EXPECT_EQ(Line(L"loop 1 x3 move a 100 0 1000"), CMD_OK);
    const krw::TweenInfo* looped = TweenOf(*a, krw::TweenType::move_x);
    ASSERT_NE(looped, nullptr);
    EXPECT_EQ(looped->tween_play_type, krw::TweenInfo::repeat);
    EXPECT_EQ(looped->tween_reps_dest, 3);
    EXPECT_EQ(Line(L"loop 2 movey a 50 1000"), CMD_OK);
    EXPECT_EQ(TweenOf(*a, krw::TweenType::move_y)->tween_play_type, krw::TweenInfo::back_and_forth);
    // Without a count the repetitions are -1, the same value a plain tween has.
    EXPECT_EQ(TweenOf(*a, krw::TweenType::move_y)->tween_reps_dest, -1);
    // A plain move on both axes: had the loop settings outlived their line, these tweens would
    // repeat as well.
    EXPECT_EQ(Line(L"move a 0 10 1000"), CMD_OK);
    // Goes through the whole list, so a looped tween left over from the lines above would fail
    // here too.
    for (const krw::TweenInfo& tween : Tweens(*a).GetTweenList())
    {
        EXPECT_EQ(tween.tween_play_type, krw::TweenInfo::once);
        EXPECT_EQ(tween.tween_reps_dest, -1);
    }
    // The play type must be a number; a word is refused.
    EXPECT_EQ(Line(L"loop often move a 1 1"), CMD_INVALID_TOKENS);
    EXPECT_EQ(Line(L"loop 1 zoomx a 150"), CMD_INVALID_TOKENS) << "the inner line's result";
}

TEST_F(HousekeepingCommandsTest, TweenEndLeavesValuesWhereTheyAreAndFinishTweensMovesThemToTheEnd)
{
    Start();
    auto a = Obj(L"a");
    auto b = Obj(L"b");
    ASSERT_EQ(Line(L"movex a, b 100 1000"), CMD_OK);
    // Queued to run much later, so that tweenEnd has a waiting command to drop as well as a
    // running tween.
    ASSERT_EQ(Line(L"tweenListAdd a 5000 movex a 0"), CMD_OK);
    Frames(4, 100);
    const float ended = Transform(*a).GetPositionAtCreateOrigin().x;
    // Four frames make three steps of 100 ms: 300 of 1000 ms, and so 30 of 100.
    EXPECT_NEAR(ended, 30, 0.5);
    EXPECT_EQ(Line(L"tweenEnd a"), CMD_OK);
    EXPECT_FALSE(Tweens(*a).HasTweens());
    // The queue goes too; otherwise the movex to 0 would still move the object later.
    EXPECT_TRUE(Tweens(*a).GetTweenStack().empty());
    EXPECT_EQ(Line(L"finishTweens"), CMD_OK);
    Frame(16);
    // The same float as before, not one close to it: with its tween gone, a is out of reach of
    // finishTweens.
    EXPECT_EQ(Transform(*a).GetPositionAtCreateOrigin().x, ended);
    // b still had its tween, which is taken to its goal with 700 ms left to run.
    EXPECT_FLOAT_EQ(Transform(*b).GetPositionAtCreateOrigin().x, 100);
    EXPECT_FALSE(Tweens(*b).HasTweens());
}

// A script that waits for a tween tweenEnd drops reads on: it would wait for ever.
TEST_F(HousekeepingCommandsTest, TweenEndReleasesAScriptWaitingForTheDroppedTween)
{
    // The tween lasts 100 seconds, far beyond the frames run here, so only tweenEnd can let the
    // script go on. The closing wait keeps the script from running out.
    Start("t_rec start\n.movex a 100 100000\nt_rec after\nwait\n");
    auto a = Obj(L"a");
    Frames(2, 16);
    ASSERT_EQ(run.Recorded(), (Texts{L"t_rec start"}));
    // The script must really be waiting for the command, or reading on afterwards would prove
    // nothing.
    ASSERT_EQ(run.Main()->getParserState(), krw::ParserState::WAIT_CMDFIN);
    EXPECT_EQ(Line(L"tweenEnd a"), CMD_OK);
    Frames(2, 16);
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec start", L"t_rec after"}));
}

TEST_F(HousekeepingCommandsTest, FinishTweensEndsATimedWait)
{
    Start("t_rec start\nwait 100000\nt_rec after\n");
    Frames(2, 16);
    // A wait for time, not for a command: no tween is involved, yet finishTweens ends it.
    ASSERT_EQ(run.Main()->getParserState(), krw::ParserState::WAIT_TIME);
    EXPECT_EQ(Line(L"finishTweens"), CMD_OK);
    Frames(2, 16);
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec start", L"t_rec after"}));
}

TEST_F(HousekeepingCommandsTest, DelayedDestroyAndTheDestroyLine)
{
    Start();
    auto a = Obj(L"a");
    // Digits followed by letters are not taken as a duration, so the object gets no end from this
    // line.
    EXPECT_EQ(Line(L"delayedDestroy a 120ups"), CMD_INVALID_TOKENS);
    // The expression in braces is worked out before the line is recorded, so 1+1 comes out as 2.
    EXPECT_EQ(Line(L"onDestroy a t_rec gone {{1+1}}"), CMD_OK);
    EXPECT_EQ(Line(L"delayedDestroy a 1000"), CMD_OK);
    // Nine frames make 800 ms, short of the 1000; the three after them make 1100 and pass it.
    Frames(9, 100);
    EXPECT_TRUE(a->IsAlive());
    // The destroy line must stay silent until the object is really destroyed.
    EXPECT_TRUE(run.Recorded().empty());
    Frames(3, 100);
    EXPECT_FALSE(a->IsAlive());
    // The line runs at the destruction and again at the burial, which destroys the object
    // once more.
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec gone 2", L"t_rec gone 2"}));
}

} // namespace
