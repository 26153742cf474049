// The parser stack: start-up, lookups, admission, the per-frame step and stack changes.

#include "script/ParserMgr.h"

#include "commands/Command.h"
#include "commands/ParseInfo.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "resources/LogMgr.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/TemporaryParseInfo.h"
#include "support/FailedCheckRecorder.h"
#include "support/GameFolder.h"
#include "support/LogCapture.h"
#include "support/RecordingApp.h"
#include "support/ScopedCoreVars.h"
#include "support/ScriptRunner.h"

#include <gtest/gtest.h>

#include <limits>

using namespace krw;

namespace {

// Turns literals into the vector type that Recorded() and ScreenSpaceNames() are compared with.
std::vector<std::wstring> Lines(std::initializer_list<const wchar_t*> lines) { return {lines.begin(), lines.end()}; }

// ---- Start-up --------------------------------------------------------------------------

class ParserMgrInitTest : public testing::Test
{
protected:
    // The parser manager is created last and left without a parser, so that each test makes the
    // call to Init itself and can look at the stack before and after it.
    void SetUp() override
    {
        game.Settings().Data("Scripts/main.txt", "first\nsecond\n");
        // The line being parsed is process-wide; a test run earlier may have left one.
        ParseHandler::SetCurParseLine(L"", L"");
        // The loader is optional so that it can be built here, after the script file has been
        // added to the game folder, and released at a chosen point in TearDown.
        loader.emplace(game);
        CoreMgr::CreateInstance(&app);
        CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<VNState>());
        CParserMgr::CreateInstance();
    }
    // Takes things down in the reverse order of SetUp: the parser manager goes while the core
    // manager and the loader still exist.
    void TearDown() override
    {
        CParserMgr::DestroyInstance();
        CoreMgr::DestroyInstance();
        loader.reset();
    }

    CParserMgr& Parsers() { return CParserMgr::GetInstance(); }

    // Declared first, so it is destroyed last, after the game folder, the loader and the app.
    krwtest::ScopedCoreVars coreVars;
    krwtest::GameFolder game;
    std::optional<krwtest::LoaderSession> loader;
    krwtest::RecordingApp app;
};

// Init gives the main parser id 0 at index 0 and writes that id into the first screen space entry.
// Top-most and base lookups then agree on the main parser, since nothing else is on the stack.
TEST_F(ParserMgrInitTest, InitStartsTheMainParserAndTiesTheMainScreenSpaceToIt)
{
    ASSERT_TRUE(Parsers().Init(CoreHelper::SysVars(), L"main.txt"));
    ASSERT_EQ(Parsers().GetParserCount(), 1u);
    const std::shared_ptr<Parser> main = Parsers().MainParser();
    ASSERT_TRUE(main);
    EXPECT_EQ(main->unique_id, 0);
    EXPECT_EQ(main->stack_index, 0);
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_FIN); // the caller starts it
    EXPECT_EQ(main->GetCustomId(), L"/scripts/main.txt");
    EXPECT_TRUE(main->created_at.empty());
    EXPECT_EQ(Parsers().GetNextParserUniqueId(), 1);
    EXPECT_EQ(Parsers().TopMostParser(), main);
    EXPECT_EQ(Parsers().BaseParser(), main);
    EXPECT_EQ(CoreHelper::SysVars().screenSpaceStack.getCurVal().front().source_parser_unique_id, 0);

    krwtest::FailedCheckRecorder checks;
    // A second Init is refused by a failed check on the empty stack. It returns false and leaves
    // the first parser where it was.
    EXPECT_FALSE(Parsers().Init(CoreHelper::SysVars(), L"main.txt"));
    ASSERT_EQ(checks.Texts().size(), 1u);
    EXPECT_NE(checks.Texts()[0].find(L"_parserDeque.empty()"), std::wstring::npos);
    EXPECT_EQ(Parsers().GetParserCount(), 1u);
}

