// Lua in the script runner: the libraries a game's Lua sees, the ten bridge functions back
// into the script, and how a run releases the script line that waits for it.

#include "commands/script/FlowFixture.h"

#include "core/CoreMgr.h"
#include "expr/VNVar.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "lua/ExternScriptMgr.h"

#include <fmt/xchar.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace krw;

// Runs Lua chunks through the script manager beside a live main parser and checks what reaches the
// engine: log lines, message boxes, queued script lines, variables and parser states. Effects
// arrive in two delayed ways. A line sent by Lua waits as a temporary line until RunQueued plays
// it, where the t_src command records it in ran, and a release waits until EndOfTick. The chunks
// of one test share one Lua state until a run fails, which drops it. Many tests therefore set a
// global first and later assert that it is kept or gone.
class LuaBridgeTest : public krwtest::FlowFixture
{
protected:
    // One execution of t_src. A queued line holding two commands joined by "|" gives two entries,
    // each with its own part of the text.
    struct Ran
    {
        std::wstring line;
        std::wstring source;
        int32_t parseType;
        friend bool operator==(const Ran&, const Ran&) = default;
    };

    void SetUp() override
    {
        // broken.lua assigns a global ahead of its syntax error, so a test can tell that no part
        // of a file runs unless all of it compiles. In bom.lua the literal is split after \xBF
        // because the "b" of "bom" is a hex digit and would be read into the escape.
        run.Script("main.txt", "// lines come from the tests\n")
            .Script("a.lua", "from_file = 1\n")
            .Script("broken.lua", "from_broken = 1\nthis is not lua\n")
            .Script("bom.lua", "\xEF\xBB\xBF" "bom_ran = true\n");
        // Would be found by "../x.lua" if the file layer let a path leave the data folder.
        run.game.File("x.lua", "escaped = true\n");
        StartRunner();
        CExternScriptMgr::CreateInstance();
        createCommand(
            L"t_src",
            [this](const ParseInfo& info) {
                // The parse source is asked for while the command runs, because it belongs to the
                // line being parsed at that moment.
                ran.push_back({info.line, ParseHandler::GetCurParseSource(), info.parse_type});
                return CMD_OK;
            },
            {}, -1, -1, 0);
    }
    void TearDown() override
    {
        CExternScriptMgr::DestroyInstance();
        // front() needs a non-empty list. The streamed text is evaluated only when the expectation
        // fails, and then there is at least one box.
        EXPECT_TRUE(run.app.FatalBoxes().empty()) << run.app.FatalBoxes().front();
    }

    static CExternScriptMgr& Mgr() { return CExternScriptMgr::GetInstance(); }
    // The id -1 names no waiting parser, so a chunk run this way releases nobody unless it calls
    // the bridge itself. The result is false when the chunk does not compile or raises an error.
    static bool Lua(const std::wstring& code) { return Mgr().Load(-1, code); }
    // Runs the temporary lines Lua queued (no parser was being parsed when it ran), and
    // drops them once they have finished.
    void RunQueued()
    {
        Play(1);
        // A line that has not finished stays in the list and fails the check below, so a stuck
        // line cannot leak into the next case.
        run.Parsers().RemoveTemporaries(0);
        EXPECT_TRUE(Queued().empty()) << "every queued line finished";
    }
    // A run logs this line once whether it succeeds or fails, so the count tells whether a run
    // took place at all.
    size_t MemoryLines() const { return run.log.Count(L"Lua memory used:"); }
    // Releases are queued events. Processing the queues by hand lets a test look at the parser
    // both before and after they take effect.
    static void EndOfTick() { CoreMgr::GetInstance().ProcessEventFunctionQueues(); }
    // The main parser waits for Lua, from whatever state it was in.
    void Wait()
    {
        if (main->getParserState() != ParserState::PARSE_CONT)
            main->setParserState(ParserState::PARSE_CONT);
        // setParserState may leave the state as it was, so the result is read back. When the
        // direct change is refused, the way through FORBID_READ is taken.
        if (main->getParserState() != ParserState::PARSE_CONT)
        {
            main->setParserState(ParserState::FORBID_READ);
            main->setParserState(ParserState::PARSE_CONT);
        }
        main->setParserState(ParserState::WAIT_EXTERNAL_SCRIPT_FINISH);
        // A failed ASSERT returns from this helper only. The calling test goes on, and its own
        // state checks then fail too.
        ASSERT_EQ(main->getParserState(), ParserState::WAIT_EXTERNAL_SCRIPT_FINISH);
    }

