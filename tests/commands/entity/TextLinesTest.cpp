// Dialogue lines through the command table and the script reader: what the textbox shows,
// what the backlog records, what reaches the clipboard, when the parser stops, and the
// escapes and string macros of the text.

#include "commands/entity/TextCommandsFixture.h"

#include "buffers/TextureMgr.h"
#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "commands/entity/CmdHandlerText.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "foundation/Log.h"
#include "objects/ObjHelper.h"
#include "resources/LogMgr.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "text/Backlog.h"
#include "text/Font.h"

#include <optional>

using namespace krw;
using namespace texttest;

namespace {

// Gives each test a wide current textbox "tb" and an attached backlog. Reset brings these back to
// empty between the rows of a table, so one row's page, backlog and parser state don't reach the
// next.
class TextLinesTest : public TextCommandsFixture
{
protected:
    void SetUp() override
    {
        TextCommandsFixture::SetUp();
        MakeTextbox(L"tb", 1200, 300);
        AttachBacklog();
        // Last in the setup, so that the lists compared later hold only texts offered by the
        // test's own lines.
        Clipboard().clear();
    }

    // A fresh page and backlog, the parser reading.
    void Reset()
    {
        // Goes first: the backlog and the clipboard are emptied after it, so nothing this empty
        // page might leave there survives.
        ASSERT_TRUE(Textbox(L"tb")->ShowText(L"", true, false, false));
        // A page still marked as coming from a text table would refuse a plain `-"` continuation
        // in the next row.
        Textbox(L"tb")->GetState().table_text_infos.clear();
        Backlog().Reset();
        Clipboard().clear();
        Resume();
    }
};

TEST_F(TextLinesTest, EscapesAndMacros)
{
    // Backslashes are doubled for C++, so the first row is the script text a\nb. An escaped
    // backslash is left as one, an escaped `<` keeps its backslash, an unknown escape goes
    // together with its letter, and a lone backslash at the end is dropped. Carriage returns
    // vanish. Outer quotes are taken off only as a pair, and double braces are replaced by the
    // value of their expression.
    const struct
    {
        const wchar_t* text;
        const wchar_t* out;
        // Set by \c and \w, which leave the text themselves: "\c\w" gives an empty text with both
        // flags set.
        bool continueFlag;
        bool waitFlag;
    } cases[] = {
        {L"a\\nb", L"a\nb", false, false},
        {L"a\\\\nb", L"a\\nb", false, false},
        {L"\\<b>bold\\</b>", L"\\<b>bold\\</b>", false, false},
        {L"go\\c", L"go", true, false},
        {L"go\\w on", L"go on", false, true},
        {L"\\c\\w", L"", true, true},
        {L"a\\qb", L"ab", false, false},
        {L"end\\", L"end", false, false},
        {L"one\r\ntwo\r", L"one\ntwo", false, false},
        {L"\"say \\\"hi\\\"\"", L"say \"hi\"", false, false},
        {L"\"open", L"\"open", false, false},
        {L"closed\"", L"closed\"", false, false},
        {L"{{1 + 2}} apples", L"3 apples", false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.text));
        // The ParseInfo is the same for every row; the text under test is the second argument.
        const TextEscapes escaped = ApplyTextEscapes(ParseInfo(L"\"x"), c.text);
        EXPECT_EQ(escaped.text, c.out);
        EXPECT_EQ(escaped.continue_flag, c.continueFlag);
        EXPECT_EQ(escaped.wait_flag, c.waitFlag);
    }

    // String macros apply in order, each to what the one before left; a pattern that does
    // not compile is skipped with its line, and the others still apply.
    MacroTable& macros = Vars().stringMacros.pushCurVal();
    // Order matters: "cat" becomes "dog" here and the last macro turns that into "wolf". With the
    // two swapped the result would stay "a dog".
    macros.Set(L"cat", {L"dog", L""});
    // An unclosed group and bracket, so the pattern can't compile as a regular expression.
    macros.Set(L"([", {L"never", L""});
    macros.Set(L"dog", {L"wolf", L""});
    EXPECT_EQ(ApplyTextEscapes(ParseInfo(L"\"x"), L"a cat\\n").text, L"a wolf\n");
    EXPECT_TRUE(_log.Contains(L"invalid macro expression. src:([, dest:never"));