// Both names fail the same way: false, a logged error and no parser. Nothing half-built stays on
// the stack, so the second pass of the loop starts from the same state as the first.
TEST_F(ParserMgrInitTest, AMissingOrEscapingInitialScriptLeavesTheStackEmpty)
{
    for (const wchar_t* name : {L"none.txt", L"../x.txt"})
    {
        krwtest::LogCapture log;
        EXPECT_FALSE(Parsers().Init(CoreHelper::SysVars(), name));
        EXPECT_EQ(Parsers().GetParserCount(), 0u);
        EXPECT_TRUE(log.Contains(L"main parser could not be created. filepath: '")) << NHelper::toUtf8(name);
        EXPECT_TRUE(log.Contains(L"'\n(Kirrow/src/script/ParserMgr.cpp:")) << NHelper::toUtf8(name);
    }
    // With no parser the lookups are failed checks that answer none.
    krwtest::FailedCheckRecorder checks;
    // Each of the five lookups adds one failed check, so the step below must be the sixth, at
    // index 5.
    EXPECT_FALSE(Parsers().MainParser());
    EXPECT_FALSE(Parsers().TopMostParser());
    EXPECT_FALSE(Parsers().CurParser());
    EXPECT_FALSE(Parsers().BaseParser());
    EXPECT_FALSE(Parsers().TopMostParserForRead());
    EXPECT_EQ(checks.Texts().size(), 5u);
    // A step on an empty stack stops at its own check instead of reaching for a parser.
    Parsers().Continue(16.0);
    ASSERT_EQ(checks.Texts().size(), 6u);
    EXPECT_NE(checks.Texts()[5].find(L"!_parserDeque.empty()"), std::wstring::npos);
}

// The same two boxes are shown before and after Init. Without a parser on the stack they carry no
// dump; once the main parser is there, the dump is appended to both kinds.
TEST_F(ParserMgrInitTest, TheStackDumpEndsTheErrorPopUpsAndTheFatalBox)
{
    CLogMgr logMgr; // not opened: boxes only
    logMgr.LogFailedCheck(L"FAILED CHECK: before\n");
    logMgr.ShowErrorPopup(L"an error\n");
    ASSERT_TRUE(Parsers().Init(CoreHelper::SysVars(), L"main.txt"));
    logMgr.LogFailedCheck(L"FAILED CHECK: after\n");
    logMgr.ShowErrorPopup(L"another error\n");

    // The current line is empty because SetUp cleared it and nothing has been read since. A source
    // id of -1 means that no other script called this one.
    const std::string dump = "[Stack]\ncur parse line: \nscript index: 0\n\n"
                             "Script 0: /scripts/main.txt (id: 0, source id: -1) line: 0\ncmd: \nstart: \n\n";
    EXPECT_EQ(NHelper::toUtf8(Parsers().GetStackDump()), dump);
    const std::vector<std::string> fatal = app.FatalBoxes();
    ASSERT_EQ(fatal.size(), 2u);
    EXPECT_EQ(fatal[0], "FAILED CHECK: before\n");
    EXPECT_EQ(fatal[1], "FAILED CHECK: after\n\n" + dump);
    const std::vector<std::string> errors = app.ErrorBoxes();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].find("[Stack]"), std::string::npos);
    // Searching backwards from position 0 can match only at the start, so this asserts a prefix:
    // message, dump, then the support text.
    EXPECT_EQ(errors[1].rfind("another error\n" + dump + "Support: ", 0), 0u) << errors[1];
}

// ---- The stack in the runner -----------------------------------------------------------

class ParserStackTest : public testing::Test
{
protected:
    // Each t_rec line is recorded when it runs, so Recorded() shows which scripts read and in what
    // order. The two names beginning with men serve the prefix test, where one matches the pattern
    // and the other is too short.
    void SetUp() override
    {
        run.Script("main.txt", "t_rec m1\nt_rec m2")
            .Script("b.txt", "t_rec b1\nt_rec b2")
            .Script("c.txt", "t_rec c1\nt_rec c2")
            .Script("d.txt", "t_rec d1")
            .Script("e.txt", "t_rec e1")
            .Script("menu_main.txt", "t_rec menu")
            .Script("men.txt", "t_rec men");
        ASSERT_TRUE(run.Start());
    }

    // A parser on Scripts/<name> pushed on the stack, reading from the next step.
    std::shared_ptr<Parser> Push(const std::wstring& name, uint8_t type = Parser::kScriptTypeOrdinary)
    {
        // The custom id is the path seen from the top of the game folder, so b.txt is known as
        // /scripts/b.txt. Tests look scripts up by that form.
        const NFilepath path = NFilepath::EvalKrwPath(L"Scripts/", name);
        std::shared_ptr<Parser> parser = Parser::Create(path.filepath_from_krw_top(), path, type);
        // The stack may refuse the parser because its id is already running, its path is prevented
        // or the ids have run out. The caller then gets a null pointer, which is why most tests
        // assert the result.
        if (!parser || !run.Parsers().PushParser(parser))
            return nullptr;
        // Set only once the stack has accepted the parser, so a refused one is never started.
        parser->setParserState(ParserState::PARSE_CONT);
        return parser;
    }

    void StartScreenSpace(const std::wstring& name, int32_t sourceId)
    {
        // The new entry goes on top of the list, and the base parser is derived from the list. The
        // index therefore has to be updated after the push, or it would still point at the parser
        // of the previous screen space.
        run.Sys().screenSpaceStack.pushCurVal().push_back({name, sourceId, true, L""});
        run.Parsers().UpdateBaseParserIndex();
    }