    std::vector<Ran> ran;
};

TEST_F(LuaBridgeTest, Libraries)
{
    // Each entry becomes the argument of a Lua assert, so false or nil raises an error and Load
    // returns false. The "!" in os.date asks for UTC: 86400 seconds are one day past 1970-01-01,
    // in whatever time zone the test runs. select(2, ...) skips the success flag of
    // coroutine.resume to reach the yielded 5.
    const wchar_t* holds[] = {
        L"io == nil",
        L"debug == nil",
        L"package == nil",
        L"type(require) == 'function'",
        L"string.dump == nil",
        L"dofile == nil",
        L"loadfile == nil",
        L"os.execute == nil",
        L"os.getenv == nil",
        L"os.remove == nil",
        L"os.exit == nil",
        L"os.time() > 1600000000",
        L"type(os.clock()) == 'number'",
        L"os.date('!%Y-%m-%d', 86400) == '1970-01-02'",
        L"os.difftime(10, 4) == 6",
        L"string.format('%03d|%s', 7, 'x') == '007|x'",
        L"table.concat({'a', 'b', 'c'}, '-') == 'a-b-c'",
        L"utf8.char(72, 228, 0x3042) == 'H\\u{E4}\\u{3042}'",
        L"select(2, coroutine.resume(coroutine.create(function() coroutine.yield(5) end))) == 5",
        L"math.max(2, 9) == 9",
    };
    for (const wchar_t* expression : holds)
    {
        SCOPED_TRACE(NHelper::toUtf8(expression));
        EXPECT_TRUE(Lua(std::wstring(L"assert(") + expression + L")"));
    }
}

TEST_F(LuaBridgeTest, WrongArgumentsEndTheChunkAndTheState)
{
    // Calls to each of the ten bridge functions with too many arguments or one of the wrong type,
    // and krCmd also with none.
    const wchar_t* calls[] = {
        L"krSignalExternalParseComplete(1, 2)", L"krSignalExternalParseComplete({})",
        L"krSignalExternalParseComplete('one')",
        L"krCmd('t_src a', 'b')",                L"krCmd({})",
        L"krCmd()",
        L"krGetVar('a', 'b')",                   L"krGetVar({})",
        L"krSetVar('a', '1', '2')",              L"krSetVar('a', {})",
        L"krSetDataVar('a', '1', '2')",          L"krSetDataVar({}, '1')",
        L"krSetGlobalVar('a', '1', '2')",        L"krSetGlobalVar('a', {})",
        L"krLog('a', 'b')",                      L"krLog({})",
        L"krSystemMessage('a', 'b')",            L"krSystemMessage({})",
        L"krSystemError('a', 'b')",              L"krSystemError({})",
        L"krFileExists('/Scripts/a.lua', 'b')",  L"krFileExists({})",
    };
    for (const wchar_t* call : calls)
    {
        SCOPED_TRACE(NHelper::toUtf8(call));
        run.log.Clear();
        // The two globals show different things afterwards: "earlier" is gone only if the whole
        // state was replaced, and "after" is never set only if the chunk stopped at the bad call.
        ASSERT_TRUE(Lua(L"earlier = 1"));
        EXPECT_FALSE(Lua(std::wstring(call) + L"\nafter = 1"));
        EXPECT_TRUE(run.log.ErrorsLoggedIn(L"input error", L"Load"));
        EXPECT_TRUE(run.log.Contains(L"[WARNING: will restart lua VM]"));
        EXPECT_TRUE(Lua(L"assert(earlier == nil and after == nil)")) << "a fresh state";
    }
    // Had the refused krCmd('t_src a', 'b') queued its first argument, playing the queue would
    // record it in ran.
    RunQueued();
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(run.app.PlainBoxes().empty());
}

