// The CSV table manager on tiny tables: loading, the column, reading rows one after the
// other or by number, and the "TextTables" element of a save.

#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "lua/CSVMgr.h"
#include "resources/NFilepath.h"
#include "resources/StreamLoadMgr.h"
#include "support/ScriptRunner.h"
#include "support/XmlText.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <optional>
#include <string>
#include <utility>

namespace {

using namespace krw;

using NextLine = std::optional<std::pair<int32_t, std::wstring>>;

// Data rows of lang.csv: 0 plain, 1 an expression and a quoted field, 2 no UTF-8 in "ja",
// 3 a row without a "ja" cell, 4 the last row.
constexpr std::string_view kLang = "en,ja\n"
                                   "hello,konnichiwa\n"
                                   "{{1 + 1}},\"quoted, cell\"\n"
                                   "plain,\xff\xfe\n"
                                   "short\n"
                                   "last,saigo\n";

// Each test gets its own game folder and its own table manager. The manager is declared after the
// runner, so it is destroyed first, while the runner still stands.
class CSVMgrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ForgetReportedDataChecks();
        run.Script("main.txt", "wait\n\n").Script("lang.csv", kLang).Script("b.csv", "en\nb0\nb1\n");
        // Would be found by "../x.csv" if the file layer let a path leave the data folder.
        run.game.File("x.csv", "en\nescaped\n");
        ASSERT_TRUE(run.Start());
    }
    void TearDown() override
    {
        // The message is evaluated only when the check fails, so front() is not reached on an
        // empty list.
        EXPECT_TRUE(run.app.FatalBoxes().empty()) << run.app.FatalBoxes().front();
    }

    // A bare name is taken under Scripts/, one with a leading slash from the top. The result is in
    // lower case, which is why the logs and saves below read /scripts/lang.csv.
    static NFilepath Table(const wchar_t* name) { return NFilepath::EvalKrwPath(L"Scripts/", name); }
    // The shape of a get_next_line result: the number of the row that was read, then its text.
    static NextLine Row(int32_t row, const wchar_t* text) { return std::make_pair(row, std::wstring(text)); }
    bool Logged(const std::wstring& text) const { return run.log.Contains(text); }

    krwtest::ScriptRunner run;
    CCSVMgr tables;
};

TEST_F(CSVMgrTest, ReadingByRow)
{
    // The data rows are numbered 0 to 4, so 5 is the first one past the end. Row 3 has an "en"
    // cell but no "ja" cell, and that fails with the same message as a row that does not exist.
    // The expression {{1 + 1}} comes back evaluated as 2, and bytes that are not UTF-8 come back
    // as a fixed text rather than as a failure.
    const struct
    {
        const wchar_t* column;
        int32_t row;
        std::optional<std::wstring> cell;
        const wchar_t* logged;
    } cases[] = {
        {L"en", 0, L"hello", L""},
        {L"ja", 0, L"konnichiwa", L""},
        {L"en", 1, L"2", L""},
        {L"ja", 1, L"quoted, cell", L""},
        {L"ja", 2, L"invalid_string", L""},
        {L"en", 3, L"short", L""},
        {L"ja", 3, std::nullopt, L"could not read line idx: 3 (from: '/scripts/lang.csv')"},
        {L"en", 5, std::nullopt, L"could not read line idx: 5 (from: '/scripts/lang.csv')"},
        {L"en", -1, std::nullopt, L"FAILED CHECK: line_to_read >= 0 "},
        {L"fr", 0, std::nullopt, L"[get_line] csv column doesn't exist: 'fr' (filename: '/scripts/lang.csv')"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.column) + " " + std::to_string(c.row));
        // Each case must see its own log lines, not those of the case before.
        run.log.Clear();
        // The table is loaded by the first case and stays loaded, so the "fr" case shows that the
        // column is checked at a read too, not just at a load.
        tables.SetColumnToRead(c.column);
        // The first read loads the table (next row 0).
        EXPECT_EQ(tables.get_line(Table(L"lang.csv"), c.row), c.cell);
        if (*c.logged)
        {
            EXPECT_TRUE(Logged(c.logged)) << NHelper::toUtf8(c.logged);
        }
        EXPECT_FALSE(run.log.Contains(L"INFO:")); // a failed check names no table
    }
    // get_line never moved the next row.
    tables.SetColumnToRead(L"en");
    EXPECT_EQ(tables.get_next_line(Table(L"lang.csv")), Row(0, L"hello"));
}