    // The table is still filled; only the parser's switch is off, and "cat" stays as it is.
    Main().using_macros.setCurVal(false);
    EXPECT_EQ(ApplyTextEscapes(ParseInfo(L"\"x"), L"a cat").text, L"a cat");
}

// Every wait method with every flag, for a new page, a blank line, a continuation and a
// row of a text table.
TEST_F(TextLinesTest, WhatALineShowsRecordsAndWhetherItStops)
{
    constexpr auto none = TextAutoWaitMethod::none;
    constexpr auto m1 = TextAutoWaitMethod::method1;
    constexpr auto m2 = TextAutoWaitMethod::method2;
    // The rows follow three rules. With no method only \w stops. With method1 a text line stops
    // unless it has \c, \w wins over \c, and a blank line runs on. With method2 a text line stops
    // only for \w, while a blank script line stops and a blank table row does not.
    const struct
    {
        TextAutoWaitMethod method;
        const wchar_t* before; // a line run first, or null
        const wchar_t* line;
        // Such a row is handed to Handle_line with the table's path and row number instead of
        // going through Run.
        bool tableLine;
        const wchar_t* shown;
        const wchar_t* backlog;
        bool stopped;
    } cases[] = {
        {none, nullptr, L"\"Hello", false, L"Hello", L"Hello", false},
        {none, nullptr, L"\"Hello\\c", false, L"Hello", L"Hello", false},
        {none, nullptr, L"\"Hello\\w", false, L"Hello", L"Hello", true},
        {none, nullptr, L"\"Hello\\c\\w", false, L"Hello", L"Hello", true},
        {none, nullptr, L"\"   ", false, L"", L"", false},
        {none, L"\"Hello", L"-\" more", false, L"Hello more", L"Hello more", false},
        {none, nullptr, L"\"Row", true, L"Row", L"Row", false},
        {m1, nullptr, L"\"Hello", false, L"Hello", L"Hello", true},
        {m1, nullptr, L"\"Hello\\c", false, L"Hello", L"Hello", false},
        {m1, nullptr, L"\"Hello\\w", false, L"Hello", L"Hello", true},
        {m1, nullptr, L"\"Hello\\c\\w", false, L"Hello", L"Hello", true},
        {m1, nullptr, L"\"   ", false, L"", L"", false},
        {m1, L"\"Hello\\c", L"-\" more", false, L"Hello more", L"Hello more", true},
        {m1, nullptr, L"\"Row", true, L"Row", L"Row", true},
        {m2, nullptr, L"\"Hello", false, L"Hello", L"Hello", false},
        {m2, nullptr, L"\"Hello\\c", false, L"Hello", L"Hello", false},
        {m2, nullptr, L"\"Hello\\w", false, L"Hello", L"Hello", true},
        {m2, nullptr, L"\"Hello\\c\\w", false, L"Hello", L"Hello", true},
        {m2, nullptr, L"\"   ", false, L"", L"", true},
        {m2, L"\"Hello", L"-\" more", false, L"Hello more", L"Hello more", false},
        {m2, nullptr, L"\"   ", true, L"", L"", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "method " << int(c.method) << " " << NHelper::toUtf8(c.line)
                                        << (c.tableLine ? " (table)" : ""));
        Reset();
        Vars().textAutoWait.setCurVal(c.method);
        if (c.before)
        {
            ASSERT_EQ(Run(c.before), CMD_OK);
            // Clears any stop of the first line, so Stopped below speaks only of the line under
            // test.
            Resume();
        }
        const TableTextInfo row{L"/Scripts/story.csv", 4};
        const CommandResult result = c.tableLine ? Handle_line(L"", ParseInfo(c.line), true, &row) : Run(c.line);
        EXPECT_EQ(result, CMD_OK);
        EXPECT_EQ(ShownText(L"tb"), c.shown);
        EXPECT_EQ(BacklogText(), c.backlog);
        EXPECT_EQ(Stopped(), c.stopped);
        // A script line leaves the parser inside a text block, where following lines count as
        // text; a table row does not.
        EXPECT_EQ(Main().parsing_scenario.getCurVal(), !c.tableLine);
        // Reset does not touch this flag, so it is cleared here before the next row.
        Main().parsing_scenario.setCurVal(false);
        EXPECT_EQ(Textbox(L"tb")->GetState().table_text_infos.size(), c.tableLine ? 1u : 0u);
    }
    // Counted over the whole table: none of the combinations may log an error.
    EXPECT_EQ(ErrorLines(), 0u);
}

