// Dialogue from CSV text tables: the CSV manager's reads on a small table with an "en" and
// a "ja" column, and the commands that load a table, choose the column and show its rows.

#include "commands/entity/TextCommandsFixture.h"

#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "expr/VNVar.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "lua/CSVMgr.h"
#include "resources/NFilepath.h"
#include "script/Parser.h"
#include "text/Font.h"

#include <fmt/format.h>

using namespace krw;
using namespace texttest;

namespace {

// Writes three small CSV tables into the game's data, then reads them through the manager itself
// and through script commands. The manager keeps one column to read and, for a loaded table, the
// next row. A column must be set before a load can succeed; get_line takes a given row, while
// get_next_line takes the next one and steps on. Rows count from 0 below the header.
class TextTablesTest : public TextCommandsFixture
{
protected:
    TextTablesTest()
    {
        std::string csv = "en,ja\n";
        for (int row = 0; row < 13; ++row)
            csv += fmt::format("en {},ja {}\n", row, row);
        csv += "abcdefghijklmno,\"x, y\"\n";      // row 13: too long for the small textbox
        csv += "{{who}} waves,\xff\xfe\n";        // row 14: an expression; bytes that are no UTF-8
        _engine.Game().Data("Scripts/story.csv", csv);
        _engine.Game().Data("Scripts/other.csv", "en,ja\nhi,yo\n");
        // A cell of 20000 bytes.
        _engine.Game().Data("Scripts/long.csv", "en,ja\n" + std::string(20000, 'a') + ",x\n");
    }

    void SetUp() override
    {
        TextCommandsFixture::SetUp();
        MakeTextbox(L"tb", 1200, 300);
        // The last argument, false, keeps box from becoming the current textbox, so commands that
        // name no textbox go to tb.
        MakeTextbox(L"box", 1200, 300, 20, L"DejaVuSansMono.ttf", NType::textbox, false);
        Vars().variables.pushCurVal().emplace(L"who", VNVar(std::wstring(L"Ann"), VNVarRange::TEMP_GLOBAL));
    }

    static CCSVMgr& Tables() { return CCSVMgr::GetInstance(); }
    static NFilepath Story() { return NFilepath::EvalKrwPath(L"Scripts/", L"story.csv"); }

