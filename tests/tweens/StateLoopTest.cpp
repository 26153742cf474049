// State loops: the loop script they start and hold for their parent, the state changes,
// the end of the script with the loop, a start that cannot succeed, and the save record.

#include "tweens/TimedObjectWorld.h"

#include "script/Parser.h"
#include "tweens/StateLoop.h"

#include <pugixml.hpp>

#include <set>

using namespace timedtest;
using krw::NStateLoop;

namespace {

// Each state ends in a wait longer than any test, which a state change ends.
constexpr const char* kLoop = "t_rec top\n"
                              "wait 100000\n"
                              "bookmark st_idle who\n"
                              "t_rec idle {{who}}\n"
                              "wait 100\n"
                              "t_rec idle again\n"
                              "wait 100000\n"
                              "bookmark st_walk who\n"
                              "t_rec walk {{who}}\n"
                              "wait 100000\n\n";

// Drives a state loop object through whole frames and watches the script it starts. The loop hands
// a parallel_script line to the temporary queue, the script step runs it, and the resulting parser
// is found under the name the loop was made for. From then on the parent's play state holds or
// releases that parser, SetState moves it to another bookmark, and releasing the loop ends it. The
// tests register the script before Start, build parent and loop with the helpers, then advance
// with Steps, which also counts the start lines. What the loop script did is read from the
// runner's recorded commands.
class StateLoopTest : public TimedObjectWorld
{
protected:
    void SetUp() override
    {
        run.Script("loop.txt", kLoop);
        Start();
    }

    // A parent under the root with its loop among its children, as the stateLoop command
    // sets them up.
    // The loop is for the parent's name unless another is given.
    std::shared_ptr<NStateLoop> Loop(const std::shared_ptr<krw::NObj>& parent, const std::wstring& file = L"loop.txt",
                                     const std::wstring& prefix = L"st_", const std::wstring& state = L"idle",
                                     std::wstring loopFor = {})
    {
        // An empty loopFor stands for "use the parent's name", so this helper cannot make a loop
        // for an empty name.
        if (loopFor.empty())
            loopFor = parent->GetName();
        auto loop = NStateLoop::Create(parent->GetName() + L"_loop", loopFor, file, prefix, state);
        // The loop hangs under the real parent even if loopFor differs, so its play state comes
        // from this parent while the parser is looked up under loopFor.
        EXPECT_TRUE(krwtest::Node(*parent).AddChild(loop));
        return loop;
    }

    // Frames of 20 ms, each with a fixed step; the start lines seen queued meanwhile.
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            Frame(20, kFixedStep);
            // A start line is finished in the frame that runs it, and dropped at the next
            // step: each one is counted once, in that frame (temporary ids are given again).
            for (const krw::TemporaryParseInfo& queued : run.Parsers().GetTemporaries())
                if (queued.line.starts_with(L"parallel_script") && !queued.continue_parsing_command_index)
                    startIds.insert(++starts);
        }
    }

    // Looks the parser up by the plain name, without the quotes of the start line. Null means that
    // no loop script is registered under that name.
    std::shared_ptr<krw::Parser> LoopParser(const std::wstring& id) { return run.Parsers().GetParserByCustomId(id); }

    // Holds running numbers and not parser ids, so its size is the number of start lines seen
    // since the last clear.
    std::set<int32_t> startIds;
    // Is not set back when startIds is cleared; the numbers only have to differ from one another.
    int32_t starts = 0;
};

// The start line goes out at every active step until the parser exists (the first may wait
// for its script to be fetched); the script call starts one loop script and refuses the
// later lines, so the loop script runs once.
TEST_F(StateLoopTest, StartsItsLoopScriptOnceWithTheParentAsArgument)
{
    auto alice = Parent(L"alice");
    auto loop = Loop(alice);
    // The name comes first as the custom id, then the file, the bookmark joined from prefix and
    // state, and the name again as the argument that the bookmark receives as who.
    EXPECT_EQ(loop->BuildStartLine(), L"parallel_script alice loop.txt st_idle \"alice\"");
    Frame(20, kFixedStep);
    // After this one frame the line is waiting in the queue, which is why Frame is called directly
    // here before Steps begins to count.
    EXPECT_EQ(Queued(), (Texts{L"parallel_script alice loop.txt st_idle \"alice\""}));
    EXPECT_EQ(run.Parsers().GetTemporaries().front().source, L"obj: 'alice_loop'");
    // Ten frames are 200 ms, enough to pass the script's wait of 100 and record "idle again", but
    // far from the end of the next wait. The line "t_rec top" is not recorded, as the script
    // starts at the bookmark.
    Steps(10);
    ASSERT_NE(LoopParser(L"alice"), nullptr);
    EXPECT_GE(startIds.size(), 1u);
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec idle alice", L"t_rec idle again"}));
    EXPECT_EQ(ErrorLines(), 0u);
}

