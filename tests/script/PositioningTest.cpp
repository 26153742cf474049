// Positioning a parser: at a line count, on a bookmark, in another script file, and the
// binding of passed values to a bookmark's parameters.

#include "script/Parser.h"

#include "expr/Token.h"
#include "expr/VNVar.h"
#include "foundation/CommandResult.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "resources/NFilepath.h"
#include "script/ParseHandler.h"
#include "script/ParserMgr.h"
#include "support/FailedCheckRecorder.h"
#include "support/ScriptRunner.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace krw;
using Texts = std::vector<std::wstring>;

// Lines 1..12: a block comment over lines 3-5, a scenario text over lines 7-9 ended by the
// "~" of line 10, bookmarks inside both, a bookmark declared twice.
constexpr const char* kBlocks = "bookmark top\n"        // 1
                                "t_rec a\n"             // 2
                                "/* open\n"             // 3
                                "bookmark in_comment\n" // 4
                                "close */\n"            // 5
                                "bookmark twice\n"      // 6
                                "\"Some text\n"         // 7
                                "bookmark in_text\n"    // 8
                                "more text\n"           // 9
                                "~bookmark tilde\n"     // 10
                                "bookmark twice // b\n" // 11
                                "bookmark last a b";    // 12

// Starts a runner whose main script is kBlocks and keeps its main parser at hand. The scripts are
// written before Start, and the parser is fetched after it, once there is one.
class PositioningTest : public ::testing::Test
{
public:
    // All that a jump may change about where the parser stands, compared as one value. Tests take
    // it before a failing call and compare it afterwards, so an unexpected change in any of the
    // four parts shows up.
    struct Position
    {
        int32_t readlineno;
        int32_t comment;
        bool scenario;
        std::wstring line;

        bool operator==(const Position&) const = default;
    };

protected:
    void SetUp() override
    {
        run.Script("main.txt", kBlocks);
        run.Script("other.txt", "t_rec o1\nbookmark there x\nt_rec o3\n");
        // The bytes ff and fe never occur in valid UTF-8. The space after them matters to the
        // compiler too: without it the letters of "bad" would be read as further hex digits of the
        // escape.
        run.game.Data("Scripts/bad.txt", std::string("bookmark x\n\xff\xfe bad\n"));
        ASSERT_TRUE(run.Start());
        parser = run.Main();
    }

    // The line text is included because the two kinds of jump differ in it: a jump to a bookmark
    // leaves the bookmark's line there, while a jump to a line number leaves it empty.
    Position Where() const
    {
        return {parser->readlineno, parser->_previous_command_result.getCurVal(), parser->parsing_scenario.getCurVal(),
                parser->GetCurrentLineText()};
    }

    // Hands out the live map of the current value and not a copy, so each call sees what the last
    // binding or reset left.
    Parser::Vars& Locals() { return parser->variables.getCurVal(); }

    krwtest::ScriptRunner run;
    std::shared_ptr<Parser> parser;
};

// The print of a position for failure messages.
void PrintTo(const PositioningTest::Position& p, std::ostream* os)
{
    *os << "{line " << p.readlineno << ", comment " << p.comment << ", scenario " << p.scenario << ", \""
        << NHelper::toUtf8(p.line) << "\"}";
}

