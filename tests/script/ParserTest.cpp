/*
 * Checks how a Parser is made, which lines and id it holds, how its state changes and what it
 * answers about its own progress. Content tests build parsers straight from text through Make,
 * while the file tests write scripts into a game folder and go through Parser::Create,
 * warp_to_script or reset_with_content. The state tests set readlineno, the stack index and the
 * parser state by hand, because the end-of-file, finished and waiting answers are worked out from
 * them. Log output is part of several checks, so a LogCapture has to exist before the call whose
 * lines it should hold.
 */
#include "script/Parser.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "script/ParserMgr.h"
#include "support/GameFolder.h"
#include "support/LogCapture.h"
#include "support/RecordingApp.h"
#include "support/ScopedCoreVars.h"

#include <fmt/xchar.h>
#include <gtest/gtest.h>

#include <filesystem>

using namespace krw;

namespace {

// Gives a parser over the text alone, without a script file or a started loader. The default text
// has two lines, enough for tests that look at state and not at content.
std::shared_ptr<Parser> Make(const std::wstring& text = L"a\nb", uint8_t scriptType = Parser::kScriptTypeOrdinary)
{
    return Parser::CreateWithContent(L"test", text, scriptType);
}

// ---- Creation and content --------------------------------------------------------------

TEST(ParserContentTest, TextSplitsAtLineFeedsOnly)
{
    // Only the line feed separates lines. A carriage return stays in the text, so "a\r\nb" gives
    // "a\r" and "b", and a byte order mark stays at the front of the first line. An empty text has
    // no lines at all, whereas a single line feed has one empty line.
    const struct
    {
        const wchar_t* text;
        std::vector<std::wstring> lines;
    } cases[] = {
        {L"", {}},
        {L"a b", {L"a b"}},
        {L"a\nb", {L"a", L"b"}},
        {L"a\n\nb", {L"a", L"", L"b"}},
        {L"a\r\nb", {L"a\r", L"b"}},
        // A final line feed ends the last line and starts none.
        {L"a\n", {L"a"}},
        {L"a\n\n", {L"a", L""}},
        {L"\n", {L""}},
        {L"\na", {L"", L"a"}},
        {L"\uFEFFa\rb", {L"\uFEFFa\rb"}},
    };
    for (const auto& c : cases)
    {
        const std::shared_ptr<Parser> parser = Make(c.text);
        EXPECT_EQ(parser->GetScriptLines(), c.lines) << NHelper::toUtf8(c.text);
        // The full text is kept as given beside the split lines, so the final line feed that adds
        // no line is still found here.
        EXPECT_EQ(parser->GetScriptText(), c.text);
    }
}

TEST(ParserContentTest, CustomIdIsAPathOnlyWithAFullStop)
{
    // A name without a full stop is kept as it is. With one, the part before the first space is
    // treated as a path: "Scripts\\a.txt lbl" gets a leading slash, lower case and forward
    // slashes, and the label follows unchanged after one space.
    const struct
    {
        const wchar_t* given;
        const wchar_t* customId;
    } cases[] = {
        {L"start", L"start"},
        // Normalised like every resource path (lower case, leading slash), so that a script
        // call compares equal whatever case it was written in.
        {L"Scripts/a.txt", L"/scripts/a.txt"},
        {L"Scripts\\a.txt lbl", L"/scripts/a.txt lbl"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parser::CreateWithContent(c.given, L"", 1)->GetCustomId(), c.customId) << NHelper::toUtf8(c.given);
}

TEST(ParserContentTest, MakeCustomIdJoinsPathBookmarkAndArguments)
{
    // The path is given in mixed case and comes out in lower case, so ids made here match those
    // CreateWithContent derives from a path. Empty parts add no space: without a bookmark the
    // first argument follows the path directly.
    const NFilepath path(L"/Scripts/a.txt");
    EXPECT_EQ(Parser::MakeCustomId(path, L"", {L"1", L"x"}), L"/scripts/a.txt 1 x");
    EXPECT_EQ(Parser::MakeCustomId(path, L"lbl", {L"1", L"x"}), L"/scripts/a.txt lbl 1 x");
    EXPECT_EQ(Parser::MakeCustomId(path, L"", {}), L"/scripts/a.txt");
}

TEST(ParserContentTest, NextLineTextIsTheLineAfterTheReadPosition)
{
    // readlineno counts the lines already read, so it is also the zero-based index of the next
    // one: 0 gives "one" and 1 gives "two". At 2, with both lines read, the answer is an empty
    // string and not an error.
    const std::shared_ptr<Parser> parser = Make(L"one\ntwo");
    EXPECT_EQ(parser->GetNextLineText(), L"one");
    parser->readlineno = 1;
    EXPECT_EQ(parser->GetNextLineText(), L"two");
    parser->readlineno = 2;
    EXPECT_EQ(parser->GetNextLineText(), L"");
}

// Puts a two-line script on disk and opens a loader session on that folder. The loader is built
// from game and declared after it, so it is destroyed first and the folder outlives it.
class ParserFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        game.Data("Scripts/a.txt", "one\ntwo\n");
        loader.emplace(game);
    }