    // Loads the table as a script does: the fetch, then the command again.
    void Load(const std::wstring& column, int32_t nextRow)
    {
        // The column comes first because a load is refused when the header lacks the column that
        // is set.
        ASSERT_EQ(Run(L"textTableColumn " + column), CMD_OK);
        const std::wstring load = L"textTableLoad story.csv " + std::to_wstring(nextRow);
        const CommandResult first = Run(load);
        // A load that needs no fetch answers CMD_OK on the first run; otherwise the same line must
        // run twice, with the worker drained and the parser resumed in between.
        if (first == CMD_WAIT_FETCH)
        {
            ASSERT_TRUE(_engine.DrainWorker());
            Resume();
            ASSERT_EQ(Run(load), CMD_OK);
        }
        else
            ASSERT_EQ(first, CMD_OK);
    }
};

TEST_F(TextTablesTest, ReadingCells)
{
    // Before any column is set only a header with an empty cell would do.
    const NFilepath other = NFilepath::EvalKrwPath(L"Scripts/", L"other.csv");
    EXPECT_FALSE(Tables().loadcsv(other, 0));
    EXPECT_TRUE(_log.Contains(L"[loadcsv] csv column doesn't exist: '' (filename: '" + other.filepath_from_krw_top() +
                              L"')"));

    EXPECT_EQ(Tables().SetColumnToRead(L""), 0);
    EXPECT_TRUE(_log.Contains(L"cannot have empty column name"));
    // The result tells three cases apart: 0 for a refused name, 2 for a changed column, 1 for the
    // column already set.
    EXPECT_EQ(Tables().SetColumnToRead(L"en"), 2);
    EXPECT_EQ(Tables().SetColumnToRead(L"en"), 1);

    // A table never loaded is loaded by a read of a given row.
    EXPECT_EQ(Tables().get_line(Story(), 3), L"en 3");
    // Reading row 3 by number did not move the table's own counter, which still stands at row 0.
    EXPECT_EQ(Tables().get_next_line(Story()), std::make_pair(0, std::wstring(L"en 0")));
    EXPECT_EQ(Tables().get_line(Story(), 14), L"Ann waves");
    EXPECT_FALSE(Tables().get_line(Story(), 15));
    EXPECT_TRUE(_log.Contains(L"could not read line idx: 15 (from: '" + Story().filepath_from_krw_top() + L"')"));

    // Loading again sets the counter: row 14 is read once, the counter moves to 15, and there is
    // no such row.
    ASSERT_TRUE(Tables().loadcsv(Story(), 14));
    EXPECT_EQ(Tables().get_next_line(Story()), std::make_pair(14, std::wstring(L"Ann waves")));
    EXPECT_FALSE(Tables().get_next_line(Story()));
    EXPECT_TRUE(_log.Contains(L"could not read to line idx: 15"));

    EXPECT_EQ(Tables().SetColumnToRead(L"ja"), 2);
    EXPECT_EQ(Tables().get_line(Story(), 13), L"x, y");
    // A cell that is not valid UTF-8 still counts as read and gives this fixed text instead of a
    // failure.
    EXPECT_EQ(Tables().get_line(Story(), 14), L"invalid_string");

    const struct
    {
        const wchar_t* path;
        int32_t next;
        const wchar_t* message;
    } refused[] = {
        {L"story.csv", -1, L"next_line_to_read: -1 < 0"},
        {L"none.csv", 0, L"could not get stream for: "},
    };
    for (const auto& c : refused)
    {
        EXPECT_FALSE(Tables().loadcsv(NFilepath::EvalKrwPath(L"Scripts/", c.path), c.next)) << NHelper::toUtf8(c.path);
        EXPECT_TRUE(_log.ErrorsLoggedIn(c.message, L"loadcsv")) << NHelper::toUtf8(c.path);
    }
    EXPECT_FALSE(Tables().get_next_line(NFilepath::EvalKrwPath(L"Scripts/", L"none.csv")));
    EXPECT_TRUE(_log.Contains(L"file not loaded"));

    // Setting the column checks no table, so fr is taken as a change and the failure comes at the
    // next read.
    EXPECT_EQ(Tables().SetColumnToRead(L"fr"), 2);
    EXPECT_FALSE(Tables().get_line(Story(), 1));
    EXPECT_TRUE(_log.Contains(L"[get_line] csv column doesn't exist: 'fr'"));
}

TEST_F(TextTablesTest, ShowingRows)
{
    Load(L"en", 0);
    // The lines run in order on the same two textboxes, so a refused line must leave both texts as
    // they were. Reads without a row number share one counter: tb takes rows 0 and 1, the explicit
    // 12 leaves the counter alone, then tb continues with 2 and box with 3.
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        const wchar_t* tb;
        const wchar_t* box;
    } script[] = {
        {L"textTableLine story.csv", CMD_OK, L"en 0", L""},
        {L"textTableLine story.csv", CMD_OK, L"en 1", L""},
        {L"textTableLine box story.csv 12", CMD_OK, L"en 1", L"en 12"},
        {L"textTableLineCont story.csv", CMD_OK, L"en 1en 2", L"en 12"},
        {L"textTableLineCont box \"story.csv\"", CMD_OK, L"en 1en 2", L"en 12en 3"},
        {L"textTableLine box", CMD_INVALID_TOKENS, L"en 1en 2", L"en 12en 3"},
        {L"textTableLine nobody story.csv", CMD_ERROR, L"en 1en 2", L"en 12en 3"},
        // The failed row is read again.
        {L"textTableLine story.csv", CMD_OK, L"en 4", L"en 12en 3"},
        {L"textTableLine story.csv 99", CMD_ERROR, L"en 4", L"en 12en 3"},
        {L"textTableLine other.csv", CMD_ERROR, L"en 4", L"en 12en 3"},
        {L"-\"plain", CMD_ERROR, L"en 4", L"en 12en 3"},
    };
    for (const auto& c : script)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        EXPECT_EQ(Run(c.line), c.result);
        EXPECT_EQ(ShownText(L"tb"), c.tb);
        EXPECT_EQ(ShownText(L"box"), c.box);
        EXPECT_FALSE(Main().parsing_scenario.getCurVal()) << "table lines start no text block";
    }
    EXPECT_TRUE(_log.ErrorsLoggedIn(
        L"cannot continue a regular scenario line from a textbox using a text table line. name: 'tb'", L"Handle_line"));
    // The two entries stand for rows 12 and 3, which box shows; the refused lines added nothing.
    EXPECT_EQ(Textbox(L"box")->GetState().table_text_infos.size(), 2u);

    // Both pages are rebuilt in the new column at once; the same column again changes nothing.
    ASSERT_TRUE(Textbox(L"box")->ShowText(L"!", false, false, false));
    // The rebuild drops the "!" because it came from no table row, and shows the new text whole
    // without a reveal.
    EXPECT_EQ(Run(L"textTableColumn ja"), CMD_OK);
    EXPECT_EQ(ShownText(L"tb"), L"ja 4");
    EXPECT_EQ(ShownText(L"box"), L"ja 12ja 3");
    EXPECT_FALSE(Textbox(L"box")->IsRevealingText());
    // The "!" is added again as a marker: it would vanish if setting the same column rebuilt the
    // page.
    ASSERT_TRUE(Textbox(L"box")->ShowText(L"!", false, false, false));
    EXPECT_EQ(Run(L"textTableColumn ja"), CMD_OK);
    EXPECT_EQ(ShownText(L"box"), L"ja 12ja 3!");

    // A column the table lacks: the redisplay fails.
    EXPECT_EQ(Run(L"textTableColumn \"ja\""), CMD_ERROR);
}