    std::vector<std::wstring> ScreenSpaceNames()
    {
        // Names come from the bottom up, with the main screen space first.
        std::vector<std::wstring> names;
        for (const SysVars::ScreenSpaceInfo& entry : run.Sys().screenSpaceStack.getCurVal())
            names.push_back(entry.name);
        return names;
    }

    CParserMgr& Parsers() { return run.Parsers(); }

    // "t_rec temp" queued as a temporary line of the parser sourceId under the unique id,
    // not started; the caller sets what it holds up.
    TemporaryParseInfo& QueueTemporary(int32_t sourceId, int32_t uniqueId)
    {
        // Source id and unique id are set by hand, so a test can tie the line to a parser and name
        // it in that parser's waiting set. The returned reference is to the queued line itself,
        // not a copy.
        TemporaryParseInfo line(ParseHandler::ParseInfo(L"t_rec temp", 1));
        line.source_parser_unique_id = sourceId;
        line.unique_id = uniqueId;
        line.continue_parsing_command_index = 0;
        return Parsers().GetTemporaries().emplace_back(std::move(line));
    }

    krwtest::ScriptRunner run;
};

// The plain lookups answer none for an unknown key, while the OrBase and OrCur forms fall back to
// a parser. Custom ids are compared with case, so B.txt does not find b.txt.
TEST_F(ParserStackTest, LookupsByIdIndexAndCustomId)
{
    const std::shared_ptr<Parser> b = Push(L"b.txt");
    ASSERT_TRUE(b);
    run.Tick();
    EXPECT_EQ(Parsers().GetParserByUniqueId(1), b);
    EXPECT_EQ(Parsers().GetParserByCustomId(L"/scripts/b.txt"), b);
    EXPECT_FALSE(Parsers().GetParserByCustomId(L"/scripts/B.txt"));
    EXPECT_EQ(Parsers().GetParserAtIndex_Optional(1), b);
    EXPECT_FALSE(Parsers().GetParserAtIndex_Optional(2));
    EXPECT_FALSE(Parsers().GetParserAtIndex_Optional(-1));
    EXPECT_EQ(Parsers().GetParserByUniqueIdOrBase(9), run.Main());
    EXPECT_EQ(Parsers().GetParserByUniqueIdOrCur(9), b); // between frames the top is current

    // Never for -1, even when a parser on the stack has no id.
    b->unique_id = -1;
    EXPECT_FALSE(Parsers().GetParserByUniqueId(-1));
}

// The comparison is on the whole call text, not on the file. With a label added the id differs, so
// the same file may run a second time beside the first.
TEST_F(ParserStackTest, AdmissionRefusesARunningCallUntilItIsRemoved)
{
    const std::shared_ptr<Parser> b = Push(L"b.txt");
    ASSERT_TRUE(b);
    EXPECT_FALSE(Parsers().CanLoadScript(L"/scripts/b.txt"));
    EXPECT_TRUE(run.log.Contains(L"script id: '/scripts/b.txt' already exists + running. prevent load"));
    EXPECT_FALSE(Push(L"b.txt"));
    EXPECT_TRUE(Parsers().CanLoadScript(L"/scripts/b.txt lbl")); // another call of the same file

    ASSERT_TRUE(b->setParserState(ParserState::PARSE_SCRIPT_FIN));
    // Setting the finished state takes nothing off the stack by itself. The step removes the
    // parser, and its id is free again.
    run.Tick();
    EXPECT_EQ(Parsers().GetParserCount(), 1u);
    EXPECT_TRUE(Parsers().CanLoadScript(L"/scripts/b.txt"));
}