// A blank line stops only if its number is at least the last blank line's plus 2, which makes a
// run of blank lines stop once. After 10 come 11 (below 12) and 12 (below 13), which run on, then
// 14 (12 + 2), which stops. After the jump back, 5 and 6 run on and 8 stops, because the memory
// has moved down to 6.
TEST_F(TextLinesTest, BlankLinesStopOncePerRun)
{
    Vars().textAutoWait.setCurVal(TextAutoWaitMethod::method2);
    const struct
    {
        int32_t lineNumber;
        bool stops;
    } lines[] = {
        {10, true}, {11, false}, {12, false}, {14, true},
        // After a jump back the line lies below the last one + 2: it only records itself.
        {5, false}, {6, false}, {8, true},
    };
    for (const auto& line : lines)
    {
        SCOPED_TRACE(line.lineNumber);
        // Set directly, not through Resume, which would also forget the last blank line and make
        // every line stop.
        Main().setParserState(ParserState::PARSE_CONT);
        Main().readlineno = line.lineNumber;
        // An ideographic space followed by a plain one still counts as blank.
        EXPECT_EQ(Run(L"\"\u3000 "), CMD_OK);
        EXPECT_EQ(Stopped(), line.stops);
        // The memory moves with every blank line, whether it stopped or not; the jump back depends
        // on that.
        EXPECT_EQ(Main().last_line_tried_blank_autowait.getCurVal(), line.lineNumber);
    }
    EXPECT_EQ(ShownText(L"tb"), L"");
    EXPECT_TRUE(Clipboard().empty());
}