// Text from Lua reaches the engine whole, however long: a text above a mebibyte is logged
// whole by krLog, and krCmd queues its line whole and runs it.
TEST_F(LuaBridgeTest, ALongTextReachesTheEngineWhole)
{
    // 1048577 characters, one more than a mebibyte, so that a limit of exactly that size would
    // show.
    const size_t length = (size_t{1} << 20) + 1;
    run.log.Clear();
    ASSERT_TRUE(Lua(fmt::format(L"krLog(string.rep('b', {}))", length)));
    EXPECT_TRUE(run.log.Contains(std::wstring(length, L'b')));

    const std::wstring line = L"t_src " + std::wstring(length, L'a');
    // Lua builds the long text itself, which keeps the chunk short: what is tested is the bridge,
    // not the loading of a long source.
    ASSERT_TRUE(Lua(fmt::format(L"krCmd('t_src ' .. string.rep('a', {}))", length)));
    EXPECT_EQ(Queued(), (Texts{line}));
    RunQueued();
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0].line, line);
    EXPECT_TRUE(run.app.PlainBoxes().empty());
}

TEST_F(LuaBridgeTest, CmdRunsItsLineAsATemporaryLineFromLua)
{
    ASSERT_TRUE(Lua(L"krCmd('t_src one | t_src two')"));
    // The "|" is not split when the line is queued. It stays one temporary line and becomes two
    // commands only when it is played.
    EXPECT_EQ(Queued(), (Texts{L"t_src one | t_src two"}));
    RunQueued();
    EXPECT_EQ(ran, (std::vector<Ran>{{L"t_src one", L"lua", 1}, {L"t_src two", L"lua", 1}}));
}