// Case and the leading slash are ignored on both sides, so the pattern Scripts/menu covers
// /scripts/menu_main.txt. It does not cover /scripts/men.txt, which ends its match one letter
// short.
TEST_F(ParserStackTest, PreventedPrefixesCompareNormalisedPaths)
{
    run.Sys().scripts_to_prevent_load.pushCurVal().insert(L"Scripts/menu");
    const struct
    {
        const wchar_t* id;
        bool allowed;
    } cases[] = {
        {L"/scripts/menu_main.txt", false},
        {L"Scripts/Menu_main.txt", false},
        {L"/scripts/men.txt", true},
        {L"/scripts/b.txt", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parsers().CanLoadScript(c.id), c.allowed) << NHelper::toUtf8(c.id);
    // The log quotes the id and the pattern as they were given, not in their normalised form.
    EXPECT_TRUE(run.log.Contains(L"script path: '/scripts/menu_main.txt' prevented by pattern: 'Scripts/menu'"));
    // A push obeys the same prefix list as the question CanLoadScript answers.
    EXPECT_FALSE(Push(L"menu_main.txt"));
    EXPECT_TRUE(Push(L"men.txt"));
}

// Two indexes are in play: the current parser, which stays set between steps, and the parser whose
// turn is running, which is empty outside a turn.
TEST_F(ParserStackTest, IndexSettersAreForTurnsAndTheStack)
{
    ASSERT_TRUE(Push(L"b.txt"));
    run.Tick(); // leaves the top current, no turn running
    krwtest::FailedCheckRecorder checks;
    // Needs a running turn. Without one it fails its check and moves neither index.
    Parsers().SetParserIndex(0);
    EXPECT_EQ(Parsers().GetCurParserIndex(), 1);
    EXPECT_FALSE(Parsers().GetCurParsingParserIndex());
    // With two parsers the valid indexes are 0 and 1, so both 2 and -1 are refused and the current
    // index stays at 1.
    Parsers().SetCurParserIndex(2);
    Parsers().SetCurParserIndex(-1);
    EXPECT_EQ(Parsers().GetCurParserIndex(), 1);
    ASSERT_EQ(checks.Texts().size(), 3u);
    EXPECT_NE(checks.Texts()[0].find(L"_cur_parsing_parser_index"), std::wstring::npos);
    EXPECT_NE(checks.Texts()[1].find(L"_parserDeque.size() > idx"), std::wstring::npos);

    // During a turn (as a script command sees it) both move.
    Parsers().TopMostParserForRead();
    // The read lookup above has set the running turn, so this call, refused earlier, now succeeds.
    Parsers().SetParserIndex(0);
    EXPECT_EQ(Parsers().GetCurParserIndex(), 0);
    EXPECT_EQ(Parsers().GetCurParsingParserIndex(), 0);
}

// The search goes down from the top past any number of parallel scripts to the first ordinary one:
// past two of them to the main parser, then past E to B.
TEST_F(ParserStackTest, TopMostParserSkipsParallelScripts)
{
    krwtest::FailedCheckRecorder checks;
    ASSERT_TRUE(Push(L"c.txt", Parser::kScriptTypeParallel));
    ASSERT_TRUE(Push(L"d.txt", Parser::kScriptTypeParallel));
    EXPECT_EQ(Parsers().TopMostParser(), run.Main());
    const std::shared_ptr<Parser> b = Push(L"b.txt");
    ASSERT_TRUE(Push(L"e.txt", Parser::kScriptTypeParallel));
    EXPECT_EQ(Parsers().TopMostParser(), b);
    EXPECT_TRUE(checks.Texts().empty());
}

TEST_F(ParserStackTest, TheStackDumpListsTheTopFirst)
{
    run.Main()->reset_with_content(NFilepath(L"/scripts/main.txt"), L"t_call b.txt\nt_rec after");
    run.Tick();
    ASSERT_EQ(Parsers().GetParserCount(), 2u);
    const std::wstring expected = L"[Stack]\n"
                                  L"cur parse line: t_call b.txt\nscript index: 1\n\n"
                                  L"Script 1: /scripts/b.txt (id: 1, source id: 0) line: 0\ncmd: \nstart: /scripts/b.txt\n\n"
                                  L"Script 0: /scripts/main.txt (id: 0, source id: -1) line: 1\ncmd: t_call b.txt\nstart: \n\n";
    EXPECT_EQ(Parsers().GetStackDump(), expected);
}

// The cmd entry names the held line, t_result 18, while the line number stays 1 because only t_rec
// a has been finished.
TEST_F(ParserStackTest, TheStackDumpShowsTheReadPositionWhileALineIsHeld)
{
    // The second line asks to run again: it is held, and the read position stays on the
    // line before it.
    run.Main()->reset_with_content(NFilepath(L"/scripts/main.txt"), L"t_rec a\nt_result 18\nt_rec b");
    run.Tick();
    ASSERT_TRUE(run.Main()->continue_parsing_command_index);
    ASSERT_EQ(run.Main()->readlineno, 1);
    const std::wstring dump = Parsers().GetStackDump();
    EXPECT_NE(dump.find(L"Script 0: /scripts/main.txt (id: 0, source id: -1) line: 1\ncmd: t_result 18\n"),
              std::wstring::npos)
        << NHelper::toUtf8(dump);
}

// The segment in work is quoted whole; the line each script is on by its first 1,024
// characters (each error of a line's segments shows the dump again).
TEST_F(ParserStackTest, TheStackDumpQuotesTheSegmentWholeAndEachScriptsLineClipped)
{
    // The dump has to be taken while the segment is being worked on, so a command made for this
    // test takes it from inside the step. The command writes to this local by reference and must
    // not run after the test has ended.
    std::wstring dump;
    createCommand(
        L"t_dump",
        [&dump](const ParseInfo&) {
            dump = CParserMgr::GetInstance().GetStackDump();
            return CMD_OK;
        },
        {}, -1, -1, 0);
    // At 5,007 characters the segment is longer than the clip of 1,024, so finding it whole shows
    // that the clip does not apply to it.
    const std::wstring segment = L"t_dump " + std::wstring(5000, L'y');
    const std::wstring line = segment + L" | t_rec " + std::wstring(100000, L'x');
    run.Main()->reset_with_content(NFilepath(L"/scripts/main.txt"), line + L"\nt_rec after");
    run.Tick();
    ASSERT_FALSE(dump.empty());
    EXPECT_NE(dump.find(L"cur parse line: " + segment + L"\nscript index: "), std::wstring::npos)
        << NHelper::toUtf8(dump.substr(0, 300));
    // The line has 5,007 + 9 + 100,000 = 105,016 characters, so the clipped quote reports 103,992
    // more.
    EXPECT_NE(dump.find(L"\ncmd: " + line.substr(0, 1024) + L"... (" + std::to_wstring(line.size() - 1024) +
                        L" more characters)\nstart: "),
              std::wstring::npos)
        << NHelper::toUtf8(dump.substr(0, 300));
    // The whole segment and one clipped line come to 6,031 characters, which leaves room for the
    // fixed text. Another long quote would go over the limit.
    EXPECT_LT(dump.size(), 8000u);
}

// Three steps follow one call from start to end: the caller starts to wait, the called script
// reads, and the finished script leaves before the turns so that its caller loses no step.
TEST_F(ParserStackTest, AFinishedCallIsRemovedBeforeTheTurnsAndItsCallerReadsOn)
{
    run.Main()->reset_with_content(NFilepath(L"/scripts/main.txt"), L"t_call b.txt\nt_rec m-after");
    run.Tick();
    const std::shared_ptr<Parser> main = run.Main();
    const std::shared_ptr<Parser> b = Parsers().GetParserAtIndex(1);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->source_script_id, 0);
    // The caller waits by the called script's unique id, not by its index, so renumbering the
    // stack does not disturb the wait.
    EXPECT_EQ(main->waiting_for_branch_script_ids, Parser::IdSet{1});
    EXPECT_EQ(main->readlineno, 1);

    run.Tick(); // B reads to its end; M still waits
    EXPECT_EQ(run.Recorded(), Lines({L"t_rec b1", L"t_rec b2"}));
    EXPECT_TRUE(b->IsFinished());

    run.Tick(); // B leaves first, M reads in the same step
    EXPECT_EQ(Parsers().GetParserCount(), 1u);
    // The test still owns B through its pointer; an index of -1 marks it as off the stack.
    EXPECT_EQ(b->stack_index, -1);
    EXPECT_TRUE(main->waiting_for_branch_script_ids.empty());
    EXPECT_EQ(run.Recorded(), Lines({L"t_rec b1", L"t_rec b2", L"t_rec m-after"}));
}