// Each dot at the start of the text becomes a line feed, so two dots put "Hello" on the third
// line; a dot further in stays. The first quote of a line marks it as dialogue, so in `"Hello"`
// only the closing quote is left in the text and is shown. It takes a second opening quote to make
// a pair that is removed.
TEST_F(TextLinesTest, PrefixDotsQuotesAndClipboard)
{
    const struct
    {
        const wchar_t* line;
        const wchar_t* shown;
    } cases[] = {
        {L"\"..Hello", L"\n\nHello"},
        {L"\"...What?", L"\n\n\nWhat?"},
        {L"\"Hello\"", L"Hello\""},
        {L"\"\"Hello\"", L"Hello"},
        {L"\"a.b", L"a.b"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        Reset();
        EXPECT_EQ(Run(c.line), CMD_OK);
        EXPECT_EQ(ShownText(L"tb"), c.shown);
        // Each line offers one entry, the shown text in UTF-8 with its line feeds.
        EXPECT_EQ(Clipboard(), std::vector<std::string>{NHelper::toUtf8(c.shown)});
    }
}

TEST_F(TextLinesTest, ContinuationWithAutomaticNewline)
{
    Vars().textAutoNewline.setCurVal(true);
    ASSERT_EQ(Run(L"\"Hello"), CMD_OK);
    ASSERT_EQ(Run(L"-\"World"), CMD_OK);
    EXPECT_EQ(ShownText(L"tb"), L"Hello\nWorld");
    // The backlog got the appended part only, its line feed included.
    EXPECT_EQ(Backlog()._lines, (std::vector<std::wstring>{L"Hello", L"World"}));
    // Where the backlog entry is just "World", the clipboard text begins with the line feed that
    // the setting put in.
    EXPECT_EQ(Clipboard(), (std::vector<std::string>{"Hello", "\nWorld"}));

    // A new page has no automatic line feed.
    ASSERT_EQ(Run(L"\"Again"), CMD_OK);
    EXPECT_EQ(ShownText(L"tb"), L"Again");
}

TEST_F(TextLinesTest, OverflowWaitsAndShowsTheRestAsTheNextPage)
{
    // Ten characters a line, one line a page.
    const int32_t advance = int32_t(Textbox(L"tb")->GetState().face_settings.getFont()->getGlyph(U'a', 20u, false, 0.f)
                                        .advance);
    // Also becomes the current textbox, so the line goes there and not to "tb". With an advance of
    // 12 it is 119 wide: the tenth character is still expected on the line, the eleventh has to
    // go. The height of 30 holds one line of size 20.
    MakeTextbox(L"small", advance * 10 - 1, 30);
    const ParseInfo line(L"\"abcdefghijklmno");
    // CMD_RETRY means the line is not finished: the first ten characters are shown, the other five
    // are kept in text_overflow_next, and the parser stops for the reader.
    ASSERT_EQ(ExecuteLine(line), CMD_RETRY);
    EXPECT_TRUE(Stopped());
    EXPECT_EQ(ShownText(L"small"), L"abcdefghij");
    EXPECT_EQ(Textbox(L"small")->GetState().text_overflow_next, L"klmno");

    // Resumed, the parser runs the same segment again.
    Resume();
    // The second run does not start over but shows the kept rest. All of it fits, so the line ends
    // with CMD_OK and no stop.
    ASSERT_EQ(ExecuteLine(line), CMD_OK);
    EXPECT_EQ(ShownText(L"small"), L"klmno");
    EXPECT_FALSE(Stopped());
    EXPECT_EQ(BacklogText(), L"abcdefghij\nklmno");

    // Without the wait the cut text is gone.
    Vars().textOverflowAutoWait.setCurVal(false);
    // The same line now finishes in one run, cut after ten characters.
    ASSERT_EQ(ExecuteLine(line), CMD_OK);
    EXPECT_EQ(ShownText(L"small"), L"abcdefghij");
    EXPECT_FALSE(Stopped());
}

// With text of size 20 and a height of 5 not even one line fits. Waiting would repeat the same
// empty page forever, so the line has to end with CMD_OK, no stop and no kept rest.
TEST_F(TextLinesTest, APageOfWhichNothingFitsIsDropped)
{
    MakeTextbox(L"tiny", 400, 5);
    // Run twice to show that the message is logged only the first time.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(Run(L"\"Hello"), CMD_OK);
        EXPECT_FALSE(Stopped());
        EXPECT_TRUE(Textbox(L"tiny")->GetState().text_overflow_next.empty());
    }
    EXPECT_EQ(_log.Count(L"text does not fit textbox: 'tiny'. overflow dropped"), 1u);
}

