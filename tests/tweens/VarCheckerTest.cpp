// Variable checkers: the command run at creation and at each change seen in a fixed step,
// the format of the command, the screen-space gate and the load; a checker in a story whose
// choice closes its screen space and jumps away.

#include "tweens/TimedObjectWorld.h"

#include "expr/VNVar.h"
#include "foundation/Helper.h"
#include "foundation/HelperFormat.h"
#include "script/ParseHandler.h"
#include "tweens/VarChecker.h"

#include <pugixml.hpp>

#include <algorithm>

using namespace timedtest;
using krw::NVarChecker;

namespace {

class VarCheckerTest : public TimedObjectWorld
{
protected:
    void SetUp() override
    {
        Start();
        SetX(3);
    }

    void SetX(double value) { run.Sys().variables.pushCurVal()[L"x"] = krw::VNVar(value, krw::VNVarRange::DATA); }

    std::shared_ptr<NVarChecker> Checker(const std::wstring& command = L"t_rec x is {}")
    {
        auto checker = NVarChecker::Create(L"chk", L"x", command);
        EXPECT_TRUE(Add(checker));
        return checker;
    }

    // Fixed steps of 20 ms; the lines handed over in the last one.
    Texts Steps(int count)
    {
        Texts handed;
        for (int i = 0; i < count; ++i)
            handed = Frame(20, kFixedStep);
        return handed;
    }
};

TEST_F(VarCheckerTest, RunsItsCommandAtCreationAndOncePerChangeSeen)
{
    auto checker = Checker();
    EXPECT_EQ(Queued(), (Texts{L"t_rec x is 3.000000"}));
    EXPECT_EQ(run.Parsers().GetTemporaries().front().source, L"obj: 'chk'");
    EXPECT_EQ(Steps(5), Texts{});
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec x is 3.000000"}));

    SetX(4);
    EXPECT_EQ(Steps(1), (Texts{L"t_rec x is 4.000000"}));
    EXPECT_EQ(Steps(3), Texts{});

    // Two changes between fixed steps: the later one only.
    SetX(5);
    SetX(6);
    EXPECT_EQ(Steps(1), (Texts{L"t_rec x is 6.000000"}));
    // A change that is undone before the step is not seen.
    SetX(7);
    SetX(6);
    EXPECT_EQ(Steps(1), Texts{});
    EXPECT_EQ(run.Recorded(),
              (Texts{L"t_rec x is 3.000000", L"t_rec x is 4.000000", L"t_rec x is 6.000000"}));
    EXPECT_EQ(checker->GetPreviousValue(), L"6.000000");
}

TEST_F(VarCheckerTest, FormatsItsCommandWithTheValue)
{
    struct Case
    {
        std::wstring command;
        std::wstring line;
        bool logged;
    };
    const Case cases[] = {
        {L"t_rec {}", L"t_rec 3.000000", false},
        {L"t_rec {0} and {0}", L"t_rec 3.000000 and 3.000000", false},
        {L"t_rec {{ {} }}", L"t_rec { 3.000000 }", false},
        {L"t_rec {{", L"t_rec {", false},
        {L"t_rec {:>12}", L"t_rec     3.000000", false},
        {L"t_rec {} {}", L"t_rec {} {}", true},
        {L"t_rec {", L"t_rec {", true},
        {L"t_rec {:>2000000000}", L"t_rec {:>2000000000}", true},
        {L"t_rec {:>65537}", L"t_rec {:>65537}", true},
        // A precision cuts the text and allocates nothing: only the width is bounded.
        {L"t_rec {:.100000}", L"t_rec 3.000000", false},
        {L"t_rec {:.4}", L"t_rec 3.00", false},
        {L"t_rec {:>65537.4}", L"t_rec {:>65537.4}", true},
        {L"t_rec {:.>12.100000}", L"t_rec ....3.000000", false},
        {L"t_rec {:d}", L"t_rec {:d}", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.command));
        run.log.Clear();
        auto checker = NVarChecker::Create(L"chk", L"x", c.command);
        ASSERT_NE(checker, nullptr);
        EXPECT_EQ(Queued(), Texts{c.line});
        const std::wstring error = L"could not format: '" + c.command + L"'";
        EXPECT_EQ(Errors(error), c.logged ? 1u : 0u);
        if (c.logged)
        {
            EXPECT_TRUE(run.log.ErrorsLoggedIn(error, L"FormatCommand"));
            // The same text again on the same checker: unformatted and logged again.
            EXPECT_EQ(checker->FormatCommand(c.command, L"4"), c.command);
            EXPECT_EQ(Errors(error), 2u);
        }
        run.Parsers().RemoveTemporaries(1);
    }
}