TEST_F(TextTablesTest, LoadTokens)
{
    ASSERT_EQ(Run(L"textTableColumn en"), CMD_OK);
    EXPECT_EQ(Run(L"textTableLoad story.csv first"), CMD_INVALID_TOKENS);
    Load(L"en", 5);
    // The refused load leaves the earlier one in force, so the next row is still 5.
    EXPECT_EQ(Run(L"textTableLoad story.csv -1"), CMD_ERROR);
    ASSERT_EQ(Run(L"textTableLine story.csv"), CMD_OK);
    EXPECT_EQ(ShownText(L"tb"), L"en 5");
}

// A long cell is read whole.
TEST_F(TextTablesTest, ALongCellIsReadWhole)
{
    ASSERT_EQ(Run(L"textTableColumn en"), CMD_OK);
    const NFilepath table = NFilepath::EvalKrwPath(L"Scripts/", L"long.csv");
    const std::optional<std::wstring> cell = Tables().get_line(table, 0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(*cell, std::wstring(20000, L'a'));
}

TEST_F(TextTablesTest, AnOverflowingRowIsReadAgainAfterTheStop)
{
    const int32_t advance =
        int32_t(Textbox(L"tb")->GetState().face_settings.getFont()->getGlyph(U'a', 20u, false, 0.f).advance);
    MakeTextbox(L"small", advance * 10 - 1, 30, 20, L"DejaVuSansMono.ttf", NType::textbox, false);
    Load(L"en", 13);
    const ParseInfo line(L"textTableLine small story.csv");
    // The row has fifteen letters: ten fill the page and the line stops with CMD_RETRY, and
    // running the same line after the resume shows the other five.
    EXPECT_EQ(ExecuteLine(line), CMD_RETRY);
    EXPECT_TRUE(Stopped());
    EXPECT_EQ(ShownText(L"small"), L"abcdefghij");

    Resume();
    EXPECT_EQ(ExecuteLine(line), CMD_OK);
    EXPECT_EQ(ShownText(L"small"), L"klmno");
    // Row 14 comes next, so the two runs above used up row 13 just once.
    ASSERT_EQ(Run(L"textTableLine story.csv"), CMD_OK);
    EXPECT_EQ(ShownText(L"tb"), L"Ann waves");
}

} // namespace
