// Block markers, macro definitions and how the line handler then applies them, the input
// lock's set, and the parser-index check, through the line handler.

#include "commands/script/FlowFixture.h"
#include "core/CoreHelper.h"
#include "gamestate/MacroTable.h"
#include "gamestate/SysVars.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace krw;

// Single lines are handed to the line handler, and the macro tables, the set of locked screen
// spaces and the recorded words are compared afterwards. These values live in the runner and
// outlast a line, so the macro tables are emptied before each case, while the input lock cases
// build on one another. Where the place of a line matters, such as a definition's origin or a
// parser's index, the lines are read from scripts instead.
class BlockMacroCommandsTest : public krwtest::FlowFixture
{
protected:
    void SetUp() override
    {
        // ScriptIndex has called.txt read from another script. The result of the line behind each
        // t_try ends up in tries.
        run.Script("main.txt", "// lines come from the tests\n").Script("called.txt", "t_try checkScriptIndex 0\n"
                                                                                       "t_try checkScriptIndex 1\n");
        StartRunner();
        AddTry();
    }

    // "key=result" of each entry of a table, in order.
    static Texts Entries(const MacroTable& table)
    {
        // The table lists entries in the order they were defined, and the comparisons depend on
        // that order as well as on the contents.
        Texts entries;
        for (const MacroTable::Entry& entry : table.Entries())
            entries.push_back(entry.key + L"=" + entry.res.result);
        return entries;
    }

    void ClearMacros()
    {
        // All three tables have to go: a macro left by an earlier case would rewrite the lines of
        // the next one.
        run.Sys().macros.setCurVal({});
        run.Sys().commandMacros.setCurVal({});
        run.Sys().stringMacros.setCurVal({});
    }
};