    krwtest::GameFolder game;
    std::optional<krwtest::LoaderSession> loader;
};

TEST_F(ParserFileTest, CreateReadsTheScriptAndStartsPaused)
{
    // The capture sits outside the inner block on purpose. The parser is destroyed at the end of
    // that block, and the line it logs then must still be recorded for the checks below.
    krwtest::LogCapture log;
    {
        const NFilepath path = NFilepath::EvalKrwPath(L"Scripts/", L"a.txt");
        const std::shared_ptr<Parser> parser = Parser::Create(path.filepath_from_krw_top(), path, 1);
        ASSERT_TRUE(parser);
        EXPECT_EQ(parser->GetFilepath().filepath_from_krw_top(), L"/scripts/a.txt");
        EXPECT_EQ(parser->GetScriptLines(), (std::vector<std::wstring>{L"one", L"two"}));
        EXPECT_EQ(parser->getParserState(), ParserState::PARSE_FIN);
        EXPECT_EQ(parser->readlineno, 0);
        EXPECT_EQ(parser->unique_id, -1);
        // The three ids start at -1, which is no valid position on the stack, until something
        // places the parser there.
        EXPECT_EQ(parser->stack_index, -1);
        EXPECT_EQ(parser->source_script_id, -1);
        EXPECT_TRUE(parser->allow_parse.getCurVal());
        EXPECT_TRUE(parser->using_macros.getCurVal());
        EXPECT_FALSE(parser->auto_on_camera.getCurVal());
        EXPECT_FALSE(parser->parsing_scenario.getCurVal());
        // -2 is the resting value of this field; ResetForJump puts it back to the same number.
        EXPECT_EQ(parser->last_line_tried_blank_autowait.getCurVal(), -2);
        EXPECT_EQ(parser->_previous_command_result.getCurVal(), CMD_OK);
        EXPECT_FALSE(parser->continue_parsing_command_index);
        EXPECT_EQ(parser->ui_basic_res.getCurVal(), UIBasicRes{});
        EXPECT_TRUE(parser->created_at.empty()); // no game state yet
        EXPECT_FALSE(parser->isEOF());
    }
    const std::vector<std::wstring> texts = log.Texts();
    const std::wstring separator(38, L'-');
    // The log is searched for the message, and then its neighbours are compared: the line of 38
    // hyphens comes directly before the creation message and directly after the destruction
    // message. This pins the order of the lines and not just their presence.
    const auto created = std::find(texts.begin(), texts.end(), L"Parser created. filepath: /scripts/a.txt");
    ASSERT_NE(created, texts.end());
    EXPECT_EQ(*(created - 1), L"\n\n" + separator + L"\n");
    const auto destroyed =
        std::find(texts.begin(), texts.end(), L"Parser destroyed. filename: '/scripts/a.txt'. id: '/scripts/a.txt'");
    ASSERT_NE(destroyed, texts.end());
    // Guards the next line, which reads the entry after the destruction message and would run past
    // the end if that message were the last one.
    ASSERT_NE(destroyed + 1, texts.end());
    EXPECT_EQ(*(destroyed + 1), separator + L"\n\n");
}