// Both passes run on the same stack, so each must end with the main parser alone and the next id
// back at 1.
TEST_F(ParserStackTest, RemovalRenumbersAndTheNextIdFollowsTheHighestLiveOne)
{
    // M (0), B (1), parallel C (2) with C current; then either B or C ends first.
    for (const bool bEndsFirst : {true, false})
    {
        SCOPED_TRACE(bEndsFirst ? "B ends first" : "C ends first");
        const std::shared_ptr<Parser> b = Push(L"b.txt");
        const std::shared_ptr<Parser> c = Push(L"c.txt", Parser::kScriptTypeParallel);
        ASSERT_TRUE(b && c);
        EXPECT_EQ(b->unique_id, 1);
        EXPECT_EQ(c->unique_id, 2);
        // Makes C current, so that the removals below have to correct the current index as well as
        // the stack positions.
        Parsers().SetCurParserIndex(2);

        const std::shared_ptr<Parser> ending = bEndsFirst ? b : c;
        const std::shared_ptr<Parser> staying = bEndsFirst ? c : b;
        ASSERT_TRUE(ending->setParserState(ParserState::PARSE_SCRIPT_FIN));
        Parsers().RemoveFinishedParsers();
        EXPECT_EQ(Parsers().GetParserCount(), 2u);
        EXPECT_EQ(staying->stack_index, 1);
        // When B goes, C slides from index 2 to 1 and the current index follows it. When C itself
        // goes, the current index falls back to 0, the main parser, although B is still at 1.
        EXPECT_EQ(Parsers().GetCurParserIndex(), bEndsFirst ? 1 : 0); // C stays current
        // No step runs here, so the count is renewed by hand. With C alive the highest id is 2 and
        // the next is 3; with only B left it is 1 and the next is 2.
        Parsers().UpdateNextUniqueIds();

        // The highest live id + 1: C's id comes again once C has gone.
        const std::shared_ptr<Parser> next = Push(L"d.txt");
        ASSERT_TRUE(next);
        EXPECT_EQ(next->unique_id, bEndsFirst ? 3 : 2);

        // Once only the main parser is left, the next id is 1.
        ASSERT_TRUE(staying->setParserState(ParserState::PARSE_SCRIPT_FIN));
        ASSERT_TRUE(next->setParserState(ParserState::PARSE_SCRIPT_FIN));
        Parsers().RemoveFinishedParsers();
        ASSERT_EQ(Parsers().GetParserCount(), 1u);
        // The removal itself sets the count back when only the main parser remains; no step is
        // needed for it.
        EXPECT_EQ(Parsers().GetNextParserUniqueId(), 1);
        run.Tick();
        const std::shared_ptr<Parser> after = Push(L"e.txt");
        ASSERT_TRUE(after);
        EXPECT_EQ(after->unique_id, 1);
        ASSERT_TRUE(after->setParserState(ParserState::PARSE_SCRIPT_FIN));
        run.Tick();
    }
}