TEST_F(BlockMacroCommandsTest, Definitions)
{
    struct Case
    {
        const char* what;
        std::wstring line;
        CommandResult result;
        Texts macros, commandMacros, stringMacros;
        // Left empty where the log is not checked.
        std::wstring logged;
    };
    // The two unclosed patterns are refused when defined and leave their table empty. Their
    // expected message stops at the opening bracket of its second line, so what follows there is
    // not compared.
    const Case cases[] = {
        {"a line macro", L"macro ^hi$ \"t_rec hello there\"", CMD_OK, {L"^hi$=t_rec hello there"}, {}, {}, L""},
        {"a command macro", L"commandMacro fade fadein", CMD_OK, {}, {L"fade=fadein"}, {}, L""},
        {"a text macro", L"stringMacro NAME Aki", CMD_OK, {}, {}, {L"NAME=Aki"}, L""},
        {"an empty replacement", L"macro a \"\"", CMD_INVALID_TOKENS, {}, {}, {}, L""},
        {"an empty pattern", L"stringMacro \"\" b", CMD_INVALID_TOKENS, {}, {}, {}, L""},
        {"an empty word", L"commandMacro \"\" b", CMD_INVALID_TOKENS, {}, {}, {}, L""},
        {"an unclosed group", L"macro ( x", CMD_ERROR, {}, {}, {}, L"invalid macro expression. src:(, dest:x\n("},
        {"an unclosed text pattern", L"stringMacro [a y", CMD_ERROR, {}, {}, {},
         L"invalid macro expression. src:[a, dest:y\n("},
        // A command word is no pattern: it is stored as it is.
        {"a command word with a bracket", L"commandMacro ( x", CMD_OK, {}, {L"(=x"}, {}, L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearMacros();
        run.log.Clear();
        EXPECT_EQ(Line(c.line), c.result);
        // Each case compares all three tables, so a definition stored in the wrong one fails too.
        EXPECT_EQ(Entries(run.Sys().macros.getCurVal()), c.macros);
        EXPECT_EQ(Entries(run.Sys().commandMacros.getCurVal()), c.commandMacros);
        EXPECT_EQ(Entries(run.Sys().stringMacros.getCurVal()), c.stringMacros);
        if (!c.logged.empty())
        {
            EXPECT_TRUE(run.log.Contains(c.logged)) << NHelper::toUtf8(c.logged);
        }
    }
}

TEST_F(BlockMacroCommandsTest, TheLinesAfterADefinition)
{
    using Table = LineTrackVar<MacroTable> SysVars::*;
    struct Case
    {
        const char* what;
        Texts lines;
        // The result of the last line.
        CommandResult result;
        // The words that t_rec recorded, which show the text a line had after the macros were
        // applied.
        Texts recorded;
        // A table and its entries afterwards.
        Table table;
        Texts entries;
    };
    // In the second case "go" becomes "t_rec one!" and the later macro turns that into "t_rec
    // two!". Had the redefinition moved to the end, "one" would have been tried first and "t_rec
    // one!" recorded. Likewise a rewritten "macro ax bx" would have stored ay=by.
    const Case cases[] = {
        {"a line macro rewrites a later line", {L"macro ^greet$ \"t_rec hello\"", L"greet"}, CMD_OK,
         {L"t_rec hello"}, &SysVars::macros, {L"^greet$=t_rec hello"}},
        {"in the order of definition, a redefinition keeping its place",
         {L"macro ^go$ \"t_rec one\"", L"macro one two", L"macro ^go$ \"t_rec one!\"", L"go"},
         CMD_OK,
         {L"t_rec two!"},
         &SysVars::macros,
         {L"^go$=t_rec one!", L"one=two"}},
        {"a macro line is not rewritten", {L"macro x y", L"macro ax bx"}, CMD_OK, {}, &SysVars::macros,
         {L"x=y", L"ax=bx"}},
        {"a commandMacro line is not rewritten", {L"macro fade t_rec", L"commandMacro fade fadein"}, CMD_OK, {},
         &SysVars::commandMacros, {L"fade=fadein"}},
        {"a stringMacro line is rewritten", {L"macro NAME Aki", L"stringMacro NAME Bob"}, CMD_OK, {},
         &SysVars::stringMacros, {L"Aki=Bob"}},
        {"a command macro replaces the first word",
         {L"commandMacro fade \"t_rec fadein\"", L"fade obj 500"},
         CMD_OK,
         {L"t_rec fadein obj 500"},
         &SysVars::commandMacros,
         {L"fade=t_rec fadein"}},
        {"a command macro matches the whole word", {L"commandMacro fade \"t_rec fadein\"", L"fadeX obj"},
         CMD_UNMATCHED_LINE, {}, &SysVars::commandMacros, {L"fade=t_rec fadein"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearMacros();
        run.ClearRecorded();
        // Runs the lines in order and gives the result of the last one.
        EXPECT_EQ(Lines(c.lines), c.result);
        EXPECT_EQ(run.Recorded(), c.recorded);
        EXPECT_EQ(Entries((run.Sys().*c.table).getCurVal()), c.entries);
    }
}

TEST_F(BlockMacroCommandsTest, ADefinitionRecordsWhereItWasMade)
{
    ASSERT_EQ(Line(L"commandMacro w wait"), CMD_OK);
    // A line handed in directly has no script file, so its origin begins with "temp. " instead of
    // a path.
    EXPECT_TRUE(run.Sys().commandMacros.getCurVal().Find(L"w")->created_at.starts_with(L"temp. "));
    // InTurn has the main script read the lines from a file, here turn1.txt. The definition is the
    // second line, and lines count from 1, hence the :2.
    ASSERT_EQ(InTurn({L"t_rec x", L"stringMacro A B"}), (std::vector<CommandResult>{CMD_OK, CMD_OK}));
    EXPECT_EQ(run.Sys().stringMacros.getCurVal().Find(L"A")->created_at, L"/scripts/turn1.txt:2");
}

TEST_F(BlockMacroCommandsTest, MacrosOffForAScriptKeepTheirDefinitions)
{
    // The third macro is a trap for the script below: applied to its first line, it would turn the
    // macros on instead of off.
    ASSERT_EQ(Lines({L"macro ^greet$ \"t_rec hello\"", L"commandMacro hail \"t_rec hail\"", L"macro false true"}),
              CMD_OK);
    // Read by the script: a line that begins with "macro" is not rewritten, so "false" stays.
    run.Script("off.txt", "macroApply false\ngreet\nhail x\nwait 1000000\n\n");
    main->warp_to_script(NFilepath(L"Scripts/off.txt"), L"");
    // The script ends in a long wait, so the parser is still in it when its setting is read.
    Play(3);
    EXPECT_FALSE(main->using_macros.getCurVal());
    EXPECT_TRUE(run.log.Contains(L"unmatched line: 'greet'"));
    EXPECT_TRUE(run.log.Contains(L"unmatched line: 'hail x'"));
    EXPECT_TRUE(run.Recorded().empty());
    // The switch belongs to the parser and the tables to the game's variables, so both line macros
    // and the command macro are still there.
    EXPECT_EQ(run.Sys().macros.getCurVal().size(), 2u);
    EXPECT_EQ(run.Sys().commandMacros.getCurVal().size(), 1u);
}

TEST_F(BlockMacroCommandsTest, BlocksInputLockAndDeprecatedWords)
{
    const std::wstring main0(SysVars::kMainScreenSpace);
    struct Case
    {
        const char* what;
        std::wstring line;
        // 0 is the main script's line and -1 a line of a key binding, which has no script to read
        // a block from.
        int32_t source;
        CommandResult result;
        // Whether the main screen space is locked after the line. The state carries over from row
        // to row, so the rows cannot be reordered: "another word" expects the lock made two rows
        // earlier to remain.
        bool mainLocked;
    };
    const Case cases[] = {
        {"{ of the script", L"{", 0, CMD_OK, false},
        {"} of the script", L"}", 0, CMD_OK, false},
        {"{ with words after it", L"{ a b c", 0, CMD_OK, false},
        {"{ of a key binding", L"{", -1, CMD_INVALID_TOKENS, false},
        {"} of a key binding", L"}", -1, CMD_INVALID_TOKENS, false},
        {"keyTriggersActive false", L"keyTriggersActive false", 0, CMD_DEPRECATED, false},
        {"keyTriggersActive true", L"keyTriggersActive true", 0, CMD_DEPRECATED, false},
        {"unlock what is not locked", L"inputLock false", 0, CMD_OK, false},
        {"lock", L"inputLock true", 0, CMD_OK, true},
        {"lock again", L"inputLock true", 0, CMD_OK, true},
        {"another word", L"inputLock yes", 0, CMD_INVALID_TOKENS, true},
        {"unlock", L"inputLock false", 0, CMD_OK, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Line(c.line, c.source), c.result);
        EXPECT_EQ(run.Sys().input_locked_screenspaces.getCurVal().count(main0), c.mainLocked ? 1u : 0u);
        // Locking twice must not add a second entry, and no other screen space may be locked along
        // the way.
        EXPECT_LE(run.Sys().input_locked_screenspaces.getCurVal().size(), 1u);
    }
    // The deprecated lines, "keyTriggersActive false" among them, have not changed the variable.
    EXPECT_TRUE(run.Sys().keyTriggersActive.getCurVal());

    // The lock belongs to the name of the screen space that was on top.
    ASSERT_EQ(Line(L"screenSpaceStart menu"), CMD_OK);
    ASSERT_EQ(Line(L"inputLock true"), CMD_OK);
    ASSERT_EQ(Line(L"screenSpaceFin menu"), CMD_OK);
    // The lock was made while menu was on top and stays under that name after the screen space is
    // finished; the main one is not locked in its place.
    EXPECT_EQ(run.Sys().input_locked_screenspaces.getCurVal(), (std::unordered_set<std::wstring>{L"menu"}));
}

TEST_F(BlockMacroCommandsTest, ScriptIndex)
{
    run.log.Clear();
    // The main script reads at index 0, so 0 passes, 1 is an error and a word that is no number is
    // refused as a token.
    EXPECT_EQ(InTurn({L"checkScriptIndex 0", L"checkScriptIndex 1", L"checkScriptIndex first"}),
              (std::vector<CommandResult>{CMD_OK, CMD_ERROR, CMD_INVALID_TOKENS}));
    EXPECT_TRUE(run.log.Contains(L"[Execute_CheckParserIndex] cur parser idx:0 (wanted idx:1)\n("));

    // The called script reads one place up the stack.
    run.log.Clear();
    // Emptied so that the two results compared below are those of called.txt alone.
    tries.clear();
    run.Script("caller.txt", "script called.txt\nwait 1000000\n\n");
    main->warp_to_script(NFilepath(L"Scripts/caller.txt"), L"");
    // Lets the main parser read the new script whatever state the lines above left it in.
    main->setParserState(ParserState::PARSE_CONT);
    Play(5);
    // The called script's parser has index 1 above its caller's 0, so the same two checks now give
    // the opposite results.
    EXPECT_EQ(tries, (std::vector<CommandResult>{CMD_ERROR, CMD_OK}));
    EXPECT_TRUE(run.log.Contains(L"[Execute_CheckParserIndex] cur parser idx:1 (wanted idx:0)"));

    // No script reading (a key binding's line), then outside gameplay.
    EXPECT_EQ(Line(L"checkScriptIndex 0", -1), CMD_SCRIPT_ONLY);
    CoreHelper::CoreVars().gameplaymode = false;
    EXPECT_EQ(Line(L"checkScriptIndex 0"), CMD_PLAY_MODE_ONLY);
    // Put back so that the changed mode does not outlast the check.
    CoreHelper::CoreVars().gameplaymode = true;
}

} // namespace