TEST_F(StateLoopTest, EachValueOfTheStartLineStaysOneToken)
{
    struct Case
    {
        std::wstring parent;
        std::wstring file;
        std::wstring prefix;
        std::wstring state;
        std::wstring line;
    };
    // Blanks, quotes and the bar that separates commands would split or end a token, so such
    // values are quoted and inner quotes escaped. Prefix and state are joined first: "st |" and
    // "a" give one token "st |a". An empty bookmark is written as two quotes, or the name after it
    // would move into its place.
    const Case cases[] = {
        {L"a b", L"loop.txt", L"st_", L"idle", L"parallel_script \"a b\" loop.txt st_idle \"a b\""},
        {L"say\"hi\"", L"loop.txt", L"st_", L"idle", L"parallel_script \"say\\\"hi\\\"\" loop.txt st_idle \"say\\\"hi\\\"\""},
        {L"x|y", L"my loop.txt", L"st |", L"a", L"parallel_script \"x|y\" \"my loop.txt\" \"st |a\" \"x|y\""},
        {L"c", L"loop.txt", L"", L"", L"parallel_script c loop.txt \"\" \"c\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        EXPECT_EQ(NStateLoop::Create(L"l", c.parent, c.file, c.prefix, c.state)->BuildStartLine(), c.line);
    }
}

TEST_F(StateLoopTest, AParentNameWithABlankIsTheCustomIdOfItsLoop)
{
    auto parent = Parent(L"a b");
    // The returned pointer can be dropped, since the parent's list of children keeps the loop
    // alive.
    Loop(parent);
    Steps(3);
    ASSERT_NE(LoopParser(L"a b"), nullptr);
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec idle a b"}));
}

TEST_F(StateLoopTest, APausedParentHoldsTheLoopScriptWhereItStopped)
{
    auto alice = Parent(L"alice");
    Loop(alice);
    // Three frames are 60 ms, so the script is stopped in the middle of its wait of 100, after its
    // first recorded line.
    Steps(3);
    const auto parser = LoopParser(L"alice");
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec idle alice"}));
    SetPlayState(*alice, krw::PlayState::paused);
    Steps(1);
    EXPECT_FALSE(parser->allow_parse.getCurVal());
    // 400 ms would be more than enough to finish the wait, so an unchanged record shows that the
    // script's wait is held too.
    Steps(20);
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec idle alice"}));
    SetPlayState(*alice, krw::PlayState::playing);
    Steps(10);
    EXPECT_TRUE(parser->allow_parse.getCurVal());
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec idle alice", L"t_rec idle again"}));
    EXPECT_GE(startIds.size(), 1u);
}

TEST_F(StateLoopTest, StateChanges)
{
    struct Case
    {
        const char* what;
        std::wstring state;
        bool paused;
        bool result;
        std::wstring stateAfter;
        Texts recordedAfter;
    };
    // The returned value and the stored state are separate. A missing bookmark returns false but
    // still leaves "nowhere" as the state, while a change refused for inactivity returns false and
    // keeps "idle".
    const Case cases[] = {
        {"the current state does nothing", L"idle", false, true, L"idle", {}},
        {"another state continues there", L"walk", false, true, L"walk", {L"t_rec walk alice"}},
        {"a quoted state", L"\"walk\"", false, true, L"walk", {L"t_rec walk alice"}},
        {"while inactive it is lost", L"walk", true, false, L"idle", {}},
        {"a missing bookmark keeps the script where it is", L"nowhere", false, false, L"nowhere", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto alice = Parent(L"alice");
        auto loop = Loop(alice);
        // Takes the script past "idle again" into its long wait, so whatever is recorded after the
        // clear below comes from the state change.
        Steps(10);
        const auto parser = LoopParser(L"alice");
        ASSERT_NE(parser, nullptr);
        const int32_t line = parser->readlineno;
        run.ClearRecorded();
        // No frame runs between the pause and SetState, so the refusal has to follow from the play
        // state at the moment of the call.
        if (c.paused)
            SetPlayState(*alice, krw::PlayState::paused);
        EXPECT_EQ(loop->SetState(c.state), c.result);
        EXPECT_EQ(loop->GetState().state, c.stateAfter);
        if (c.recordedAfter.empty())
        {
            // Compared before the next step, while the parser can only have been moved by SetState
            // itself.
            EXPECT_EQ(parser->readlineno, line);
        }
        Steps(3);
        EXPECT_EQ(run.Recorded(), c.recordedAfter);
        alice->Destroy();
        alice.reset();
        // The test's own pointer would keep the loop, and so its script, alive. Each case uses the
        // name alice again, and a parser left over would make the script call refuse the next
        // start line.
        loop.reset();
        Steps(2);
        EXPECT_EQ(LoopParser(L"alice"), nullptr);
    }
}

TEST_F(StateLoopTest, DestroyingTheParentEndsTheLoopScript)
{
    auto alice = Parent(L"alice");
    // A weak pointer, so that the test does not keep alive the object whose end it checks.
    std::weak_ptr<NStateLoop> loop = Loop(alice);
    Steps(3);
    // This pointer keeps the parser readable after the manager has dropped it.
    const auto parser = LoopParser(L"alice");
    ASSERT_NE(parser, nullptr);
    alice->Destroy();
    alice.reset();
    // The frame buries the dead parent and its loop goes with it, which marks the parser finished.
    // One more step takes the parser out of the manager.
    Steps(1);
    EXPECT_TRUE(loop.expired());
    EXPECT_EQ(parser->getParserState(), krw::ParserState::PARSE_SCRIPT_FIN);
    Steps(1);
    EXPECT_EQ(LoopParser(L"alice"), nullptr);
}

TEST_F(StateLoopTest, AStartThatCannotSucceedIsIssuedAgainAtEveryActiveStep)
{
    struct Case
    {
        const char* what;
        // The name the loop runs its script for.
        std::wstring parent;
        std::wstring file;
        std::wstring prefix;
    };
    const Case cases[] = {
        {"a missing loop script", L"alice", L"missing.txt", L"st_"},
        {"a missing bookmark", L"alice", L"loop.txt", L"none_"},
        // The object manager takes no name with a dot; a loop from a save may still name one.
        {"a parent name that reads as a file", L"al.ice", L"loop.txt", L"st_"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        startIds.clear();
        run.log.Clear();
        auto parent = Parent(L"alice");
        // The real parent is alice in each case; c.parent only sets the name the script runs for,
        // so "al.ice" can be tried without an object of that name.
        auto loop = Loop(parent, c.file, c.prefix, L"idle", c.parent);
        Steps(10);
        // Steps counts a line once it has run. The line issued in the last frame may still be
        // waiting, so ten frames guarantee nine.
        EXPECT_GE(startIds.size(), 9u) << "a start line at every step";
        EXPECT_EQ(LoopParser(c.parent), nullptr);
        EXPECT_EQ(Errors(L"NStateLoop"), 0u) << "the script call tells why; the loop has no error of its own";
        // Held, it issues nothing.
        SetPlayState(*parent, krw::PlayState::paused);
        // Lets the lines queued before the pause run out, so the count cleared next sees only what
        // a held loop would issue.
        Steps(2);
        startIds.clear();
        Steps(10);
        EXPECT_EQ(startIds.size(), 0u);
        parent->Destroy();
        Steps(1);
    }
}

TEST_F(StateLoopTest, TheFourStringsSurviveSaveAndLoadUnchanged)
{
    // Create strips the outer quotes and escapes of prefix and state but leaves parent name and
    // file path as given, so "\"st\"_" becomes "st"_ while "p" keeps its quotes.
    const auto loop = NStateLoop::Create(L"p_loop", L"\"p\"", L"\"my loop.txt\"", L"\"\\\"st\\\"_\"", L"\"idle\"");
    EXPECT_EQ(loop->GetState().loop_cmd_bookmark_prefix, L"\"st\"_");
    EXPECT_EQ(loop->GetState().state, L"idle");
    pugi::xml_document doc;
    pugi::xml_node obj = doc.append_child("obj");
    obj.append_attribute("name").set_value("p_loop");
    obj.append_attribute("nType").set_value(35);
    loop->SaveToData(obj);
    EXPECT_EQ(krwtest::XmlText(obj.child("properties")),
              "<properties parent_name=\"&quot;p&quot;\" loop_cmd_filepath=\"&quot;my loop.txt&quot;\" "
              "loop_cmd_bookmark_prefix=\"&quot;st&quot;_\" state=\"idle\"/>");
    const auto restored = NStateLoop::CreateFromData(obj);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetName(), L"p_loop");
    EXPECT_EQ(restored->GetState().parent_name, L"\"p\"");
    EXPECT_EQ(restored->GetState().loop_cmd_filepath, L"\"my loop.txt\"");
    // Loading must not unquote again: the quotes still in this value belong to the text.
    EXPECT_EQ(restored->GetState().loop_cmd_bookmark_prefix, L"\"st\"_");
    EXPECT_EQ(restored->GetState().state, L"idle");
    EXPECT_EQ(NStateLoop::CreateFromData(pugi::xml_node()), nullptr);
    EXPECT_EQ(Errors(L"FAILED CHECK: obj_node"), 1u);
    // An element with another name is refused even though its properties are intact.
    obj.set_name("object");
    EXPECT_EQ(NStateLoop::CreateFromData(obj), nullptr);
    EXPECT_EQ(Errors(L"FAILED CHECK: obj->InitFromData(obj_node) \n"), 1u);
    EXPECT_EQ(Errors(L"INFO:"), 0u) << "the loader's expressions alone";
}

TEST_F(StateLoopTest, ReleasedWhileTheParsersAreNotTheGamesItLeavesThemAlone)
{
    struct Case
    {
        const char* what;
        std::function<void(bool)> around;
    };
    const Case cases[] = {
        {"while the parser manager is re-created", [](bool on) { krw::CParserMgr::SetBeingRecreated(on); }},
        {"outside gameplay mode", [this](bool on) { run.coreVars->gameplaymode = !on; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto alice = Parent(L"alice");
        auto loop = Loop(alice);
        Steps(3);
        const auto parser = LoopParser(L"alice");
        ASSERT_NE(parser, nullptr);
        // The condition has to hold until the last pointer is gone, because the loop decides on
        // its release whether to end the parser.
        c.around(true);
        krwtest::Node(*alice).RemoveChildrenIf([](const std::shared_ptr<krw::NObj>&) { return true; });
        std::weak_ptr<NStateLoop> gone = loop;
        loop.reset();
        c.around(false);
        EXPECT_TRUE(gone.expired());
        EXPECT_NE(parser->getParserState(), krw::ParserState::PARSE_SCRIPT_FIN);
        // The loop left the parser running, so the test ends it here to free the name alice for
        // the next case.
        parser->setParserState(krw::ParserState::PARSE_SCRIPT_FIN);
        alice->Destroy();
        Steps(1);
    }
}

TEST_F(StateLoopTest, ReleasedAfterTheParserManagerWentItTouchesNothing)
{
    auto alice = Parent(L"alice");
    auto loop = Loop(alice);
    Steps(3);
    ASSERT_NE(LoopParser(L"alice"), nullptr);
    krwtest::Node(*alice).RemoveChildrenIf([](const std::shared_ptr<krw::NObj>&) { return true; });
    // The manager goes while the test still holds the loop, so the release below happens with no
    // manager to ask.
    krw::CParserMgr::DestroyInstance();
    std::weak_ptr<NStateLoop> gone = loop;
    loop.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(ErrorLines(), 0u);
}

} // namespace