TEST_F(CSVMgrTest, ReadingOnAndPastTheEnd)
{
    EXPECT_EQ(tables.SetColumnToRead(L"en"), 2);
    // The second argument is the row that the next get_next_line returns.
    ASSERT_TRUE(tables.loadcsv(Table(L"lang.csv"), 0));
    const NextLine rows[] = {Row(0, L"hello"), Row(1, L"2"), Row(2, L"plain"), Row(3, L"short"), Row(4, L"last")};
    for (const NextLine& row : rows)
        EXPECT_EQ(tables.get_next_line(Table(L"lang.csv")), row);
    // Five rows have been read, so the next row is 5, which the table does not have.
    EXPECT_EQ(tables.get_next_line(Table(L"lang.csv")), std::nullopt);
    EXPECT_TRUE(run.log.ErrorsLoggedIn(L"could not read to line idx: 5", L"get_next_line"));

    // A row without a cell in the column fails with the same line and stays the next row.
    ASSERT_TRUE(tables.loadcsv(Table(L"lang.csv"), 3));
    EXPECT_EQ(tables.SetColumnToRead(L"ja"), 2);
    run.log.Clear();
    // Read twice on purpose: the same index in both messages shows that a failed read does not
    // move on to row 4.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(tables.get_next_line(Table(L"lang.csv")), std::nullopt);
    EXPECT_EQ(run.log.Count(L"could not read to line idx: 3"), 2u);
    // Changing the column leaves the next row alone, so row 3 can now be read from its "en" cell.
    EXPECT_EQ(tables.SetColumnToRead(L"en"), 2);
    EXPECT_EQ(tables.get_next_line(Table(L"lang.csv")), Row(3, L"short"));

    // b.csv exists in the folder, but get_next_line does not load a table by itself, unlike
    // get_line.
    EXPECT_EQ(tables.get_next_line(Table(L"b.csv")), std::nullopt);
    EXPECT_TRUE(Logged(L"file not loaded"));
}

TEST_F(CSVMgrTest, ALoadedTableIsNotReadAgain)
{
    tables.SetColumnToRead(L"en");
    ASSERT_TRUE(tables.loadcsv(Table(L"lang.csv"), 0));
    // The new content has one data row, so row 4 below can come only from the table already in
    // memory.
    run.Script("lang.csv", "en\nchanged\n");
    // Drops the unused streams, so that a second read of the file would meet the new content and
    // not a stream kept from the first.
    CStreamLoadMgr::GetInstance().ReleaseUnusedStreams(true);
    // Loading a loaded table again just sets its next row, here to 4.
    ASSERT_TRUE(tables.loadcsv(Table(L"lang.csv"), 4));
    EXPECT_EQ(tables.get_next_line(Table(L"lang.csv")), Row(4, L"last"));

    // The column belongs to the manager, so a new one needs its own before it can read.
    CCSVMgr fresh;
    fresh.SetColumnToRead(L"en");
    EXPECT_EQ(fresh.get_line(Table(L"lang.csv"), 0), L"changed") << "the file did change";
}