// A parser that already has an id when pushed, like one restored from a save, keeps it. The next
// id is then counted from the highest one on the stack, here 7 + 1, and not from the number of
// parsers.
TEST_F(ParserStackTest, APushedIdIsKeptAndTheNextStepCountsAboveIt)
{
    const NFilepath path(L"/scripts/b.txt");
    std::shared_ptr<Parser> loaded = Parser::Create(path.filepath_from_krw_top(), path, 1);
    loaded->unique_id = 7;
    ASSERT_TRUE(Parsers().PushParser(loaded));
    EXPECT_EQ(loaded->unique_id, 7);
    run.Tick();
    EXPECT_EQ(Parsers().GetNextParserUniqueId(), 8);
    EXPECT_EQ(Push(L"c.txt")->unique_id, 8);
}

// A null parser is logged and refused. The loop then covers both ends of the limit: an id whose
// successor is the maximum, and the maximum itself, which has no successor in 32 bits.
TEST_F(ParserStackTest, PushRefusalsAndTheLastId)
{
    EXPECT_FALSE(Parsers().PushParser(nullptr));
    EXPECT_TRUE(run.log.Contains(L"attempting to push null parser"));

    // The last id a parser receives is 2147483646; a saved id of 2147483647 keeps the count
    // there rather than overflowing to a negative id, and the push refuses it.
    for (const int32_t savedId : {std::numeric_limits<int32_t>::max() - 1, std::numeric_limits<int32_t>::max()})
    {
        SCOPED_TRACE(savedId);
        run.log.Clear();
        // The pop that ended the previous pass leaves the count at the maximum. Counting again
        // with only the main parser on the stack brings it down, so that the push below can be
        // accepted.
        Parsers().UpdateNextUniqueIds();
        const NFilepath path(L"/scripts/b.txt");
        std::shared_ptr<Parser> last = Parser::Create(path.filepath_from_krw_top(), path, 1);
        last->unique_id = savedId;
        ASSERT_TRUE(Parsers().PushParser(last));
        Parsers().UpdateNextUniqueIds();
        EXPECT_EQ(Parsers().GetNextParserUniqueId(), std::numeric_limits<int32_t>::max());
        EXPECT_FALSE(Push(L"c.txt"));
        EXPECT_TRUE(run.log.Contains(L"we have reached the maximum possible parsers."));
        // The main parser and the one with the saved id; the refused push added nothing.
        EXPECT_EQ(Parsers().GetParserCount(), 2u);
        ASSERT_TRUE(Parsers().PopParser());
    }
}

// The floor names a parser by unique id, and parsers lower in the stack get no turn while it is
// set. When that parser is removed the floor returns to -1, so no script has to lift it.
TEST_F(ParserStackTest, APauseFloorHoldsTheParsersBelowUntilItsParserLeaves)
{
    const std::shared_ptr<Parser> b = Push(L"b.txt");
    ASSERT_TRUE(b);
    run.Sys().prevent_scripts_under_unique_id.setCurVal(b->unique_id);
    run.Tick();
    EXPECT_EQ(run.Recorded(), Lines({L"t_rec b1", L"t_rec b2"}));
    EXPECT_EQ(run.Main()->readlineno, 0);

    run.Tick(); // B leaves: the floor is gone and M reads in the same step
    EXPECT_EQ(run.Sys().prevent_scripts_under_unique_id.getCurVal(), -1);
    EXPECT_EQ(run.Recorded(), Lines({L"t_rec b1", L"t_rec b2", L"t_rec m1", L"t_rec m2"}));
}