TEST_F(PositioningTest, WarpToLine)
{
    const struct
    {
        int32_t count;
        int32_t readlineno;
        int32_t comment;
        bool scenario;
    } cases[] = {
        {0, 0, CMD_OK, false},
        {-1, 0, CMD_OK, false},
        {2, 2, CMD_OK, false},
        {3, 3, CMD_IN_BLOCK_COMMENT, false},
        {4, 4, CMD_IN_BLOCK_COMMENT, false},
        {5, 5, CMD_OK, false},
        {7, 7, CMD_OK, true},
        {9, 9, CMD_OK, true},
        {10, 10, CMD_OK, false},
        {12, 12, CMD_OK, false},
        {13, 13, CMD_OK, false}, // just past the last line
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(parser->warp_to_bookmark(L"last"));
        EXPECT_TRUE(parser->warp_to_line(c.count)) << c.count;
        EXPECT_EQ(Where(), (Position{c.readlineno, c.comment, c.scenario, L""})) << c.count;
        // Of the counts listed only 13 is end of file: the script has 12 lines, and having read
        // the last of them is not yet past the end.
        EXPECT_EQ(parser->isEOF(), c.readlineno > 12) << c.count;
    }

    // Past the position just after the last line: the line text is cleared first, the
    // position and block states stay.
    ASSERT_TRUE(parser->warp_to_bookmark(L"twice"));
    // Taken on a bookmark so that the line text is not empty; otherwise its clearing by the failed
    // jump could not be seen.
    const Position before = Where();
    EXPECT_FALSE(parser->warp_to_line(14));
    EXPECT_TRUE(run.log.Contains(L"could not jump to line: '14'. is eof."));
    EXPECT_EQ(Where(), (Position{before.readlineno, before.comment, before.scenario, L""}));
}