TEST_F(CSVMgrTest, MissingColumnsAndPaths)
{
    // Before any column is set, and with a column the table lacks: the table stays without
    // a next row until the next update drops it.
    for (const wchar_t* column : {L"", L"fr"})
    {
        SCOPED_TRACE(NHelper::toUtf8(column));
        run.log.Clear();
        // The empty case relies on a new manager having no column; SetColumnToRead would refuse an
        // empty name and log an error of its own.
        if (*column)
            tables.SetColumnToRead(column);
        EXPECT_FALSE(tables.loadcsv(Table(L"lang.csv"), 0));
        EXPECT_TRUE(run.log.ErrorsLoggedIn(std::wstring(L"[loadcsv] csv column doesn't exist: '") + column +
                                               L"' (filename: '/scripts/lang.csv')",
                                           L"check_column_exists"));
        // After the update the failed table is gone, so the read reports a file that is not loaded
        // rather than a missing column.
        tables.Update();
        EXPECT_EQ(tables.get_next_line(Table(L"lang.csv")), std::nullopt);
        EXPECT_TRUE(Logged(L"file not loaded"));
    }

    // The last path climbs two folders from Scripts, out of the data folder to where SetUp put an
    // x.csv; it has to fail like a file that does not exist.
    const struct
    {
        const wchar_t* path;
        int32_t next;
        const wchar_t* logged;
    } refused[] = {
        {L"lang.csv", -1, L"next_line_to_read: -1 < 0"},
        {L"none.csv", 0, L"could not get stream for: /scripts/none.csv"},
        {L"/Scripts/../../x.csv", 0, L"could not get stream for: /scripts/../../x.csv"},
    };
    tables.SetColumnToRead(L"en");
    for (const auto& c : refused)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.path));
        EXPECT_FALSE(tables.loadcsv(Table(c.path), c.next));
        EXPECT_TRUE(run.log.ErrorsLoggedIn(c.logged, L"loadcsv"));
        // The case with row -1 is left out because its file is fine: get_line takes its own row
        // number and would load lang.csv and read it.
        if (c.next >= 0)
        {
            EXPECT_FALSE(tables.get_line(Table(c.path), 0)) << "not loaded by a read either";
        }
    }
}

TEST_F(CSVMgrTest, Column)
{
    // The result is 2 when the column changes, 1 when it is already the current one, and 0 when
    // the name is empty, in which case the old column stays. Names differ by case, so going from
    // "en" to "EN" is a change.
    const struct
    {
        const wchar_t* name;
        int32_t result;
        const wchar_t* current;
    } steps[] = {
        {L"", 0, L""}, {L"en", 2, L"en"}, {L"en", 1, L"en"}, {L"EN", 2, L"EN"}, {L"", 0, L"EN"},
    };
    for (const auto& step : steps)
    {
        EXPECT_EQ(tables.SetColumnToRead(step.name), step.result) << NHelper::toUtf8(step.name);
        EXPECT_EQ(tables.GetColumnToRead(), step.current);
    }
    // The first and the last step pass an empty name, and both are logged.
    EXPECT_EQ(run.log.Count(L"cannot have empty column name"), 2u);
}

// What is saved is the next row, not the last one read: b.csv has had row 0 read and is saved with
// 1, while lang.csv was loaded at 3, never read, and keeps 3. The tables are loaded in the
// opposite order to the one they are saved in.
TEST_F(CSVMgrTest, SaveInPathOrderAndLoadBack)
{
    tables.SetColumnToRead(L"en");
    ASSERT_TRUE(tables.loadcsv(Table(L"lang.csv"), 3));
    ASSERT_TRUE(tables.loadcsv(Table(L"b.csv"), 0));
    ASSERT_EQ(tables.get_next_line(Table(L"b.csv")), Row(0, L"b0"));
    // A table whose column is missing is not saved: its load would fail.
    run.Script("other.csv", "fr\nbonjour\n");
    ASSERT_FALSE(tables.loadcsv(Table(L"other.csv"), 0));

    pugi::xml_document doc;
    ASSERT_TRUE(tables.SaveToData(doc));
    EXPECT_EQ(krwtest::XmlText(doc.first_child()),
              R"(<TextTables _col_to_read="en">)"
              R"(<Table krw_filepath_from_top="/scripts/b.csv" next_line_to_read="1"/>)"
              R"(<Table krw_filepath_from_top="/scripts/lang.csv" next_line_to_read="3"/>)"
              R"(</TextTables>)");

    CCSVMgr loaded;
    // Loading sets the column and loads the tables too, so the reads below go on at the saved rows
    // without a loadcsv call.
    ASSERT_TRUE(loaded.InitFromData(doc));
    EXPECT_EQ(loaded.GetColumnToRead(), L"en");
    EXPECT_EQ(loaded.get_next_line(Table(L"b.csv")), Row(1, L"b1"));
    EXPECT_EQ(loaded.get_next_line(Table(L"lang.csv")), Row(3, L"short"));
    EXPECT_EQ(loaded.get_next_line(Table(L"other.csv")), std::nullopt);
}

