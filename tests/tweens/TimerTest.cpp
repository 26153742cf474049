// Timers: what counts, when the command is handed over, the delay read again at every
// expiry, and the save record.

#include "tweens/TimedObjectWorld.h"

#include "components/Location.h"
#include "core/ObjectLoaders.h"
#include "expr/VNVar.h"
#include "objects/ObjHelper.h"
#include "tweens/Timer.h"

#include <pugixml.hpp>

using namespace timedtest;
using krw::NTimer;

namespace {

// Runs timers through frames of chosen length and counts the commands they hand over. In a frame
// the objects update first and the script step follows, so a timer that expires puts its line in
// the queue and the line runs in the same frame. The helpers create a timer inside a frame,
// collect the number of recorded commands after each frame, and take the whole object tree through
// save and load. Script variables set with SetNumber and SetText feed the delay expressions, which
// are evaluated on creation, at expiry and on loading.
class TimerTest : public TimedObjectWorld
{
protected:
    void SetUp() override { Start(); }

    // A variable named in a delay must be set before the timer is created, as Create already
    // evaluates the expression.
    void SetNumber(const std::wstring& name, double value)
    {
        run.Sys().variables.pushCurVal()[name] = krw::VNVar(value, krw::VNVarRange::DATA);
    }
    void SetText(const std::wstring& name, const std::wstring& value)
    {
        run.Sys().variables.pushCurVal()[name] = krw::VNVar(value, krw::VNVarRange::DATA);
    }

    // Made and added in the script step of a frame of ms, as the timer command does.
    std::shared_ptr<NTimer> CreateInFrame(double ms, bool repeat, const std::wstring& duration,
                                          const std::wstring& command = L"t_rec fired")
    {
        std::shared_ptr<NTimer> timer;
        // The lambda runs after the object update of the frame but before its script step. Adding
        // updates the timer once with this frame's delta, so the creation frame counts and a delay
        // of 0 fires in it.
        Frame(ms, false, [&] {
            timer = NTimer::Create(L"t", repeat, duration, command);
            EXPECT_TRUE(Add(timer));
        });
        return timer;
    }

    // Frames of ms, each followed by the number of commands run so far.
    std::vector<size_t> FiredAfterEach(const std::vector<double>& frames)
    {
        // The numbers are running totals since the record was last cleared, so {0, 1, 1} means one
        // command, in the second frame.
        std::vector<size_t> fired;
        for (double ms : frames)
        {
            Frame(ms);
            fired.push_back(run.Recorded().size());
        }
        return fired;
    }