TEST_F(LuaBridgeTest, Setters)
{
    // These variables make references and literals tell apart: abc sent bare yields "from abc",
    // while abc sent in quotes yields "abc". The list a gives a[0] the value 7, and pushed only
    // takes the result of the call.
    ASSERT_EQ(Line(L"var abc = \"from abc\""), CMD_OK);
    ASSERT_EQ(Line(L"var a = krCreateVarList(0)"), CMD_OK);
    ASSERT_EQ(Line(L"var pushed = krListPushBack(a, 7)"), CMD_OK);
    ASSERT_EQ(Value(L"a[0]"), L"NUMBER (INTEGER) 7");

    struct Case
    {
        std::wstring call;
        std::wstring line;  // the line sent; empty: "input error"
        std::wstring value; // of x afterwards
    };
    // A number, a name, an element or a text already in quotes is sent as it stands, and a text
    // with spaces, or an empty one, gets quotes around it. Refused are values that quoting could
    // not hold together: inner quotes, {{ }}, a backslash at the end. The value '"a" | t_src "b"'
    // begins and ends with a quote, yet would add a second command. In the backslash case four in
    // C++ are two in Lua source, hence one in the text.
    const Case cases[] = {
        {L"krSetVar('x', 5)", L"var x = 5", L"NUMBER (INTEGER) 5"},
        {L"krSetVar('x', 2.5)", L"var x = 2.5", L"NUMBER (FLOAT) 2.500000"},
        {L"krSetVar('x', '3.5')", L"var x = 3.5", L"NUMBER (FLOAT) 3.500000"},
        {L"krSetVar('x', 'abc')", L"var x = abc", L"STRING from abc"},
        {L"krSetVar('x', 'a[0]')", L"var x = a[0]", L"NUMBER (INTEGER) 7"},
        {L"krSetVar('x', '\"abc\"')", L"var x = \"abc\"", L"STRING abc"},
        {L"krSetVar('x', '\"a | b\"')", L"var x = \"a | b\"", L"STRING a | b"},
        {L"krSetVar('x', 'a b')", L"var x = \"a b\"", L"STRING a b"},
        {L"krSetVar('x', 'x | y // z')", L"var x = \"x | y // z\"", L"STRING x | y // z"},
        {L"krSetVar('x', '')", L"var x = \"\"", L"STRING "},
        {L"krSetVar('x', 'say \"hi\"')", L"", L""},
        {L"krSetVar('x', '\"a\" | t_src \"b\"')", L"", L""},
        {L"krSetVar('x', '{{abc}}')", L"", L""},
        {L"krSetVar('x', 'a {{abc}}')", L"", L""},
        {L"krSetVar('x', 'ends in \\\\')", L"", L""},
        {L"krSetVar('my x', 1)", L"", L""},
        {L"krSetVar('x|t_src', 1)", L"", L""},
        {L"krSetVar('x//c', 1)", L"", L""},
        {L"krSetVar('\"x\"', 1)", L"", L""},
        {L"krSetVar('', 1)", L"", L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.call));
        run.log.Clear();
        // x is removed first, so that a value left by the case before cannot pass for the result
        // of this one.
        main->variables.pushCurVal().erase(L"x");
        // This local hides the member ran inside the loop. The check after the loop reads the
        // member, which t_src fills.
        const bool ran = Lua(c.call);
        if (c.line.empty())
        {
            EXPECT_FALSE(ran);
            EXPECT_TRUE(run.log.ErrorsLoggedIn(L"input error", L"Load"));
            EXPECT_TRUE(Queued().empty());
            EXPECT_EQ(main->variables.getCurVal().count(L"x"), 0u);
            continue;
        }
        EXPECT_TRUE(ran);
        EXPECT_EQ(Queued(), (Texts{c.line}));
        RunQueued();
        EXPECT_EQ(Value(L"x"), c.value);
        EXPECT_EQ(main->variables.getCurVal().at(L"x").range, VNVarRange::TEMP_LOCAL);
    }
    EXPECT_TRUE(ran.empty()) << "no value added a command";

    // krSetDataVar: the same value rules, a data variable.
    ASSERT_TRUE(Lua(L"krSetDataVar('d', 'a b')"));
    EXPECT_EQ(Queued(), (Texts{L"datavar d = \"a b\""}));
    RunQueued();
    const SysVars::UserVars& users = run.Sys().variables.getCurVal();
    // datavar stores into the system variables, so d has to be there and must be absent from those
    // of the main parser.
    ASSERT_EQ(users.count(L"d"), 1u);
    EXPECT_EQ(users.at(L"d").range, VNVarRange::DATA);
    EXPECT_EQ(main->variables.getCurVal().count(L"d"), 0u);

    // krSetGlobalVar sends the line krSetVar sends.
    for (const wchar_t* call : {L"krSetGlobalVar('g', 4)", L"krSetVar('g', 4)"})
    {
        SCOPED_TRACE(NHelper::toUtf8(call));
        ASSERT_TRUE(Lua(call));
        EXPECT_EQ(Queued(), (Texts{L"var g = 4"}));
        RunQueued();
    }
    // Since the line is the same, g ends up as a temporary local of the parser that runs it, and
    // nothing reaches the system variables.
    EXPECT_EQ(main->variables.getCurVal().at(L"g").range, VNVarRange::TEMP_LOCAL);
    EXPECT_EQ(run.Sys().variables.getCurVal().count(L"g"), 0u);
    EXPECT_FALSE(Lua(L"krSetGlobalVar('g', 'say \"hi\"')"));
}

