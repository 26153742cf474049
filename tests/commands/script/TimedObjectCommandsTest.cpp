// timer, varChecker, stateLoop and state: the objects they make, replace and move, and
// their refusals.

#include "tweens/TimedObjectWorld.h"

#include "commands/ParseInfo.h"
#include "expr/VNVar.h"
#include "foundation/CommandResult.h"
#include "objects/ObjHelper.h"
#include "script/ParseHandler.h"
#include "tweens/StateLoop.h"
#include "tweens/Timer.h"
#include "tweens/VarChecker.h"

using namespace timedtest;
using krw::CommandResult;

namespace {

// Runs timer, varChecker, stateLoop and state lines through the real line handler against a
// started world, then looks up the objects they made by name and compares the commands recorded as
// frames pass. SetUp writes the state script before Start and gives x the value 1 for the checkers
// to watch. Each test sends its lines with Line, moves time on with Frames and fetches an object
// with Find, which gives null both for a missing name and for an object of another type.
class TimedObjectCommandsTest : public TimedObjectWorld
{
protected:
    void SetUp() override
    {
        run.Script("loop.txt", "bookmark st_idle who\n"
                               "t_rec idle {{who}}\n"
                               "wait 100000\n"
                               "bookmark st_walk who\n"
                               "t_rec walk {{who}}\n"
                               "wait 100000\n\n");
        Start();
        run.Sys().variables.pushCurVal()[L"x"] = krw::VNVar(1.0, krw::VNVarRange::DATA);
    }

    // A line of the main script, run again once a fetch it started has ended.
    CommandResult Line(const std::wstring& line)
    {
        CommandResult result = krw::CMD_OK;
        // A line that answers CMD_WAIT_FETCH has not done its work yet, so it is sent again once
        // the loader is idle. After ten such answers the loop ends and CMD_WAIT_FETCH itself is
        // returned, which fails the caller's comparison.
        for (int i = 0; i < 10; ++i)
        {
            krw::ParseHandler::ParseInfo info(line, 0);
            result = krw::ParseHandler::ParseLine(run.Main()->unique_id, info, krw::CMD_OK);
            if (result != krw::CMD_WAIT_FETCH)
                break;
            while (!krw::CStreamLoadMgr::GetInstance().IsFetchIdle())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The main parser goes back to PARSE_CONT before the line is repeated, so the next
            // pass does not start from the state the wait left.
            run.Main()->setParserState(krw::ParserState::PARSE_CONT);
        }
        return result;
    }

    void Frames(int count, double ms = 20)
    {
        for (int i = 0; i < count; ++i)
            Frame(ms, kFixedStep);
    }

    template <class T>
    static std::shared_ptr<T> Find(const std::wstring& name)
    {
        return std::dynamic_pointer_cast<T>(krw::CObjHelper::getObjWithName(name));
    }
};

TEST_F(TimedObjectCommandsTest, Timers)
{
    struct Case
    {
        const char* what;
        Texts lines;
        CommandResult result;
        bool made;
        bool repeat;
        std::wstring command;
    };
    const Case cases[] = {
        {"a single timer", {L"timer t 100 t_rec once"}, krw::CMD_OK, true, false, L"t_rec once"},
        {"a repeating timer", {L"timer t 100 repeat t_rec again"}, krw::CMD_OK, true, true, L"t_rec again"},
        {"repeat with no command", {L"timer t 100 repeat"}, krw::CMD_OK, true, true, L""},
        {"a quoted command loses its quotes once", {L"timer t 100 \"t_rec q\""}, krw::CMD_OK, true, false,
         L"t_rec q"},
        {"a duration that is no number", {L"timer t \"soon\" t_rec x"}, krw::CMD_INVALID_TOKENS, false, false, L""},
        {"a name that a checker holds", {L"varChecker t x t_rec {}", L"timer t 100 t_rec x"}, krw::CMD_ERROR,
         false, false, L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CommandResult result = krw::CMD_OK;
        // Only the result of the last line is compared; the lines before it set the scene, such as
        // the checker that takes the name t first.
        for (const std::wstring& line : c.lines)
            result = Line(line);
        EXPECT_EQ(result, c.result);
        const auto timer = Find<krw::NTimer>(L"t");
        EXPECT_EQ(timer != nullptr, c.made);
        if (timer)
        {
            EXPECT_EQ(timer->GetState().repeat, c.repeat);
            EXPECT_EQ(timer->GetState().exec_cmd, c.command);
        }
        // Every case uses the name t. A timer left from one case would be found by the next, and
        // the refusals, which expect no timer, would fail.
        krw::CObjMgr::GetInstance().RemoveEntities();
        krw::CObjMgr::GetInstance().RemoveDead();
    }
}

TEST_F(TimedObjectCommandsTest, AReplacedTimerOrCheckerNeverRunsAgain)
{
    ASSERT_EQ(Line(L"timer t 100 t_rec old timer"), krw::CMD_OK);
    ASSERT_EQ(Line(L"varChecker c x t_rec old checker {}"), krw::CMD_OK);
    Frames(2);
    ASSERT_EQ(Line(L"timer t 100 t_rec new timer"), krw::CMD_OK);
    ASSERT_EQ(Line(L"varChecker c x t_rec new checker {}"), krw::CMD_OK);
    // No frame runs between the new checker's line and this change, yet "new checker 1.000000" is
    // expected below: a checker issues its command with the current value when it is made, and
    // again when the value changes.
    run.Sys().variables.pushCurVal()[L"x"] = krw::VNVar(2.0, krw::VNVarRange::DATA);
    // Six frames are 120 ms. The new timer's 100 ms end within them, and so would the 60 ms the
    // old timer had left after its first 40, so an old timer still alive would show up in the
    // record.
    Frames(6);
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec old checker 1.000000", L"t_rec new checker 1.000000",
                                     L"t_rec new checker 2.000000", L"t_rec new timer"}));
}