// Create returns an empty pointer in these cases instead of a parser without lines. A file that
// exists but is empty gives the same message as one that is not there, so the log alone does not
// tell the two apart.
TEST_F(ParserFileTest, AMissingEscapingOrEmptyScriptGivesNoParser)
{
    game.Data("Scripts/empty.txt", "");
    const struct
    {
        const wchar_t* name;
        const wchar_t* why;
    } cases[] = {
        {L"none.txt", L" does not exist"},
        {L"../a.txt", L" does not exist"},
        {L"empty.txt", L" does not exist"},
    };
    for (const auto& c : cases)
    {
        krwtest::LogCapture log;
        const NFilepath path = NFilepath::EvalKrwPath(L"Scripts/", c.name);
        EXPECT_FALSE(Parser::Create(path.filepath_from_krw_top(), path, 1)) << NHelper::toUtf8(c.name);
        // The expected text stops after "Parser.cpp:", before the line number, so moving code
        // within that source file does not break the test.
        EXPECT_TRUE(log.Contains(L"script: " + path.filepath_from_krw_top() + c.why + L"\n(Kirrow/src/script/Parser.cpp:"))
            << NHelper::toUtf8(c.name);
    }
}

// A script file of 17 MB is read whole, by a new parser and by a jump to it: its size alone
// refuses nothing.
TEST_F(ParserFileTest, ALargeScriptFileIsReadWhole)
{
    // 17 << 20 is 17825792 characters, all on the second line. The short first line shows that
    // splitting still works ahead of such a long one.
    const size_t longLine = size_t{17} << 20;
    game.Data("Scripts/big.txt", "x\n" + std::string(longLine, 'y'));
    const std::vector<std::wstring> lines{L"x", std::wstring(longLine, L'y')};
    const NFilepath big = NFilepath::EvalKrwPath(L"Scripts/", L"big.txt");
    krwtest::LogCapture log;
    const std::shared_ptr<Parser> created = Parser::Create(L"big", big, 1);
    ASSERT_TRUE(created);
    // The vectors are compared inside EXPECT_TRUE because EXPECT_EQ would try to print both of
    // them on failure, with millions of characters each.
    EXPECT_TRUE(created->GetScriptLines() == lines);

    const NFilepath a = NFilepath::EvalKrwPath(L"Scripts/", L"a.txt");
    const std::shared_ptr<Parser> parser = Parser::Create(a.filepath_from_krw_top(), a, 1);
    ASSERT_TRUE(parser);
    // This parser already holds a.txt, so the jump has to replace the content through its own
    // reading path, separate from the one Create used above.
    EXPECT_TRUE(parser->warp_to_script(big, L""));
    EXPECT_EQ(parser->GetFilepath().filepath_from_krw_top(), L"/scripts/big.txt");
    EXPECT_TRUE(parser->GetScriptLines() == lines);
    EXPECT_EQ(log.Count(L"exceeds the bound"), 0u);
}

TEST_F(ParserFileTest, ResetWithContentRetargetsPathIdAndLines)
{
    const std::shared_ptr<Parser> parser = Parser::CreateWithContent(L"first", L"x", 1);
    // The id is changed first so that the later check can tell a reset that writes a new id from
    // one that leaves the old one standing.
    parser->SetCustomId(L"renamed");
    krwtest::LogCapture log;
    parser->reset_with_content(NFilepath(L"/scripts/b.txt"), L"p\nq");
    EXPECT_EQ(parser->GetFilepath().filepath_from_krw_top(), L"/scripts/b.txt");
    EXPECT_EQ(parser->GetCustomId(), L"/scripts/b.txt");
    EXPECT_EQ(parser->GetScriptLines(), (std::vector<std::wstring>{L"p", L"q"}));
    EXPECT_TRUE(log.Contains(L"[Parser::reset_with_content] filename: '/scripts/b.txt'"));
}