TEST_F(PositioningTest, TenLinesTakeElevenButNotTwelve)
{
    // The limit follows the script loaded at the moment and is its line count plus one: 11 here,
    // 13 for the main script. The text has no final line feed, and the size check confirms that it
    // makes ten lines.
    run.Script("ten.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
    ASSERT_TRUE(parser->warp_to_script(NFilepath(L"Scripts/ten.txt"), L""));
    ASSERT_EQ(parser->GetScriptLines().size(), 10u);
    EXPECT_TRUE(parser->warp_to_line(11));
    EXPECT_EQ(parser->readlineno, 11);
    EXPECT_FALSE(parser->warp_to_line(12));
    EXPECT_TRUE(run.log.Contains(L"could not jump to line: '12'. is eof."));
    EXPECT_EQ(parser->readlineno, 11);
}

TEST_F(PositioningTest, WarpToBookmark)
{
    const struct
    {
        const wchar_t* name;
        bool found;
        Position at;
    } cases[] = {
        {L"top", true, {1, CMD_OK, false, L"bookmark top"}},
        {L"twice", true, {6, CMD_OK, false, L"bookmark twice"}},
        {L"tilde", true, {10, CMD_OK, false, L"~bookmark tilde"}},
        {L"last", true, {12, CMD_OK, false, L"bookmark last a b"}},
        {L"in_comment", false, {}},
        {L"in_text", false, {}},
        {L"Top", false, {}},
        {L"nowhere", false, {}},
    };
    for (const auto& c : cases)
    {
        // From below the first declaration too: the search always starts at line 1.
        for (const int32_t from : {0, 11})
        {
            // The start is set again for every search, since a successful one moves the parser.
            // Starting at 11 lies below most declarations, so "top" is found from there only if
            // the search goes back to the beginning.
            ASSERT_TRUE(parser->warp_to_bookmark(L"twice"));
            ASSERT_TRUE(parser->warp_to_line(from));
            const Position before = Where();
            EXPECT_EQ(parser->warp_to_bookmark(c.name), c.found) << NHelper::toUtf8(c.name);
            // Not found: the position stays, the line text is cleared.
            const Position expected =
                c.found ? c.at : Position{before.readlineno, before.comment, before.scenario, L""};
            EXPECT_EQ(Where(), expected) << NHelper::toUtf8(c.name) << " from " << from;
        }
    }
    EXPECT_TRUE(run.log.Contains(
        L"[warp_to_bookmark] bookmark: 'nowhere' does not exist. \nscript will be in invalid state.\n("));
    // This line comes from the round that searched for "last" from 11; the log names both the line
    // left and the line reached.
    EXPECT_TRUE(
        run.log.Contains(L"\n[warp_to_bookmark] jumping from line:11 to found bookmark: 'last' (line:12)(main:"));

    // An empty label: the failed check "!bookmark.empty()", logged as an error (the script's
    // doing: no fatal box), and nothing changes, the line text included.
    ForgetReportedDataChecks();
    // The recorder stays empty while the log holds the message once, which shows the way this
    // check is reported. The check for a current line that is no bookmark, in
    // ParametersThatCannotBeBound, does reach the recorder.
    krwtest::FailedCheckRecorder checks;
    ASSERT_TRUE(parser->warp_to_bookmark(L"twice"));
    const Position before = Where();
    EXPECT_FALSE(parser->warp_to_bookmark(L""));
    EXPECT_EQ(Where(), before);
    EXPECT_TRUE(checks.Texts().empty());
    EXPECT_EQ(run.log.Count(L"FAILED CHECK: !bookmark.empty() \n"), 1u);
}

TEST_F(PositioningTest, AFailedJumpClearsTheEndOfFileAndTheLineTextAndKeepsThePosition)
{
    // At the end of the script, the end-of-file flag set.
    parser->setParserState(ParserState::PARSE_CONT);
    // This one tick runs the whole script. Afterwards readlineno is 12, which by count alone is
    // not past the end, so it is the separate flag that makes isEOF true here.
    run.Tick();
    ASSERT_TRUE(parser->isEOF());
    const Position before = Where();
    EXPECT_FALSE(parser->warp_to_bookmark(L"nowhere"));
    EXPECT_EQ(Where(), (Position{before.readlineno, before.comment, before.scenario, L""}));
    // The position is unchanged, yet the parser no longer reports end of file. After a failed jump
    // a caller therefore cannot take isEOF as proof that the script still has lines left to read.
    EXPECT_EQ(parser->readlineno, 12);
    EXPECT_FALSE(parser->isEOF()) << "on the last line, its flag cleared";
}

TEST_F(PositioningTest, PushScriptVarValues)
{
    // A global named g, used further down as an argument. No parameter of the bookmark "last" has
    // that name, so it does not get in the way of the bindings.
    run.Sys().variables.pushCurVal().emplace(L"g", VNVar(7, VNVarRange::TEMP_GLOBAL));

    // No values: nothing is bound, whatever the bookmark declares.
    ASSERT_TRUE(parser->warp_to_bookmark(L"last"));
    // The parameter names come from the current line, here "bookmark last a b", so a jump to the
    // bookmark has to come before any binding.
    EXPECT_TRUE(parser->PushScriptVarValues({}));
    EXPECT_TRUE(Locals().empty());

    // One value for two parameters.
    EXPECT_TRUE(parser->PushScriptVarValues({L"1 + 2"}));
    // Both parameters are bound although one value was passed. The value is evaluated first, so "1
    // + 2" arrives as the integer 3, and b, which has none, gets an undefined token instead of
    // being left out.
    ASSERT_EQ(Locals().size(), 2u);
    EXPECT_EQ(Locals().at(L"a").range, VNVarRange::TEMP_LOCAL);
    EXPECT_EQ(Locals().at(L"a").value->type, Calc::TokenType::INTEGER);
    EXPECT_EQ(Locals().at(L"a").value->number, 3.0);
    EXPECT_EQ(Locals().at(L"b").value->type, Calc::TokenType::UNDEFINED);
    EXPECT_EQ(Locals().at(L"b").value->literal, L"undefined");

    // A second binding to the same names: refused at the first of them.
    EXPECT_FALSE(parser->PushScriptVarValues({L"5"}));
    EXPECT_TRUE(run.log.Contains(L"script var: 'a' already exists! cannot overwrite. likely due to jump with var + "
                                 L"same name script var.\n("));

    // After a full reset the names bind again; extra values are ignored; a value that names
    // a variable binds that variable's own token.
    parser->ResetForJump(true);
    // No new jump is needed: the full reset empties the locals but leaves the current line, from
    // which the names are read again. The third value has no parameter and is dropped without
    // failing the call.
    EXPECT_TRUE(parser->PushScriptVarValues({L"g", L"\"two\"", L"3"}));
    ASSERT_EQ(Locals().size(), 2u);
    EXPECT_EQ(Locals().at(L"a").value->number, 7.0);
    // Compares addresses and not numbers: a and g hold the very same token object, so the argument
    // was not copied.
    EXPECT_EQ(Locals().at(L"a").value.get(), run.Sys().variables.getCurVal().at(L"g").value.get());
    EXPECT_EQ(Locals().at(L"b").value->type, Calc::TokenType::STRING);

    // A value that does not evaluate binds INVALID and the binding goes on.
    parser->ResetForJump(true);
    // A broken expression does not make the call return false. Only the type of the bound token
    // tells that "1 +" could not be evaluated, and the next parameter still receives its 2.
    EXPECT_TRUE(parser->PushScriptVarValues({L"1 +", L"2"}));
    EXPECT_EQ(Locals().at(L"a").value->type, Calc::TokenType::INVALID);
    EXPECT_EQ(Locals().at(L"b").value->number, 2.0);
}

TEST_F(PositioningTest, ParametersThatCannotBeBound)
{
    run.Sys().variables.pushCurVal().emplace(L"g", VNVar(7, VNVarRange::TEMP_GLOBAL));
    // Each line fails for a reason of its own: a parameter named like an existing global, a name
    // that begins with a digit, and a line that is no bookmark.
    run.Script("params.txt", "bookmark clash a g c\nbookmark bad a 1x\nt_rec not a bookmark\n");
    ASSERT_TRUE(parser->warp_to_script(NFilepath(L"Scripts/params.txt"), L"clash"));

    EXPECT_FALSE(parser->PushScriptVarValues({L"1", L"2", L"3"}));
    EXPECT_TRUE(run.log.Contains(L"script var: 'g' already exists as type: TEMP_GLOBAL. cannot overwrite. \n("));
    // Binding goes from left to right and is not undone on failure. a is bound, g is refused, and
    // c is never reached, so a caller that gets false may find some of the parameters set.
    EXPECT_EQ(Locals().size(), 1u) << "the names before the failure stay bound";
    EXPECT_EQ(Locals().count(L"a"), 1u);

    // Without this reset the a left over from the failed call would be refused first, and the test
    // would not get as far as the name 1x.
    parser->ResetForJump(true);
    ASSERT_TRUE(parser->warp_to_bookmark(L"bad"));
    EXPECT_FALSE(parser->PushScriptVarValues({L"1", L"2"}));
    EXPECT_TRUE(run.log.Contains(L"'1x' is not a valid variable name\n("));

    krwtest::FailedCheckRecorder checks;
    parser->ResetForJump(true);
    // A jump to a line number also empties the current line text, so there is nothing left in it
    // that could match a bookmark command.
    ASSERT_TRUE(parser->warp_to_line(3));
    EXPECT_FALSE(parser->PushScriptVarValues({L"1"})) << "the current line is no bookmark line";
    ASSERT_EQ(checks.Texts().size(), 1u);
    EXPECT_NE(checks.Texts()[0].find(L"checkCommandMatch(bookmark_tokens)"), std::wstring::npos);
    EXPECT_TRUE(Locals().empty());
}

TEST_F(PositioningTest, WarpToScript)
{
    const std::wstring other = NFilepath(L"Scripts/other.txt").filepath_from_krw_top();
    // Both block states are set as if the parser stood inside a comment and a scenario text.
    // Neither belongs to the new script, so the jump has to clear them.
    parser->_previous_command_result.setCurVal(CMD_IN_BLOCK_COMMENT);
    parser->parsing_scenario.setCurVal(true);

    ASSERT_TRUE(parser->warp_to_script(NFilepath(L"Scripts/other.txt"), L""));
    EXPECT_EQ(parser->GetCustomId(), other);
    EXPECT_EQ(parser->GetFilepath().filepath_from_krw_top(), other);
    EXPECT_EQ(Where(), (Position{0, CMD_OK, false, L""}));
    EXPECT_EQ(parser->_previous_command_result.History().size(), 0u) << "only the initial values remain";
    EXPECT_TRUE(
        run.log.Contains(L"[warp_to_script] script jump complete. current_script:'" + other + L"', bookmark:''"));

    // The bookmark becomes part of the custom id, after the path and a space, while the file path
    // stays without it. The position is the bookmark's line and not the top of the file.
    ASSERT_TRUE(parser->warp_to_script(NFilepath(L"Scripts/main.txt"), L"twice"));
    EXPECT_EQ(parser->GetCustomId(), NFilepath(L"Scripts/main.txt").filepath_from_krw_top() + L" twice");
    EXPECT_EQ(Where(), (Position{6, CMD_OK, false, L"bookmark twice"}));
}

// A script with bytes that are not UTF-8 reads as the one text "invalid_string": its bookmarks
// are gone, so a jump to one fails (the file stays loaded at its start); a jump to its start
// finds that text.
TEST_F(PositioningTest, AScriptWithBadBytesReadsAsInvalidString)
{
    // The bookmark x stands on a line of its own with valid text, but it is lost as well, because
    // the replacement covers the whole file and not just the line with the bad bytes.
    EXPECT_FALSE(parser->warp_to_script(NFilepath(L"Scripts/bad.txt"), L"x"));
    EXPECT_EQ(parser->GetScriptLines(), (Texts{L"invalid_string"})) << "the file stays loaded, at its start";
    ASSERT_TRUE(parser->warp_to_script(NFilepath(L"Scripts/bad.txt"), L""));
    EXPECT_EQ(parser->GetScriptLines(), (Texts{L"invalid_string"}));
}

TEST_F(PositioningTest, AScriptThatCannotBeReadChangesNothing)
{
    ASSERT_TRUE(parser->warp_to_bookmark(L"twice"));
    const Position before = Where();
    const std::wstring id = parser->GetCustomId();
    const Texts lines = parser->GetScriptLines();

    EXPECT_FALSE(parser->warp_to_script(NFilepath(L"Scripts/missing.txt"), L""));
    // The requested bookmark is empty, so the reason in brackets follows directly after
    // "dest-bookmark: ".
    const std::wstring failed = L"[Parser::warp_to_script] FAILED! dest-script:/scripts/missing.txt, dest-bookmark: "
                                L"(could not read text file)\n(";
    // Exactly one such line is expected, so the loop below finds a message to test and cannot pass
    // by finding none.
    EXPECT_EQ(run.log.Count(failed), 1u);
    // The line's place names the function that failed.
    for (const std::wstring& text : run.log.Texts())
        if (text.find(failed) != std::wstring::npos)
        {
            EXPECT_TRUE(text.ends_with(L":warp_to_script)")) << NHelper::toUtf8(text);
        }
    // Position, id, path and lines are all compared because a partial change, such as a new id
    // over the old lines, would leave the parser describing a script it does not hold.
    EXPECT_EQ(Where(), before);
    EXPECT_EQ(parser->GetCustomId(), id);
    EXPECT_EQ(parser->GetFilepath().filepath_from_krw_top(), L"/scripts/main.txt");
    EXPECT_EQ(parser->GetScriptLines(), lines);
}

TEST_F(PositioningTest, AMissingBookmarkInAnotherScriptLeavesThatScriptLoadedAtItsTop)
{
    ASSERT_TRUE(parser->warp_to_bookmark(L"twice"));
    // The return value is false as it is for an unreadable file, but the outcome differs: the new
    // script is loaded before its bookmark is looked up, and nothing is rolled back. A caller must
    // not assume after false that the old script is still there.
    EXPECT_FALSE(parser->warp_to_script(NFilepath(L"Scripts/other.txt"), L"nowhere"));
    EXPECT_TRUE(run.log.Contains(
        L"[warp_to_bookmark] bookmark: 'nowhere' does not exist. \nscript will be in invalid state.\n("));
    EXPECT_EQ(Where(), (Position{0, CMD_OK, false, L""}));
    // The id already names the bookmark that was not found, so it does not tell whether the jump
    // reached it.
    EXPECT_EQ(parser->GetCustomId(), L"/scripts/other.txt nowhere");
    EXPECT_EQ(parser->GetFilepath().filepath_from_krw_top(), L"/scripts/other.txt");
    EXPECT_EQ(parser->GetScriptLines(), (Texts{L"t_rec o1", L"bookmark there x", L"t_rec o3"}));
    EXPECT_FALSE(run.log.Contains(L"[warp_to_script] script jump complete."));
}

// The block states and bookmarks the cached index gives are those of a scan from the first
// line, on scripts made of every kind of line the scan tells apart.
TEST_F(PositioningTest, TheIndexAnswersAsTheScan)
{
    const Texts kinds = {L"t_rec x",     L"/* open",         L"close */",      L"/* one */",     L"\"text",
                         L"-\"more",     L"~",               L"~\"again",      L"bookmark b0",   L"bookmark b1 p",
                         L"~bookmark b2", L"  bookmark b3  ", L"bookmark",     L"*/",            L"",
                         L"\tbookmark b0 // again"};
    // The fixed seed makes every run use the same scripts. The standard fixes the output of
    // mt19937 as well, and taking remainders avoids the distribution classes, whose results may
    // differ between libraries.
    std::mt19937 random(20261213);
    for (int script = 0; script < 40; ++script)
    {
        std::wstring text;
        const int count = 1 + static_cast<int>(random() % 30);
        for (int i = 0; i < count; ++i)
            text += kinds[random() % kinds.size()] + L"\n";
        // Replaces the content of the same parser in every round, so an index left over from the
        // script before would give wrong answers here.
        parser->create_content_from_text(text);
        const Texts& lines = parser->GetScriptLines();

        // The scan, as written down for a single position.
        struct State
        {
            int32_t comment = 0;
            bool scenario = false;
        };
        // Starts with the state before any line, so after[n] is the state once n lines are read
        // and the vector has one entry more than the script has lines.
        std::vector<State> after{State{}};
        std::map<std::wstring, int32_t> first;
        State state;
        for (size_t n = 0; n < lines.size(); ++n)
        {
            // Trimming comes first, so that an indented "  bookmark b3  " or the one behind a tab
            // counts like an unindented one.
            const std::wstring line = NHelper::trim(lines[n]);
            Texts tokens = ParseHandler::Tokenize(line, false, false);
            if (state.comment == 4)
            {
                if (line.size() >= 2 && line.ends_with(L"*/"))
                    state.comment = 0;
            }
            else
            {
                // The "~" is handled first and then removed, so the rest of the line is judged as
                // if it stood alone. "~\"again" thus ends one text and begins another, and
                // "~bookmark b2" declares b2 even within a text.
                if (!tokens.empty() && tokens[0].starts_with(L'~'))
                {
                    state.scenario = false;
                    tokens[0].erase(0, 1);
                }
                // While a text is running, neither a comment opening nor a bookmark is recognised;
                // only "~" ends it.
                if (!tokens.empty() && (tokens[0].starts_with(L'"') || tokens[0].starts_with(L"-\"")))
                    state.scenario = true;
                else if (!state.scenario)
                {
                    if (!tokens.empty() && tokens[0].starts_with(L"/*"))
                        state.comment = 4;
                    // A bare "bookmark" has no second token and declares nothing. n counts from 0
                    // and line numbers from 1, so the first line is stored as 1, and try_emplace
                    // keeps the first declaration when a name comes again.
                    if (tokens.size() >= 2 && tokens[0] == L"bookmark")
                        first.try_emplace(tokens[1], static_cast<int32_t>(n + 1));
                }
            }
            after.push_back(state);
        }

        // Goes through every count from 0 up to the number of lines, so each position in the
        // script is compared and not only the last.
        for (size_t count = 0; count < after.size(); ++count)
        {
            ASSERT_TRUE(parser->warp_to_line(static_cast<int32_t>(count)));
            EXPECT_EQ(parser->_previous_command_result.getCurVal(), after[count].comment) << script << ":" << count;
            EXPECT_EQ(parser->parsing_scenario.getCurVal(), after[count].scenario) << script << ":" << count;
        }
        // Names that happen not to occur in a script, or occur only inside a comment or a text,
        // are asked for too, so the jump must fail exactly where the scan found no declaration.
        for (const wchar_t* name : {L"b0", L"b1", L"b2", L"b3"})
        {
            const auto found = first.find(name);
            EXPECT_EQ(parser->warp_to_bookmark(name), found != first.end()) << script << " " << NHelper::toUtf8(name);
            if (found != first.end())
            {
                EXPECT_EQ(parser->readlineno, found->second) << script << " " << NHelper::toUtf8(name);
            }
        }
    }
}

} // namespace