// The floor sits at the top of three, so both B and the main parser are held, not just the one
// directly below.
TEST_F(ParserStackTest, TheFloorParserAndThoseAboveItRead)
{
    const std::shared_ptr<Parser> b = Push(L"b.txt");
    const std::shared_ptr<Parser> c = Push(L"c.txt");
    ASSERT_TRUE(b && c);
    run.Sys().prevent_scripts_under_unique_id.setCurVal(c->unique_id);
    run.Tick();
    EXPECT_EQ(run.Recorded(), Lines({L"t_rec c1", L"t_rec c2"}));
    EXPECT_EQ(b->readlineno, 0);
}

// While the suspend count is above 0 no parser reads. The count drops when the finished line is
// dropped, which happens at the start of the following step.
TEST_F(ParserStackTest, SuspendedParsersLetOnlySuspendingTemporariesRun)
{
    QueueTemporary(0, 0).suspend_parsers_until_started = true;
    // Set by hand to match the one suspending line queued above, because the helper adds to the
    // queue without touching the count.
    Parsers().SetSuspendParsersForTemporaries(1);
    ASSERT_TRUE(Push(L"b.txt"));
    // Moved off the top on purpose: the step has to make the top parser current again even though
    // no parser took a turn.
    Parsers().SetCurParserIndex(0);

    run.Tick();
    EXPECT_EQ(run.Recorded(), Lines({L"t_rec temp"}));
    EXPECT_EQ(Parsers().GetCurParserIndex(), 1);
    EXPECT_TRUE(Parsers().HasParseInfoTemporary(0)); // finished, dropped at the next step

    run.Tick();
    EXPECT_FALSE(Parsers().HasParseInfoTemporary(0));
    EXPECT_EQ(Parsers().GetSuspendParsersForTemporaries(), 0);
    // With the suspension over, both scripts read in this one step, the lower parser before the
    // one above it.
    EXPECT_EQ(run.Recorded(), Lines({L"t_rec temp", L"t_rec m1", L"t_rec m2", L"t_rec b1", L"t_rec b2"}));
}

TEST_F(ParserStackTest, AQueuedBlockingLineHoldsItsParserUntilDropped)
{
    QueueTemporary(0, 4).block_source_parser_until_finished = true;
    // The wait is tied to the line by its id, so this must be the same 4 that was given to the
    // queued line.
    run.Main()->waiting_for_temp_parse_ids.insert(4);

    run.Tick(); // the parsers first (M waits), then the line
    EXPECT_EQ(run.Recorded(), Lines({L"t_rec temp"}));
    run.Tick(); // dropped first: M reads in the same step
    EXPECT_TRUE(run.Main()->waiting_for_temp_parse_ids.empty());
    EXPECT_EQ(run.Recorded(), Lines({L"t_rec temp", L"t_rec m1", L"t_rec m2"}));
    // None is queued any more: the next temporary id is 0 again.
    EXPECT_EQ(Parsers().GetNextTemporaryUniqueId(), 0);
}

// Three cases in turn: the base of the current screen space is refused with a log line, an
// ordinary parser above it is popped, and the main parser alone is refused by a failed check.
TEST_F(ParserStackTest, ABaseParserCannotBePopped)
{
    const std::shared_ptr<Parser> b = Push(L"b.txt");
    ASSERT_TRUE(b);
    StartScreenSpace(L"menu", b->unique_id);
    EXPECT_FALSE(Parsers().PopParser());
    EXPECT_TRUE(run.log.Contains(
        L"attempting to pop parser that is the base of the current screenspace: 'menu'. likely FATAL ERROR\n(Kirrow/src/script/ParserMgr.cpp:"));
    EXPECT_EQ(Parsers().GetParserCount(), 2u);

    const std::shared_ptr<Parser> c = Push(L"c.txt");
    // Links caller and called script in both directions, as a real call would, so that the pop has
    // a wait to clear.
    c->source_script_id = b->unique_id;
    b->waiting_for_branch_script_ids.insert(c->unique_id);
    EXPECT_TRUE(Parsers().PopParser());
    EXPECT_TRUE(b->waiting_for_branch_script_ids.empty());
    EXPECT_EQ(c->stack_index, -1);

    krwtest::FailedCheckRecorder checks;
    Parsers().SetCurParserToTop();
    ASSERT_TRUE(b->setParserState(ParserState::PARSE_SCRIPT_FIN));
    // With the menu entry gone, B is no longer the base of a screen space, and the step can remove
    // it as finished. That leaves the main parser alone for the last pop.
    run.Sys().screenSpaceStack.pushCurVal().pop_back();
    run.Tick();
    EXPECT_FALSE(Parsers().PopParser());
    ASSERT_EQ(checks.Texts().size(), 1u);
    EXPECT_NE(checks.Texts()[0].find(L"_parserDeque.size() >= 2"), std::wstring::npos);
}