TEST(ParserResetTest, JumpResetsKeepOrClearTheScriptSettings)
{
    // Each setting below gets a value different from its initial one, otherwise a kept value and a
    // cleared one would look alike. using_macros starts true and is set to false, so it reads true
    // again only after a full reset; auto_on_camera is the reverse, hence the opposite
    // expectations.
    for (const bool full : {false, true})
    {
        const std::shared_ptr<Parser> parser = Make();
        Parser::Vars vars;
        vars.emplace(L"x", VNVar());
        parser->variables.setCurVal(vars);
        parser->using_macros.setCurVal(false);
        parser->auto_on_camera.setCurVal(true);
        parser->obj_create_origin.setCurVal({0.5f, 0.5f, 0.5f});
        UIBasicRes res;
        res.image_untouched = L"up.png";
        parser->ui_basic_res.setCurVal(res);
        parser->last_line_tried_blank_autowait.setCurVal(7);
        parser->continue_parsing_command_index = 2;

        EXPECT_TRUE(parser->ResetForJump(full));
        // The resume index and the blank-line marker belong to the place being left and not to the
        // script's settings, so both kinds of reset clear them.
        EXPECT_FALSE(parser->continue_parsing_command_index);
        EXPECT_EQ(parser->last_line_tried_blank_autowait.getCurVal(), -2);
        EXPECT_EQ(parser->variables.getCurVal().size(), full ? 0u : 1u) << full;
        EXPECT_EQ(parser->using_macros.getCurVal(), full) << full;
        EXPECT_EQ(parser->auto_on_camera.getCurVal(), !full) << full;
        EXPECT_EQ(parser->obj_create_origin.getCurVal().x, full ? 0.f : 0.5f) << full;
        EXPECT_EQ(parser->ui_basic_res.getCurVal().image_untouched, full ? L"" : L"up.png") << full;
    }
}

TEST(ParserResetTest, CreateOriginStartsAndResetsToTheEngineDefault)
{
    krwtest::ScopedCoreVars vars;
    // The default is set before Make and changed after it. Getting 0.5 back, and neither 0 nor the
    // 1, 2, 3 set by hand, shows that the parser took the default when it was built and resets to
    // that stored value.
    vars->originDefault = {0.5f, 0.5f, 0.5f};
    const std::shared_ptr<Parser> parser = Make();
    vars->originDefault = {0.f, 0.f, 0.f}; // the engine default changes after the parser is made
    parser->obj_create_origin.setCurVal({1.f, 2.f, 3.f});
    parser->ResetLineTrackedFlags();
    EXPECT_EQ(parser->obj_create_origin.getCurVal(), (CoreMath::Vector3<float>{0.5f, 0.5f, 0.5f}));
}

// ---- States ----------------------------------------------------------------------------

struct StateCase
{
    const char* name;
    uint8_t scriptType;
    int32_t stackIndex;
    ParserState from;
    ParserState to;
    bool accepted;
    ParserState after;
    const wchar_t* logged;
};

// GoogleTest finds this overload by argument lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const StateCase& c, std::ostream* out)
{
    *out << c.name;
}

class ParserStateTest : public testing::TestWithParam<StateCase>
{
protected:
    krwtest::ScopedCoreVars coreVars;
};

TEST_P(ParserStateTest, TransitionsFollowTheStateRules)
{
    const StateCase& c = GetParam();
    coreVars->runMode = 1;
    std::shared_ptr<Parser> parser = Make(L"a\nb", c.scriptType);
    // Set before any transition, because the rules depend on it: a parser at index 0 may not enter
    // PARSE_SCRIPT_FIN, while one at index 1 may.
    parser->stack_index = c.stackIndex;
    // A new parser is already in PARSE_FIN, so cases that begin there need no preparation. The
    // others reach their start through the public call, which means "from" must itself be
    // reachable from PARSE_FIN.
    if (c.from != ParserState::PARSE_FIN)
    {
        ASSERT_TRUE(parser->setParserState(c.from));
    }
    // Capturing starts only after the preparation, so whatever entering the start state logs
    // cannot upset the cases that expect silence.
    krwtest::LogCapture log;
    EXPECT_EQ(parser->setParserState(c.to), c.accepted);
    EXPECT_EQ(parser->getParserState(), c.after);
    if (c.logged)
    {
        EXPECT_TRUE(log.Contains(c.logged)) << NHelper::toUtf8(c.logged);
    }
    else
    {
        EXPECT_EQ(log.Lines().size(), 0u);
    }
}