TEST_F(LuaBridgeTest, GetVar)
{
    for (const wchar_t* line : {L"var t = \"some text\"", L"var n = 3", L"var f = 2.5", L"var yes = true",
                                L"var no = false"})
        ASSERT_EQ(Line(line), CMD_OK) << NHelper::toUtf8(line);
    // The argument is not limited to plain names: a quoted literal is accepted too and comes back
    // without its quotes.
    const struct
    {
        const wchar_t* name;
        const wchar_t* value;
    } cases[] = {
        // The literal text of the value without its quotes: number tokens carry none.
        {L"t", L"some text"}, {L"n", L""},       {L"f", L""},
        {L"yes", L"true"},    {L"no", L"false"}, {L"\"quoted\"", L"quoted"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.name));
        // The second argument of assert is the error message, so a mismatch puts the value
        // actually returned into the log.
        EXPECT_TRUE(Lua(fmt::format(L"got = krGetVar('{}')\nassert(got == '{}', got)", c.name, c.value)));
    }
    // A name without a value: an error line, not the fatal box, and an empty text.
    run.log.Clear();
    // The run succeeds: a missing value does not raise a Lua error, so a script has to test for
    // the empty text itself.
    EXPECT_TRUE(Lua(L"got = krGetVar('nobody')\nassert(got == '', got)"));
    EXPECT_TRUE(run.log.Contains(L"FAILED CHECK: val "));
    EXPECT_TRUE(run.log.Contains(L"FUNCTION:KrGetVar\n"));
    EXPECT_FALSE(run.log.Contains(L"INFO:"));
}

TEST_F(LuaBridgeTest, LogsAndSystemMessages)
{
    ASSERT_TRUE(Lua(L"krLog('hello from lua')\nkrSystemError('it broke')\nkrSystemMessage('look: {{1 + 1}}')"));
    const std::vector<krwtest::LogCapture::Line> lines = run.log.Lines();
    // Compares the type and the whole text, so an added prefix or a line logged under another type
    // does not count.
    const auto has = [&lines](LogType type, const std::wstring& text) {
        for (const auto& line : lines)
            if (line.type == type && line.text == text)
                return true;
        return false;
    };
    EXPECT_TRUE(has(LogType::Info, L"hello from lua"));
    EXPECT_TRUE(has(LogType::Error, L"[Lua error]\nit broke"));
    ASSERT_EQ(run.app.PlainBoxes().size(), 1u);
    // The box shows the message after its {{ }} part was evaluated, so 1 + 1 arrives as 2. More
    // text follows the blank line, so only the beginning is compared.
    EXPECT_TRUE(run.app.PlainBoxes()[0].starts_with("[Lua message]\nlook: 2\n\n")) << run.app.PlainBoxes()[0];
}

TEST_F(LuaBridgeTest, FileExists)
{
    // Paths start at the data folder, with or without the leading slash and in either case of
    // letters. Plain "a.lua" is therefore not found, although LoadFile finds it by that name. Both
    // paths with ".." lead to the x.lua that SetUp places outside the data folder, so they would
    // succeed if followed.
    const struct
    {
        const wchar_t* path;
        bool exists;
    } cases[] = {
        {L"/Scripts/a.lua", true}, {L"/scripts/A.LUA", true}, {L"Scripts/a.lua", true},
        {L"a.lua", false},         {L"../x.lua", false},     {L"/Scripts/../../x.lua", false},
        {L"/Scripts/none.lua", false}, {L"", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.path));
        // Comparing with == against true or false also checks the type: a nil result would fail
        // the cases that expect false.
        EXPECT_TRUE(Lua(fmt::format(L"assert(krFileExists('{}') == {})", c.path, c.exists ? L"true" : L"false")));
    }
}