TEST_F(VarCheckerTest, OnlyTheFieldWidthIsBoundedNotTheLengthOfTheText)
{
    auto checker = NVarChecker::Create(L"chk", L"x", L"t_rec");
    ASSERT_NE(checker, nullptr);
    run.log.Clear();
    const std::wstring longValue(3 * NHelper::kMaxFieldWidth, L'v');
    EXPECT_EQ(checker->FormatCommand(L"{}{}!", longValue), L"{}{}!") << "two fields for one argument";
    EXPECT_EQ(checker->FormatCommand(L"{0}{0}!", longValue), longValue + longValue + L"!");
    EXPECT_EQ(checker->FormatCommand(L"{:>65536}", L"v"), std::wstring(NHelper::kMaxFieldWidth - 1, L' ') + L"v");
    EXPECT_EQ(checker->FormatCommand(L"{:.100000}", L"abcdefgh"), L"abcdefgh");
    EXPECT_EQ(Errors(L"could not format"), 1u);
}

TEST_F(VarCheckerTest, AnEmptyArgumentMakesNoChecker)
{
    const std::wstring args[][3] = {{L"", L"x", L"t_rec {}"}, {L"chk", L"", L"t_rec {}"}, {L"chk", L"x", L""}};
    for (const auto& a : args)
    {
        run.log.Clear();
        EXPECT_EQ(NVarChecker::Create(a[0], a[1], a[2]), nullptr);
        EXPECT_EQ(Errors(L"NVarChecker: invalid input"), 1u);
        EXPECT_EQ(Queued(), Texts{});
    }
}

TEST_F(VarCheckerTest, NothingIsEvaluatedWhileAnotherScreenSpaceIsOnTop)
{
    auto checker = Checker();
    Steps(1);
    PushScreenSpace(L"menu");
    SetX(4);
    EXPECT_EQ(Steps(3), Texts{});
    SetX(5);
    EXPECT_EQ(Steps(3), Texts{});
    EXPECT_EQ(checker->GetPreviousValue(), L"3.000000");
    PopScreenSpace();
    EXPECT_EQ(Steps(1), (Texts{L"t_rec x is 5.000000"}));
    EXPECT_EQ(Steps(1), Texts{});
}