// Two rules run through the table: a wait gives way to continue, pause or finish but never to the
// other wait or the yield tried here, and PARSE_SCRIPT_FIN refuses both states tried after it. The
// last argument turns the case name into part of the test name, so names must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Transitions, ParserStateTest,
    testing::Values(
        StateCase{"ContinueAfterText", 1, 0, ParserState::PARSE_FIN, ParserState::PARSE_CONT, true,
                  ParserState::PARSE_CONT, nullptr},
        StateCase{"ParallelScriptCannotPause", 2, 1, ParserState::PARSE_CONT, ParserState::PARSE_FIN, false,
                  ParserState::PARSE_CONT, L"cannot wait on non main stack script. parserIdx: 1\n(Kirrow/src/script/Parser.cpp:"},
        StateCase{"WaitDoesNotReplaceWait", 1, 1, ParserState::WAIT_TIME, ParserState::WAIT_BTNSEL, false,
                  ParserState::WAIT_TIME,
                  L"invalid operation. trying to set parser state: WAIT_BTNSEL from state: WAIT_TIME"},
        StateCase{"YieldDoesNotReplaceWait", 1, 1, ParserState::WAIT_TIME, ParserState::ENGINE_STATE_YIELD, false,
                  ParserState::WAIT_TIME,
                  L"invalid operation. trying to set parser state: ENGINE_STATE_YIELD from state: WAIT_TIME"},
        StateCase{"WaitEndsWithContinue", 1, 1, ParserState::WAIT_TIME, ParserState::PARSE_CONT, true,
                  ParserState::PARSE_CONT, nullptr},
        StateCase{"WaitEndsWithPause", 1, 1, ParserState::WAIT_TIME, ParserState::PARSE_FIN, true,
                  ParserState::PARSE_FIN, nullptr},
        StateCase{"WaitEndsWithFinish", 1, 1, ParserState::WAIT_TIME, ParserState::PARSE_SCRIPT_FIN, true,
                  ParserState::PARSE_SCRIPT_FIN, nullptr},
        StateCase{"WaitIsLogged", 1, 0, ParserState::PARSE_CONT, ParserState::WAIT_TEXTINPUT, true,
                  ParserState::WAIT_TEXTINPUT, L"setting parser idx: 0 to new state: WAIT_TEXTINPUT"},
        StateCase{"FinishedIsFinal", 1, 1, ParserState::PARSE_SCRIPT_FIN, ParserState::PARSE_CONT, false,
                  ParserState::PARSE_SCRIPT_FIN,
                  L"[Parser::setParserState] parser state currently: PARSE_SCRIPT_FIN. preventing state change"},
        StateCase{"FinishedRefusesAWait", 1, 1, ParserState::PARSE_SCRIPT_FIN, ParserState::WAIT_TIME, false,
                  ParserState::PARSE_SCRIPT_FIN,
                  L"[Parser::setParserState] parser state currently: PARSE_SCRIPT_FIN. preventing state change"},
        StateCase{"MainScriptCannotFinish", 1, 0, ParserState::PARSE_CONT, ParserState::PARSE_SCRIPT_FIN, false,
                  ParserState::PARSE_CONT, L"script_fin should not be used in script index 0."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParserStateNameTest, NamesAndInvalidValues)
{
    // The values have gaps: 7, 8 and 27 lie between named states and still yield a text with the
    // number in it, as do 30 and 255 beyond the last name listed. A new state placed in one of
    // these gaps needs its row changed here.
    const struct
    {
        int value;
        const wchar_t* name;
    } cases[] = {
        {0, L"FORBID_READ"},      {4, L"PARSE_FIN_MAYBE_INFINITE_LOOP"},
        {7, L"INVALID: 7"},       {8, L"INVALID: 8"},
        {26, L"WAIT_STATE_UPDATE"}, {27, L"INVALID: 27"},
        {28, L"PARALLEL_SCRIPT_YIELD"}, {29, L"ENGINE_STATE_YIELD"},
        {30, L"INVALID: 30"},     {255, L"INVALID: 255"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParserStateToString(static_cast<ParserState>(c.value)), c.name) << c.value;
}

TEST(ParserStateQueryTest, EndOfFileAndFinished)
{
    const std::shared_ptr<Parser> parser = Make(L"1\n2\n3\n4\n5");
    // With five lines, 5 means the last line has been read but the end not yet passed. End of file
    // is reached only at 6, one more than the number of lines.
    parser->readlineno = 5;
    EXPECT_FALSE(parser->isEOF());
    EXPECT_FALSE(parser->IsFinished());
    parser->readlineno = 6;
    EXPECT_TRUE(parser->isEOF());
    EXPECT_TRUE(parser->IsFinished());

    // PARSE_SCRIPT_FIN finishes a parser above the main one only.
    parser->readlineno = 1;
    // readlineno is back at 1, so from here a finished answer can come only from the state and the
    // stack index. Once the index returns to -1 the same state no longer counts.
    parser->stack_index = 1;
    ASSERT_TRUE(parser->setParserState(ParserState::PARSE_SCRIPT_FIN));
    EXPECT_TRUE(parser->IsFinished());
    parser->stack_index = -1;
    EXPECT_FALSE(parser->IsFinished());
}

TEST(ParserStateQueryTest, WaitingForScriptsTemporariesOrAWaitState)
{
    const std::shared_ptr<Parser> parser = Make();
    ASSERT_TRUE(parser->setParserState(ParserState::PARSE_CONT));
    EXPECT_FALSE(parser->IsWaiting());
    // The state stays PARSE_CONT during these steps. One id in either set is enough to make the
    // parser wait, and emptying the set ends it.
    parser->waiting_for_branch_script_ids.insert(3);
    EXPECT_TRUE(parser->IsWaiting());
    parser->waiting_for_branch_script_ids.clear();
    parser->waiting_for_temp_parse_ids.insert(0);
    EXPECT_TRUE(parser->IsWaiting());
    parser->waiting_for_temp_parse_ids.clear();

    ASSERT_TRUE(parser->setParserState(ParserState::WAIT_BTNSEL));
    krwtest::LogCapture log;
    EXPECT_TRUE(parser->IsWaiting());
    EXPECT_TRUE(log.Contains(L"parser wait event. _ParserState:WAIT_BTNSEL"));

    // The yields are not waits.
    ASSERT_TRUE(parser->setParserState(ParserState::PARSE_CONT));
    // The step through PARSE_CONT comes first because a parser in a wait state refuses a yield, as
    // the YieldDoesNotReplaceWait case shows for the engine yield.
    ASSERT_TRUE(parser->setParserState(ParserState::PARALLEL_SCRIPT_YIELD));
    EXPECT_FALSE(parser->IsWaiting());
}

// Sets up a running core with one game state in it. core is built from app, so app must stay
// declared before it.
class ScriptDelayTest : public testing::Test
{
protected:
    void SetUp() override { CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<VNState>()); }

    krwtest::RecordingApp app;
    krwtest::ScopedCore core{app};
};

TEST_F(ScriptDelayTest, ATimeWaitUnlessNegativeOrSkipping)
{
    // A delay of 0 still enters WAIT_TIME; only a negative delay or skip mode leaves the parser
    // running. A refused delay also leaves the total at 0, so 100 ms in skip mode records nothing.
    const struct
    {
        int32_t ms;
        TextReadMethod readMethod;
        bool waits;
    } cases[] = {
        {100, TextReadMethod::normal, true},
        {0, TextReadMethod::automatic, true},
        {-1, TextReadMethod::normal, false},
        {100, TextReadMethod::skip, false},
    };
    for (const auto& c : cases)
    {
        // The read mode lives in the system variables and not in the parser, so each case sets it
        // anew and none inherits the skip mode of another.
        CoreHelper::SysVars().sysTextReadMethod = c.readMethod;
        const std::shared_ptr<Parser> parser = Make();
        ASSERT_TRUE(parser->setParserState(ParserState::PARSE_CONT));
        parser->SetScriptDelay(c.ms);
        EXPECT_EQ(parser->getParserState(), c.waits ? ParserState::WAIT_TIME : ParserState::PARSE_CONT) << c.ms;
        EXPECT_EQ(parser->GetScriptDelayTotal(), c.waits ? c.ms : 0.0) << c.ms;
        EXPECT_EQ(parser->GetScriptDelayPassed(), 0.0);
    }
}

} // namespace
