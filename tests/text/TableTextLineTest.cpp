// Text shown again from the CSV table cells it came from, with the escapes of the cells.

#include "text/TextboxFixture.h"

#include "lua/CSVMgr.h"
#include "resources/NFilepath.h"

#include <map>

namespace texttest {
namespace {

using namespace krw;

// Points the CSV manager's line source at a map, so a test decides what the cell at a path and row
// holds. The test lists cells in the textbox's table_text_infos, and DisplayTableTextLine fetches
// them, resolves their escapes and shows the joined text. The source captures the fixture, so it
// must be removed before the fixture goes.
class TableTextLineTest : public TextboxFixture
{
protected:
    void SetUp() override
    {
        TextboxFixture::SetUp();
        // Keys are paths written from the krw top, paired with the row; nullopt stands for a cell
        // that does not exist.
        CCSVMgr::GetInstance().SetLineSource([this](const NFilepath& path, int32_t row) -> std::optional<std::wstring> {
            const auto found = _cells.find({path.filepath_from_krw_top(), row});
            if (found == _cells.end())
                return std::nullopt;
            return found->second;
        });
    }
    void TearDown() override
    {
        CCSVMgr::GetInstance().SetLineSource(nullptr);
        TextboxFixture::TearDown();
    }

    std::map<std::pair<std::wstring, int32_t>, std::wstring> _cells;
};

TEST_F(TableTextLineTest, CellEscapes)
{
    struct Case
    {
        const wchar_t* cell;
        const wchar_t* shown;
    };
    // In the cell, a backslash and n become a line feed, a doubled backslash becomes one, \c and
    // \w vanish, and CR LF shrinks to LF.
    const Case cases[] = {
        {L"a\\nb", L"a\nb"},
        {L"a\\\\nb", L"a\\nb"},
        {L"a\\cb\\wc", L"abc"},
        {L"a\r\nb", L"a\nb"},
        {L"plain", L"plain"},
    };
    for (const Case& c : cases)
    {
        auto textbox = Make(0, 0);
        _cells[{L"/csv/lines.csv", 3}] = c.cell;
        textbox->GetState().table_text_infos = {{L"/csv/lines.csv", 3}};
        EXPECT_TRUE(textbox->DisplayTableTextLine()) << NHelper::toUtf8(c.cell);
        EXPECT_EQ(textbox->GetState().text, c.shown) << NHelper::toUtf8(c.cell);
        EXPECT_FALSE(textbox->IsRevealingText());
    }
}

TEST_F(TableTextLineTest, CellsJoinAndAMissingCellKeepsTheText)
{
    auto textbox = Make(0, 0);
    _cells[{L"/csv/a.csv", 1}] = L"first ";
    _cells[{L"/csv/b.csv", 2}] = L"second";
    sTextbox& state = textbox->GetState();
    ASSERT_TRUE(textbox->ShowText(L"old", true, false, true));
    state.table_text_infos = {{L"/csv/a.csv", 1}, {L"/csv/b.csv", 2}};
    EXPECT_TRUE(textbox->DisplayTableTextLine());
    EXPECT_EQ(state.text, L"first second");
    EXPECT_TRUE(state.cur_text_is_from_skippable_line) << "kept from the text it replaces";

    // The first two cells exist, yet one missing cell fails the call before the shown text
    // changes.
    state.table_text_infos.push_back({L"/csv/c.csv", 9});
    EXPECT_FALSE(textbox->DisplayTableTextLine());
    EXPECT_EQ(state.text, L"first second");

    // An empty list counts as success and does not clear the text.
    state.table_text_infos.clear();
    EXPECT_TRUE(textbox->DisplayTableTextLine());
    EXPECT_EQ(state.text, L"first second");
}

} // namespace
} // namespace texttest