TEST_F(CSVMgrTest, NoColumnSavesAnEmptyElement)
{
    // With no column set the load fails, so there is neither a column nor a table to save.
    ASSERT_FALSE(tables.loadcsv(Table(L"b.csv"), 0));
    pugi::xml_document doc;
    ASSERT_TRUE(tables.SaveToData(doc));
    EXPECT_EQ(krwtest::XmlText(doc.first_child()), "<TextTables/>");

    CCSVMgr loaded;
    // An element without the column attribute loads and leaves the column empty. An attribute that
    // is present but empty is refused, as the next test shows.
    ASSERT_TRUE(loaded.InitFromData(doc));
    EXPECT_EQ(loaded.GetColumnToRead(), L"");
    // The failed load above has logged already; cleared so that the message below must come from
    // this read.
    run.log.Clear();
    EXPECT_EQ(loaded.get_next_line(Table(L"b.csv")), std::nullopt);
    EXPECT_TRUE(Logged(L"file not loaded"));
}

TEST_F(CSVMgrTest, SavedDataFromOutside)
{
    // Whatever a single table entry gets wrong, its path, row or column, the load as a whole
    // returns false, and the reason is logged by the same checks that loadcsv runs.
    const struct
    {
        const char* name;
        const char* xml;
        bool loads;
        const wchar_t* logged;
    } cases[] = {
        {"no element", "<Other/>", false, L"FAILED CHECK: node "},
        {"an empty column", R"(<TextTables _col_to_read=""/>)", false, L"FAILED CHECK: !col.empty() "},
        {"a child that is not Table", R"(<TextTables _col_to_read="en"><Row/></TextTables>)", false,
         L"FAILED CHECK: child named Table "},
        {"a path out of the data folder",
         R"(<TextTables _col_to_read="en"><Table krw_filepath_from_top="../x.csv" next_line_to_read="0"/></TextTables>)",
         false, L"could not get stream for: /../x.csv"},
        {"a negative row",
         R"(<TextTables _col_to_read="en"><Table krw_filepath_from_top="/scripts/b.csv" next_line_to_read="-2"/></TextTables>)",
         false, L"next_line_to_read: -2 < 0"},
        {"a column the table lacks",
         R"(<TextTables _col_to_read="fr"><Table krw_filepath_from_top="/scripts/b.csv" next_line_to_read="0"/></TextTables>)",
         false, L"[loadcsv] csv column doesn't exist: 'fr' (filename: '/scripts/b.csv')"},
        {"no row reads 0",
         R"(<TextTables _col_to_read="en"><Table krw_filepath_from_top="/scripts/b.csv"/></TextTables>)", true,
         L""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        run.log.Clear();
        pugi::xml_document doc;
        // The text itself must parse, so that a refusal comes from the manager and not from the
        // XML reader.
        ASSERT_TRUE(doc.load_string(c.xml));
        // A new manager for each case, so nothing that a refused load left behind can reach the
        // next.
        CCSVMgr loaded;
        EXPECT_EQ(loaded.InitFromData(doc), c.loads);
        if (*c.logged)
        {
            EXPECT_TRUE(Logged(c.logged)) << NHelper::toUtf8(c.logged);
        }
        if (c.loads)
        {
            // An entry without next_line_to_read starts at row 0, so the first read gives b0.
            EXPECT_EQ(loaded.get_next_line(Table(L"b.csv")), Row(0, L"b0"));
        }
    }
}

} // namespace