TEST_F(LuaBridgeTest, RunsReleaseTheirWaitingParser)
{
    const int32_t id = main->unique_id;
    // ran is the result of Load, released the state after the tick. An error leaves the parser
    // waiting, because the release comes last in the chunk and is not reached. A fraction is cut
    // off, so with id 3 the argument 3.9 releases parser 3. The number 1e300 fits no 32-bit id:
    // the call is accepted and releases nobody.
    const struct
    {
        const char* name;
        int32_t waitId;
        std::wstring source;
        bool ran;
        bool released;
    } cases[] = {
        {"a chunk", id, L"x = 1", true, true},
        // The release is appended as the last statement: after a return it does not compile.
        {"a chunk ending in return", id, L"x = 1\nreturn 1", false, false},
        {"a failing chunk", id, L"error('no')", false, false},
        {"a chunk that does not compile", id, L"return 1\nx = 2", false, false},
        {"no id", -1, L"x = 1", true, false},
        {"an unknown id", id + 100, L"x = 1", true, false},
        {"the bridge call", -1, fmt::format(L"krSignalExternalParseComplete({})", id), true, true},
        {"the bridge call truncates", -1, fmt::format(L"krSignalExternalParseComplete({}.9)", id), true, true},
        {"the bridge call with another id", -1, fmt::format(L"krSignalExternalParseComplete({})", id + 1), true,
         false},
        {"the bridge call, out of range", -1, L"krSignalExternalParseComplete(1e300)", true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A case before may have released the parser, so each one puts it back into the waiting
        // state.
        Wait();
        const size_t memoryLines = MemoryLines();
        EXPECT_EQ(Mgr().Load(c.waitId, c.source), c.ran);
        EXPECT_EQ(MemoryLines(), memoryLines + 1);
        EXPECT_EQ(main->getParserState(), ParserState::WAIT_EXTERNAL_SCRIPT_FINISH) << "not before the end of the tick";
        EndOfTick();
        EXPECT_EQ(main->getParserState(),
                  c.released ? ParserState::PARSE_CONT : ParserState::WAIT_EXTERNAL_SCRIPT_FINISH);
    }

    // A second release finds the parser no longer waiting, and leaves its state alone.
    Wait();
    // Both calls are made while the parser still waits, since its state changes only when the tick
    // ends.
    ASSERT_TRUE(Lua(fmt::format(L"krSignalExternalParseComplete({0})\nkrSignalExternalParseComplete({0})", id)));
    EndOfTick();
    ASSERT_EQ(main->getParserState(), ParserState::PARSE_CONT);
    // The delay puts the parser into another kind of wait, which a late release must not cut
    // short.
    main->SetScriptDelay(1000);
    ASSERT_TRUE(Lua(fmt::format(L"krSignalExternalParseComplete({})", id)));
    EndOfTick();
    EXPECT_EQ(main->getParserState(), ParserState::WAIT_TIME);
}

TEST_F(LuaBridgeTest, ErrorLinesAndFiles)
{
    // The chunk in the error line is the whole chunk, the appended release included.
    Wait();
    EXPECT_FALSE(Mgr().Load(main->unique_id, L"this is not lua"));
    // The expected text stops at the opening quote of the error, since the wording after it comes
    // from the Lua compiler.
    EXPECT_TRUE(run.log.Contains(fmt::format(L"(CExternScriptMgr::Load) \nscript: 'this is not lua;\n"
                                             L"krSignalExternalParseComplete({});'\nis not valid.\nerror: '",
                                             main->unique_id)));

    ASSERT_TRUE(Lua(L"kept = 1"));
    // Clearing the log here lets the memory count below start at zero, so that zero means no run.
    run.log.Clear();
    EXPECT_FALSE(Mgr().LoadFile(L"missing.lua"));
    EXPECT_TRUE(run.log.ErrorsLoggedIn(L"[CExternScriptMgr::LoadFile] FAILED! script: /scripts/missing.lua", L"LoadFile"));
    EXPECT_EQ(MemoryLines(), 0u) << "nothing ran";
    EXPECT_TRUE(Lua(L"assert(kept == 1)")) << "a missing file keeps the state";

    // Quotes around the file name are dropped before the file is looked up.
    EXPECT_TRUE(Mgr().LoadFile(L"\"a.lua\""));
    EXPECT_TRUE(Lua(L"assert(from_file == 1 and kept == 1)"));

    // A byte-order mark reaches the compiler, which rejects it like any compile error.
    run.log.Clear();
    EXPECT_FALSE(Mgr().LoadFile(L"bom.lua"));
    EXPECT_TRUE(run.log.Contains(L"script: 'bom.lua'\nis not valid."));
    EXPECT_TRUE(Lua(L"assert(bom_ran == nil and kept == nil)"));
    // The failed load dropped the state, so the marker is set again for the next failure to
    // remove.
    ASSERT_TRUE(Lua(L"kept = 1"));

    run.log.Clear();
    EXPECT_FALSE(Mgr().LoadFile(L"broken.lua"));
    EXPECT_TRUE(run.log.Contains(L"script: 'broken.lua'\nis not valid."));
    EXPECT_TRUE(Lua(L"assert(kept == nil and from_broken == nil)")) << "a failing file drops the state";

    EXPECT_FALSE(Mgr().LoadFile(L"../../x.lua"));
    EXPECT_TRUE(Lua(L"assert(escaped == nil)"));
}

// A Lua error message is quoted whole, however long.
TEST_F(LuaBridgeTest, ALongErrorMessageIsQuotedWhole)
{
    // Level 0 keeps error() from putting the chunk name and line before the message, so the logged
    // text can be compared exactly. The second case is 5000 characters but 15000 bytes, where a
    // cut by bytes could fall inside a character.
    const struct
    {
        const char* name;
        std::wstring code;
        std::wstring message;
    } cases[] = {
        {"of 40000 bytes", L"error(string.rep('e', 40000), 0)", std::wstring(40000, L'e')},
        {"of three-byte characters", L"error(string.rep('\\u{3042}', 5000), 0)", std::wstring(5000, L'\u3042')},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        run.log.Clear();
        EXPECT_FALSE(Lua(c.code));
        // The quotes on both sides are part of the search, so a message shortened at either end is
        // not found.
        EXPECT_TRUE(run.log.Contains(L"error: '" + c.message + L"'\n[WARNING: will restart lua VM]"));
    }
}

TEST_F(LuaBridgeTest, AFailingRunInsideARunRestartsTheStateAfterTheOuterRun)
{
    // While the main parser reads, krCmd runs its line at once: the inner Lua fails while
    // the outer chunk is still running, which goes on to its end first.
    run.Script("nested.txt", "lua outer = 1; krCmd('lua inner_bad('); krCmd('t_src after inner'); "
                             "krLog('outer goes on'); outer_done = 1\n"
                             "wait\n\n");
    main->warp_to_script(NFilepath(L"Scripts/nested.txt"), L"");
    main->setParserState(ParserState::PARSE_CONT);
    Play(2);
    EXPECT_EQ(ran, (std::vector<Ran>{{L"t_src after inner", L"lua", 1}}));
    // One failure gives one restart, although a second run, the outer one, ends after it.
    EXPECT_EQ(run.log.Count(L"[WARNING: will restart lua VM]"), 1u);
    const std::vector<std::wstring> texts = run.log.Texts();
    // If no warning was logged, this is end(), which does not lie before outerGoesOn, so the order
    // check fails as well.
    const auto warning = std::find_if(texts.begin(), texts.end(), [](const std::wstring& line) {
        return line.find(L"[WARNING: will restart lua VM]") != std::wstring::npos;
    });
    const auto outerGoesOn = std::find(texts.begin(), texts.end(), L"outer goes on");
    ASSERT_NE(outerGoesOn, texts.end());
    EXPECT_LT(warning, outerGoesOn) << "the inner run failed inside the outer";
    // The outer chunk ran to its end without an error, yet its globals are gone: the restart was
    // put off until it finished.
    EXPECT_TRUE(Lua(L"assert(outer == nil and outer_done == nil)"));
    // The new state has the bridge functions registered again.
    EXPECT_TRUE(Lua(L"assert(krGetVar ~= nil)"));
}

} // namespace