// The name menu stands in the list twice, for B and for C. The upper entry is the one taken, so C
// is the floor: it and everything below go on, while D and E end and the entry sub is removed.
TEST_F(ParserStackTest, EndingEverythingAboveAScreenSpaceTakesItsUpperEntry)
{
    const std::shared_ptr<Parser> b = Push(L"b.txt");
    const std::shared_ptr<Parser> c = Push(L"c.txt");
    const std::shared_ptr<Parser> d = Push(L"d.txt");
    const std::shared_ptr<Parser> e = Push(L"e.txt", Parser::kScriptTypeParallel);
    ASSERT_TRUE(b && c && d && e);
    StartScreenSpace(L"menu", b->unique_id);
    StartScreenSpace(L"menu", c->unique_id);
    StartScreenSpace(L"sub", d->unique_id);
    // The queued line belongs to B, which lies below the floor and survives. The queue is emptied
    // all the same, so B's wait has to be cleared too, or B would wait for a line that no longer
    // exists.
    QueueTemporary(b->unique_id, 0).block_source_parser_until_finished = true;
    b->waiting_for_temp_parse_ids.insert(0);

    EXPECT_TRUE(Parsers().pop_all_parsers_above_screenspace(L"menu"));
    EXPECT_EQ(ScreenSpaceNames(), Lines({L"vn_screen_space_main", L"menu", L"menu"}));
    EXPECT_EQ(b->getParserState(), ParserState::PARSE_CONT);
    EXPECT_EQ(c->getParserState(), ParserState::PARSE_CONT);
    // The call only marks parsers as finished; they stay on the stack until the step at the end of
    // the test, which leaves the main parser, B and C.
    EXPECT_EQ(d->getParserState(), ParserState::PARSE_SCRIPT_FIN);
    EXPECT_EQ(e->getParserState(), ParserState::PARSE_SCRIPT_FIN);
    EXPECT_EQ(Parsers().GetBaseParserIndex(), c->stack_index);
    // The queue is gone and nobody waits for it.
    EXPECT_TRUE(Parsers().GetTemporaries().empty());
    EXPECT_TRUE(b->waiting_for_temp_parse_ids.empty());

    run.Tick();
    EXPECT_EQ(Parsers().GetParserCount(), 3u);
}

// An empty name and an unknown name each fail their own check and change nothing.
TEST_F(ParserStackTest, EndingAboveAScreenSpaceFailures)
{
    krwtest::FailedCheckRecorder checks;
    EXPECT_FALSE(Parsers().pop_all_parsers_above_screenspace(L""));
    EXPECT_FALSE(Parsers().pop_all_parsers_above_screenspace(L"nowhere"));
    ASSERT_EQ(checks.Texts().size(), 2u);
    EXPECT_NE(checks.Texts()[0].find(L"!screenspace_name.empty()"), std::wstring::npos);
    EXPECT_NE(checks.Texts()[1].find(L"floor_parser_unique_id >= 0"), std::wstring::npos);

    // A screen space whose parser has gone: the spaces above it go, no parser ends.
    const std::shared_ptr<Parser> b = Push(L"b.txt");
    // No parser has the id 42, so the entry is found by name but its floor parser is not. This is
    // logged as an error and does not raise a failed check.
    StartScreenSpace(L"lost", 42);
    StartScreenSpace(L"sub", b->unique_id);
    EXPECT_FALSE(Parsers().pop_all_parsers_above_screenspace(L"lost"));
    EXPECT_TRUE(run.log.Contains(L"floor_parser_unique_id: 42 not found. invalid state.\n(Kirrow/src/script/ParserMgr.cpp:"));
    EXPECT_EQ(ScreenSpaceNames(), Lines({L"vn_screen_space_main", L"lost"}));
    EXPECT_EQ(b->getParserState(), ParserState::PARSE_CONT);
}

// The replacement drops the menu entry and unties the main one: its source id becomes -1, meaning
// no parser, until an Init ties it to a new main parser.
TEST_F(ParserStackTest, AReplacedManagerLeavesTheStartingScreenSpaces)
{
    StartScreenSpace(L"menu", 0);
    CParserMgr::ResetInstance();
    EXPECT_EQ(ScreenSpaceNames(), Lines({L"vn_screen_space_main"}));
    EXPECT_EQ(run.Sys().screenSpaceStack.getCurVal().front().source_parser_unique_id, -1);
}

} // namespace