    // The whole object tree saved, emptied and loaded again; the timer named t after it.
    // The load answers whether every object came back.
    std::shared_ptr<NTimer> SaveAndLoadTree(bool everyObjectLoads = true)
    {
        // The loaders must be registered before CreateFromData, which needs them to make objects
        // from the record.
        krw::RegisterObjectLoaders();
        pugi::xml_document doc;
        EXPECT_TRUE(krw::CObjMgr::GetInstance().SaveToData(doc));
        krw::CObjMgr::GetInstance().RemoveEntities();
        // Buries the old objects before the load, so that the timer found by name below is the
        // loaded one.
        krw::CObjMgr::GetInstance().RemoveDead();
        EXPECT_EQ(krw::CObjMgr::GetInstance().CreateFromData(doc), everyObjectLoads);
        return std::dynamic_pointer_cast<NTimer>(krw::CObjHelper::getObjWithName(L"t"));
    }
};

TEST_F(TimerTest, CountsTheUpdateDeltaAndNeverCarriesTimeOver)
{
    struct Case
    {
        const char* what;
        std::wstring duration;
        bool repeat;
        // The creation frame first.
        std::vector<double> frames;
        std::vector<size_t> fired;
    };
    // In the first case the count goes 400, 800, 1200 and fires, then starts from 0 and not from
    // the 200 left over. The second command therefore comes in frame six; with the rest carried
    // over it would come in frame five. For the same reason a frame of 1000 ms fires a delay of
    // 100 once, not ten times.
    const Case cases[] = {
        {"1000 ms over 400 ms frames, the creation frame counting", L"1000", true,
         {400, 400, 400, 400, 400, 400}, {0, 0, 1, 1, 1, 2}},
        {"0 fires in the creation frame, once", L"0", false, {16, 16, 16}, {1, 1, 1}},
        {"-5 likewise", L"-5", false, {16, 16, 16}, {1, 1, 1}},
        {"a repeating 0 fires in every frame", L"0", true, {16, 16, 16}, {1, 2, 3}},
        {"a repeating -5 likewise", L"-5", true, {16, 16, 16}, {1, 2, 3}},
        {"a 1000 ms frame over 100 ms fires once", L"100", true, {16, 1000, 16}, {0, 1, 1}},
        {"a single 100 ms timer fires once and goes", L"50 + 50", false, {40, 40, 40, 40}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        run.ClearRecorded();
        std::vector<size_t> fired;
        const std::shared_ptr<NTimer> timer = CreateInFrame(c.frames.front(), c.repeat, c.duration);
        ASSERT_NE(timer, nullptr);
        fired.push_back(run.Recorded().size());
        const std::vector<size_t> later =
            FiredAfterEach(std::vector<double>(c.frames.begin() + 1, c.frames.end()));
        fired.insert(fired.end(), later.begin(), later.end());
        EXPECT_EQ(fired, c.fired);
        // A single timer ends itself after firing, while a repeating one lives on until it is
        // destroyed below.
        EXPECT_EQ(timer->IsAlive(), c.repeat);
        for (const std::wstring& line : run.Recorded())
            EXPECT_EQ(line, L"t_rec fired");
        timer->Destroy();
        krw::CObjMgr::GetInstance().RemoveDead();
    }
}

TEST_F(TimerTest, TheParentsPlayStateHoldsOrResetsTheCount)
{
    struct Case
    {
        const char* what;
        krw::PlayState meanwhile;
        // Frames of 400 ms after playing again until the command runs.
        size_t framesToFire;
    };
    const Case cases[] = {
        {"paused holds", krw::PlayState::paused, 1},
        {"ended holds", krw::PlayState::ended, 1},
        {"stopped starts again from 0", krw::PlayState::stopped, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        run.ClearRecorded();
        auto parent = Parent(L"p");
        auto timer = NTimer::Create(L"t", false, L"1000", L"t_rec fired");
        ASSERT_TRUE(krwtest::Node(*parent).AddChild(timer));
        // Leaves the count at 800 of 1000, so one more frame of 400 would fire.
        FiredAfterEach({400, 400});
        SetPlayState(*parent, c.meanwhile);
        // These 1200 ms would reach the delay even from 0, so no command shows that nothing is
        // counted meanwhile.
        EXPECT_EQ(FiredAfterEach({400, 400, 400}), (std::vector<size_t>{0, 0, 0}));
        SetPlayState(*parent, krw::PlayState::playing);
        std::vector<size_t> expected(c.framesToFire - 1, 0);
        expected.push_back(1);
        // Held at 800, the timer fires in the first frame at 1200. Reset to 0, it needs 400, 800,
        // 1200 and so three frames, expected as {0, 0, 1}.
        EXPECT_EQ(FiredAfterEach(std::vector<double>(c.framesToFire, 400)), expected);
        parent->Destroy();
        krw::CObjMgr::GetInstance().RemoveDead();
    }
}

TEST_F(TimerTest, AScreenSpaceAboveHoldsTheCountUntilItEnds)
{
    auto timer = CreateInFrame(400, false, L"1000");
    FiredAfterEach({400});
    PushScreenSpace(L"menu");
    EXPECT_EQ(FiredAfterEach({400, 400, 400, 400}), (std::vector<size_t>{0, 0, 0, 0}));
    PopScreenSpace();
    // The count stood at 800 when the screen space came. It goes on to 900 and then 1000, which
    // fires, so reaching the delay exactly is enough.
    EXPECT_EQ(FiredAfterEach({100, 100, 100}), (std::vector<size_t>{0, 1, 1}));
}

TEST_F(TimerTest, ARepeatingTimerReadsItsDelayBeforeItsOwnCommandRuns)
{
    SetNumber(L"gap", 100);
    auto timer = CreateInFrame(100, true, L"gap", L"t_rec fired | datavar gap = 300");
    ASSERT_NE(timer, nullptr);
    // The command of the creation frame set 300, but the delay was read before it ran.
    EXPECT_EQ(timer->GetState().duration_ms, 100.0f);
    // The second expiry reads 300, so the next command needs 100, 200, 300 and comes in the last
    // of these frames.
    EXPECT_EQ(FiredAfterEach({100, 100, 100, 100}), (std::vector<size_t>{2, 2, 2, 3}));
    EXPECT_EQ(timer->GetState().duration_ms, 300.0f);
}

TEST_F(TimerTest, ADelayThatStopsEvaluatingIsLoggedOnceAndExpiresEveryFrame)
{
    const std::wstring error = L"gap does not evaluate to duration for timer: t";
    SetNumber(L"gap", 100);
    auto timer = CreateInFrame(16, true, L"gap");
    SetText(L"gap", L"soon");
    // The first frame brings the count from 16 to 116, which fires, and the new reading of the
    // delay fails. From then on each frame expires, however short it is.
    EXPECT_EQ(FiredAfterEach({100, 16, 16}), (std::vector<size_t>{1, 2, 3}));
    EXPECT_EQ(Errors(error), 1u);
    EXPECT_TRUE(run.log.ErrorsLoggedIn(error, L"Update"));
    SetNumber(L"gap", 100);
    // The first frame still expires and reads 100 again, giving the fourth command. Then 16 is too
    // short, and 16 + 100 = 116 fires the fifth.
    EXPECT_EQ(FiredAfterEach({16, 16, 100}), (std::vector<size_t>{4, 4, 5}));
    SetText(L"gap", L"later");
    FiredAfterEach({100, 16});
    // The successful readings in between allow the error to be logged again, once for the new
    // failure.
    EXPECT_EQ(Errors(error), 2u);
}

TEST_F(TimerTest, TheLineCarriesTheCurrentNameAndGoesToTheCreatingParser)
{
    auto timer = CreateInFrame(16, false, L"100");
    timer->Rename(L"renamed");
    std::vector<krw::TemporaryParseInfo> handed;
    // The queue is copied after the object update and before the script step, when the timer's
    // line has been handed over but has not run.
    Frame(100, false, [&] {
        for (const krw::TemporaryParseInfo& queued : run.Parsers().GetTemporaries())
            handed.push_back(queued);
    });
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].source, L"obj: 'renamed'");
    EXPECT_EQ(handed[0].line, L"t_rec fired");
    EXPECT_EQ(handed[0].parse_type, 1);
    EXPECT_EQ(handed[0].source_parser_unique_id, timer->GetState().GetComponent<krw::CLocation>()->parser_unique_id);
    EXPECT_EQ(handed[0].source_parser_unique_id, run.Main()->unique_id);
    // The same frame's script step has already run the line.
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec fired"}));
}

TEST_F(TimerTest, ADelayThatIsNoNumberMakesNoTimer)
{
    SetText(L"word", L"soon");
    // A text, a truth value and a comparison: the last two do evaluate, but not to a number, and
    // are refused in the same way.
    for (const std::wstring expression : {L"word", L"true", L"1 < 2"})
    {
        SCOPED_TRACE(NHelper::toUtf8(expression));
        // The same check is expected in the log for each expression, so what was reported for the
        // one before has to be forgotten first.
        krw::ForgetReportedDataChecks();
        run.log.Clear();
        EXPECT_EQ(NTimer::Create(L"t", true, expression, L"t_rec fired"), nullptr);
        EXPECT_EQ(Errors(L"does not evaluate to a number"), 1u);
        EXPECT_EQ(Errors(L"FAILED CHECK: !error"), 1u);
        EXPECT_EQ(Errors(L"FUNCTION:Create"), 1u);
        EXPECT_EQ(Errors(L"INFO:"), 0u) << "the expression alone";
    }
}

TEST_F(TimerTest, TheSaveRecord)
{
    SetNumber(L"gap", 100);
    // The outer quotes and the escapes go at creation, so the record holds the bare command, with
    // its inner quotes, < and & written as XML entities. Both the expression and its value 100 * 2
    // = 200 are saved, and passed_ms is 0 because this timer never joined the tree.
    const auto timer = NTimer::Create(L"t", true, L"gap * 2", L"\"t_rec \\\"q\\\" <&>\"");
    ASSERT_NE(timer, nullptr);
    pugi::xml_document doc;
    pugi::xml_node obj = doc.append_child("obj");
    timer->SaveToData(obj);
    EXPECT_EQ(krwtest::XmlText(obj),
              "<obj><obj_properties/><properties repeat=\"true\" duration_ms_eval_expression=\"gap * 2\" "
              "duration_ms=\"200\" passed_ms=\"0\" exec_cmd=\"t_rec &quot;q&quot; &lt;&amp;>\"/></obj>");
}

TEST_F(TimerTest, ALoadResumesTheSavedPeriodIfTheExpressionStillEvaluates)
{
    struct Case
    {
        const char* what;
        std::function<void()> afterSave;
        bool restored;
    };
    const Case cases[] = {
        {"the expression gives another number now: the saved period", [this] { SetNumber(L"gap", 50); }, true},
        {"the expression no longer evaluates: the timer is lost", [this] { SetText(L"gap", L"gone"); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        run.ClearRecorded();
        SetNumber(L"gap", 1000);
        CreateInFrame(400, true, L"gap");
        // The creation frame of 400 and this one of 200 make the 600 ms that the loaded timer must
        // show.
        FiredAfterEach({200});
        // Runs before the tree is written. The timer has not expired since, so it has not read its
        // delay again, and the record still holds the period of 1000.
        c.afterSave();
        krw::ForgetReportedDataChecks();
        run.log.Clear();
        const std::shared_ptr<NTimer> restored = SaveAndLoadTree(c.restored);
        if (!c.restored)
        {
            EXPECT_EQ(restored, nullptr);
            EXPECT_EQ(Errors(L"does not evaluate to a number"), 1u);
            EXPECT_EQ(Errors(L"FAILED CHECK: obj \n"), 1u);
            EXPECT_EQ(Errors(L"INFO:"), 0u) << "the expressions alone";
            // Another 400 ms would complete the period of 1000, so no command shows that the timer
            // did not come back in some other form.
            EXPECT_EQ(FiredAfterEach({200, 200}), (std::vector<size_t>{0, 0}));
            continue;
        }
        ASSERT_NE(restored, nullptr);
        EXPECT_EQ(ErrorLines(), 0u);
        // The expression would now give 50, but it is only tested on loading; the saved period
        // stays in force until the next expiry.
        EXPECT_EQ(restored->GetState().duration_ms, 1000.0f);
        EXPECT_EQ(restored->GetState().passed_ms, 600.0f);
        EXPECT_TRUE(restored->GetState().repeat);
        // From 600 the count goes to 800 and then 1000, which fires.
        EXPECT_EQ(FiredAfterEach({200, 200}), (std::vector<size_t>{0, 1}));
        restored->Destroy();
        krw::CObjMgr::GetInstance().RemoveDead();
    }
}

TEST_F(TimerTest, AQuotedCommandSurvivesSaveAndLoad)
{
    Frame(16, false, [] { EXPECT_TRUE(Add(NTimer::Create(L"t", false, L"1000", L"\"\\\"x\\\"\""))); });
    std::shared_ptr<NTimer> timer = std::dynamic_pointer_cast<NTimer>(krw::CObjHelper::getObjWithName(L"t"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->GetState().exec_cmd, L"\"x\"");
    // Several rounds, as a load that unquoted the command again would turn "x" with its quotes
    // into a bare x.
    for (int round = 0; round < 3; ++round)
    {
        // Drops the test's pointer to the old timer before the tree is emptied and loaded.
        timer.reset();
        timer = SaveAndLoadTree();
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->GetState().exec_cmd, L"\"x\"") << "round " << round;
    }
}

} // namespace