// Each refused line must leave the page, the backlog, the clipboard and the parser state as
// "Before" left them.
TEST_F(TextLinesTest, RefusedLinesChangeNothing)
{
    ASSERT_EQ(Run(L"\"Before"), CMD_OK);
    MakeTextbox(L"label", -1, -1, 20, L"DejaVuSansMono.ttf", NType::text, false);
    MakeTextbox(L"fontless", 400, 100, 20, nullptr, NType::textbox, false);
    Textbox(L"tb")->GetState().text_overflow_next.clear();
    // "Before" has itself been offered to the clipboard, so the list is emptied before the refused
    // lines run.
    Clipboard().clear();
    const struct
    {
        const wchar_t* current;
        const wchar_t* line;
        // For the textbox without a font only the CMD_ERROR result is checked.
        const wchar_t* message; // null: none
    } cases[] = {
        {L"", L"\"Hello", L"no textbox exists with name: ''. cannot display line (curUseTextbox: '')"},
        {L"nobody", L"\"Hello", L"no textbox exists with name: ''. cannot display line (curUseTextbox: 'nobody')"},
        {L"label", L"-\"more", L"'text' objs cannot continue text. name: 'label'"},
        {L"fontless", L"\"Hello", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        _log.Clear();
        // The empty name and the unknown one fail alike; the bracketed part of the message is
        // where they differ.
        Vars().curUseTextareaName.setCurVal(c.current);
        EXPECT_EQ(Run(c.line), CMD_ERROR);
        if (c.message)
        {
            EXPECT_TRUE(_log.ErrorsLoggedIn(c.message, L"Handle_line"));
        }
        EXPECT_FALSE(Stopped());
    }

    // A plain continuation of a page that came from a text table.
    Vars().curUseTextareaName.setCurVal(L"tb");
    // Marks the page as filled from a table row, which is enough to have the continuation refused.
    Textbox(L"tb")->GetState().table_text_infos = {{L"/Scripts/story.csv", 1}};
    EXPECT_EQ(Run(L"-\"more"), CMD_ERROR);
    EXPECT_TRUE(_log.ErrorsLoggedIn(
        L"cannot continue a regular scenario line from a textbox using a text table line. name: 'tb'", L"Handle_line"));

    EXPECT_EQ(ShownText(L"tb"), L"Before");
    EXPECT_EQ(ShownText(L"label"), L"");
    EXPECT_EQ(BacklogText(), L"Before");
    EXPECT_TRUE(Clipboard().empty());
}

TEST_F(TextLinesTest, EveryStopAddsARollbackPoint)
{
    int points = 0;
    // The counter is a local captured by reference, so the adder is taken out again at the end of
    // the test.
    SetTextStopRollbackPointAdder([&points] { ++points; });
    Vars().rollbackPointAutoAddMethod.setCurVal(RollbackPointAutoAdd::on_text_line);
    Vars().textAutoWait.setCurVal(TextAutoWaitMethod::method1);
    for (const wchar_t* line : {L"\"one", L"\"two\\c", L"\"three"})
    {
        Resume();
        ASSERT_EQ(Run(line), CMD_OK);
    }
    // "one" and "three" stop under method1 and add a point each; "two" carries \c, runs on and
    // adds none.
    EXPECT_EQ(points, 2);

    Vars().textAutoWait.setCurVal(TextAutoWaitMethod::method2);
    Resume();
    // Resume has forgotten the last blank line, so the blank line at 40 stops and adds the third
    // point.
    Main().readlineno = 40;
    ASSERT_EQ(Run(L"\""), CMD_OK);
    EXPECT_EQ(points, 3);

    Vars().rollbackPointAutoAddMethod.setCurVal(RollbackPointAutoAdd::none);
    Resume();
    // The parser still stops for \w, but with automatic points off the count stays at 3.
    ASSERT_EQ(Run(L"\"four\\w"), CMD_OK);
    EXPECT_TRUE(Stopped());
    EXPECT_EQ(points, 3);
    SetTextStopRollbackPointAdder(nullptr);
}

TEST_F(TextLinesTest, SettingsCommands)
{
    const struct
    {
        const wchar_t* line;
        CommandResult result;
    } cases[] = {
        {L"textAutoWait 1", CMD_OK},
        {L"textAutoWait two", CMD_INVALID_TOKENS},
        {L"textAutoNewline true", CMD_OK},
        {L"textAutoNewline yes", CMD_INVALID_TOKENS},
        {L"textOverflowAutoWait false", CMD_OK},
        {L"textOverflowAutoWait 0", CMD_INVALID_TOKENS},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.line), c.result) << NHelper::toUtf8(c.line);
    // Each setting holds the value of its good line: the refused line that followed has not
    // changed it.
    EXPECT_EQ(Vars().textAutoWait.getCurVal(), TextAutoWaitMethod::method1);
    EXPECT_TRUE(Vars().textAutoNewline.getCurVal());
    EXPECT_FALSE(Vars().textOverflowAutoWait.getCurVal());
    // The method is one byte: a number outside 0 to 255 wraps into it.
    const struct
    {
        const wchar_t* line;
        // 257 - 256 gives 1 and 258 - 256 gives 2. A fraction is cut off, so 2.9 is stored as 2.
        int method;
    } stored[] = {
        {L"textAutoWait 0", 0}, {L"textAutoWait 257", 1}, {L"textAutoWait 258", 2},
        {L"textAutoWait -1", 255}, {L"textAutoWait 2.9", 2},
    };
    for (const auto& c : stored)
    {
        EXPECT_EQ(Run(c.line), CMD_OK) << NHelper::toUtf8(c.line);
        // Compared as a number, since 255 is none of the methods used here.
        EXPECT_EQ(static_cast<uint8_t>(Vars().textAutoWait.getCurVal()), c.method) << NHelper::toUtf8(c.line);
    }
}