TEST_F(VarCheckerTest, ALoadRunsTheCommandForTheValueThenAndSeesTheSavedValueDiffer)
{
    struct Case
    {
        const char* what;
        double valueAtLoad;
        Texts atLoad;
        Texts firstStep;
    };
    const Case cases[] = {
        {"the value is as saved", 3, {L"t_rec x is 3.000000"}, {}},
        {"the value changed since", 8, {L"t_rec x is 8.000000"}, {L"t_rec x is 8.000000"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetX(3);
        auto checker = NVarChecker::Create(L"\"chk\"", L"\"x\"", L"\"t_rec x is {}\"");
        ASSERT_NE(checker, nullptr);
        EXPECT_EQ(checker->GetName(), L"chk");
        pugi::xml_document doc;
        pugi::xml_node obj = doc.append_child("obj");
        obj.append_attribute("name").set_value("chk");
        obj.append_attribute("nType").set_value(22);
        checker->SaveToData(obj);
        EXPECT_EQ(krwtest::XmlText(obj.child("properties")),
                  "<properties _check_var_equation=\"x\" _check_var_previous_value=\"3.000000\" "
                  "_command_on_var_update=\"t_rec x is {}\"/>");
        run.Parsers().RemoveTemporaries(1);

        SetX(c.valueAtLoad);
        auto restored = NVarChecker::CreateFromData(obj);
        ASSERT_NE(restored, nullptr);
        EXPECT_EQ(Queued(), c.atLoad);
        EXPECT_EQ(restored->GetPreviousValue(), L"3.000000");
        ASSERT_TRUE(krwtest::Node(*krw::CoreHelper::Entities().pRoot).AddChild(restored));
        run.Parsers().RemoveTemporaries(1);
        EXPECT_EQ(Steps(1), c.firstStep);
        restored->Destroy();
        Steps(1);
    }
}

} // namespace

namespace {

// A checker of the main screen space watching the answer of a choice made in a screen space
// of its own, whose script closes the choice and, on the answer, jumps into another file
// through an if: the checker's line comes once, after the choice, with the answer, whether
// the if's lines run at once or wait for the queue (a frame falls due at any command) and
// whatever the spacing of the fixed steps.

constexpr const char* kChoiceStoryScript = "datavar route = \"none\"\n"
                                           "varChecker route_watch route \"t_rec Route: {}\"\n"
                                           "screenSpaceStart choice\n"
                                           "t_rec Choice\n"
                                           "if (true) datavar route = \"bridge\"\n"
                                           "screenSpaceFin choice\n"
                                           "if (route == \"bridge\") jump good.txt ending\n"
                                           "t_rec not reached\n";
constexpr const char* kChoiceGoodEnding = "bookmark ending\n"
                                          "t_rec Ending\n"
                                          "wait 60\n"
                                          "t_rec The end\n"
                                          "wait\n\n";

// One play of the story under one frame timing.
class ChoiceStoryPlay : public TimedObjectWorld
{
public:
    void TestBody() override {}

    // frameDue: every script step starts with a frame due; dueAfter: a frame falls due once
    // that many test commands have run (-1 never); fixedEvery: a fixed step every n frames.
    Texts Play(bool frameDue, int dueAfter, int fixedEvery)
    {
        run.Script("story.txt", kChoiceStoryScript).Script("good.txt", kChoiceGoodEnding);
        Start();
        krw::ParseHandler::PushTemporaryParse_Default(krw::ParseHandler::ParseInfo(L"jump story.txt", 1));
        run.SetFrameDue(frameDue);
        run.FrameDueAfterCommands(dueAfter);
        for (int frame = 0; frame < 40; ++frame)
            Frame(20, frame % fixedEvery == 0);
        run.SetFrameDue(false);
        Texts recorded = run.Recorded();
        TearDown();
        return recorded;
    }
};

TEST(CheckerAfterChoiceTest, TheRouteLineComesOnceAfterTheChoiceWhateverTheFrameTiming)
{
    for (int dueAfter = -1; dueAfter < 8; ++dueAfter)
        for (const bool frameDue : {false, true})
            for (int fixedEvery = 1; fixedEvery <= 3; ++fixedEvery)
            {
                SCOPED_TRACE(::testing::Message() << "frame due after " << dueAfter << " commands, every step due "
                                                  << frameDue << ", a fixed step every " << fixedEvery << " frames");
                ChoiceStoryPlay play;
                const Texts got = play.Play(frameDue, dueAfter, fixedEvery);
                std::string all;
                for (const std::wstring& line : got)
                    all += NHelper::toUtf8(line) + " / ";
                const auto choice = std::find(got.begin(), got.end(), L"t_rec Choice");
                ASSERT_NE(choice, got.end()) << all;
                EXPECT_EQ(std::count(got.begin(), got.end(), L"t_rec Route: bridge"), 1) << all;
                EXPECT_NE(std::find(choice, got.end(), L"t_rec Route: bridge"), got.end()) << all;
                EXPECT_NE(std::find(got.begin(), got.end(), L"t_rec The end"), got.end()) << all;
                EXPECT_EQ(std::count(got.begin(), got.end(), L"t_rec not reached"), 0) << all;
            }
}

} // namespace