TEST_F(TimedObjectCommandsTest, ACheckerRefusesTheNameOfATimer)
{
    ASSERT_EQ(Line(L"timer t 100 t_rec timer"), krw::CMD_OK);
    EXPECT_EQ(Line(L"varChecker t x t_rec checker {}"), krw::CMD_ERROR);
    EXPECT_NE(Find<krw::NTimer>(L"t"), nullptr);
    EXPECT_EQ(Find<krw::NVarChecker>(L"t"), nullptr);
    // No frame has run, so the timer cannot have fired. A checker issues its command as it is
    // made, so an empty record shows that the refusal came before that.
    EXPECT_TRUE(run.Recorded().empty()) << "no checker ran its command";
}

TEST_F(TimedObjectCommandsTest, StateLoopsAndStates)
{
    ASSERT_TRUE(Add(krwtest::MakeObj(L"alice")));
    struct Case
    {
        const char* what;
        std::wstring line;
        CommandResult result;
        std::wstring logged;
    };
    // The cases build on each other and their order matters: the first makes alice_loop, the
    // second is refused because that name is taken, and the last uses alice_loop as an object that
    // exists but has no loop of its own.
    const Case cases[] = {
        {"a loop", L"stateLoop alice loop.txt st_ idle", krw::CMD_OK, L""},
        {"a second loop", L"stateLoop alice loop.txt st_ walk", krw::CMD_ERROR,
         L"cannot overwrite existing state_loop: 'alice_loop'"},
        {"no parent", L"stateLoop nobody loop.txt st_", krw::CMD_ERROR, L"parent: 'nobody' does not exist"},
        {"no object", L"state nobody walk", krw::CMD_FAILED_HANDLED, L""},
        {"an object without a loop", L"state alice_loop walk", krw::CMD_FAILED_HANDLED, L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        run.log.Clear();
        EXPECT_EQ(Line(c.line), c.result);
        if (!c.logged.empty())
        {
            EXPECT_EQ(Errors(c.logged), 1u);
        }
    }
    const auto loop = Find<krw::NStateLoop>(L"alice_loop");
    ASSERT_NE(loop, nullptr);
    // The refused second loop asked for walk, so idle here shows that the refusal left the first
    // loop's state alone.
    EXPECT_EQ(loop->GetState().state, L"idle");
    // The state word is joined to the prefix, st_ and idle giving the bookmark st_idle. The long
    // wait after each t_rec keeps the loop inside its state, so five frames record the command
    // once.
    Frames(5);
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec idle alice"}));
    EXPECT_EQ(Line(L"state alice walk"), krw::CMD_OK);
    Frames(2);
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec idle alice", L"t_rec walk alice"}));
    // Covered by another screen space, the loop keeps its state.
    PushScreenSpace(L"menu");
    // The line still answers CMD_OK while the loop is covered, so the result alone does not tell
    // whether the state changed; the state has to be read from the loop.
    EXPECT_EQ(Line(L"state alice idle"), krw::CMD_OK);
    EXPECT_EQ(loop->GetState().state, L"walk");
    PopScreenSpace();
}

} // namespace