TEST_F(TextLinesTest, ATextBlockRunsUntilTheTilde)
{
    namespace ph = ParseHandler;
    // The picture is cached, as the script's fetch would leave it.
    ASSERT_TRUE(CTextureMgr::GetInstance().GetResource(NFilepath(L"Images/room.png"), LIFETIME_DEFAULT));
    // In a block a line without a quote is appended as it is, with no space added: "Hello" and
    // "and welcome" join directly. A new `"` line starts a page. The tilde, even after blanks,
    // ends the block, and the rest of its line runs as a command.
    const struct
    {
        const wchar_t* line;
        const wchar_t* shown;
    } script[] = {
        {L"\"Hello", L"Hello"},
        {L"and welcome", L"Helloand welcome"},
        {L"-\" back", L"Helloand welcome back"},
        {L"\"New page", L"New page"},
        {L"  ~bg back room.png", L"New page"},
    };
    for (const auto& line : script)
    {
        SCOPED_TRACE(NHelper::toUtf8(line.line));
        ph::ParseInfo info(line.line, 0);
        // Goes through the script reader instead of Run, because a line without a quote is text
        // only while the reader is inside a block.
        EXPECT_EQ(ph::ParseLine(Main().unique_id, info, CMD_OK), CMD_OK);
        EXPECT_EQ(ShownText(L"tb"), line.shown);
    }
    EXPECT_FALSE(Main().parsing_scenario.getCurVal());
    const std::shared_ptr<NObj> back = CObjHelper::getObjWithName(L"back");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetNType(), NType::bg);
}

// What a player's log file holds for a script that gets its lines wrong: each error with
// the routine that refused the line.
TEST_F(TextLinesTest, ErrorLinesNameTheLineRoutineInTheLogFile)
{
    MakeTextbox(L"label", -1, -1, 20, L"DejaVuSansMono.ttf", NType::text, false);
    Vars().curUseTextareaName.setCurVal(L"");
    EXPECT_EQ(Run(L"\"Nobody listens"), CMD_ERROR);
    Vars().curUseTextareaName.setCurVal(L"label");
    EXPECT_EQ(Run(L"-\"and more"), CMD_ERROR);
    Vars().curUseTextareaName.setCurVal(L"tb");
    // The continuation is refused for the page's origin, so "tb" is marked as filled from a table
    // first.
    Textbox(L"tb")->GetState().table_text_infos = {{L"/Scripts/story.csv", 1}};
    EXPECT_EQ(Run(L"-\"more"), CMD_ERROR);

    // Closing writes every line queued (a line that waited would drop them).
    Log(LogType::Info, L"end of the bad script");
    CLogMgr::GetInstance().Close();
    const std::string debug = _engine.Game().ReadWritten("debug.txt");
    for (const char* message :
         {"no textbox exists with name: ''. cannot display line (curUseTextbox: '')",
          "'text' objs cannot continue text. name: 'label'",
          "cannot continue a regular scenario line from a textbox using a text table line. name: 'tb'"})
    {
        SCOPED_TRACE(message);
        const size_t at = debug.find(message);
        ASSERT_NE(at, std::string::npos) << debug;
        // The routine stands in brackets on a line after the message: the inner search finds the
        // line that starts with "(", the outer one its closing bracket. If no such line follows,
        // both searches end in npos, which the next check catches.
        const size_t end = debug.find(')', debug.find("\n(", at));
        ASSERT_NE(end, std::string::npos);
        // ":Handle_line" is 12 characters long, so the 12 before the bracket are compared and
        // whatever precedes the routine's name doesn't matter.
        EXPECT_EQ(debug.substr(end - 12, 12), ":Handle_line") << debug.substr(at, end - at + 1);
    }
}

} // namespace
