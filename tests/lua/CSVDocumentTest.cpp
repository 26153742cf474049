// The CSV reader: how bytes become rows and cells, and how columns are found.

#include "lua/CSVDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using krw::CSVDocument;
using Rows = std::vector<std::vector<std::string>>;

// Every data row, cell by cell, up to the header's width ("<none>" where a row is short).
Rows DataRows(const CSVDocument& document, int32_t columns)
{
    Rows rows;
    for (int32_t row = 0; row < document.row_count(); ++row)
    {
        std::vector<std::string> cells;
        for (int32_t column = 0; column < columns; ++column)
        {
            const std::string* cell = document.cell_text(column, row);
            cells.push_back(cell ? *cell : "<none>");
        }
        rows.push_back(cells);
    }
    return rows;
}

TEST(CSVDocumentTest, CellsAndRows)
{
    const struct
    {
        const char* name;
        std::string bytes;
        Rows rows; // data rows, two columns wide
    } cases[] = {
        {"plain", "en,ja\nhi,yo\nbye,sa\n", {{"hi", "yo"}, {"bye", "sa"}}},
        {"no final line feed", "en,ja\nhi,yo", {{"hi", "yo"}}},
        {"carriage returns", "en,ja\r\nhi,yo\r\n", {{"hi", "yo"}}},
        {"a lone carriage return joins lines", "en,ja\nhi\ryo,x\n", {{"hiyo", "x"}}},
        {"quoted comma", "en,ja\n\"a, b\",c\n", {{"a, b", "c"}}},
        {"doubled quotes", "en,ja\n\"say \"\"hi\"\"\",\"end\"\"\"\"\"\n", {{"say \"hi\"", "end\"\""}}},
        {"quote inside a plain cell", "en,ja\nsay \"a,b\"\n", {{"say \"a", "b\""}}},
        {"line feed inside quotes ends the row", "en,ja\n\"one\ntwo\",x\n", {{"\"one", "<none>"}, {"two\"", "x"}}},
        {"spaces kept", "en,ja\n  \"a\" , b \n", {{"  \"a\" ", " b "}}},
        {"empty line", "en,ja\nhi,yo\n\nbye,sa\n", {{"hi", "yo"}, {"", "<none>"}, {"bye", "sa"}}},
        {"short row", "en,ja\nonly\n", {{"only", "<none>"}}},
        {"byte-order mark", "\xEF\xBB\xBF" "en,ja\nhi,yo\n", {{"hi", "yo"}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CSVDocument document(c.bytes);
        EXPECT_EQ(document.column_index("en"), 0);
        EXPECT_EQ(document.column_index("ja"), 1);
        EXPECT_EQ(DataRows(document, 2), c.rows);
    }
}

TEST(CSVDocumentTest, ColumnsAndEmptyFiles)
{
    const CSVDocument twice("a,b,a\n1,2,3\n");
    EXPECT_EQ(twice.column_index("a"), 2);
    EXPECT_EQ(twice.column_index("b"), 1);
    EXPECT_EQ(twice.column_index("A"), -1);
    EXPECT_EQ(*twice.cell_text(twice.column_index("a"), 0), "3");

    for (const std::string& bytes : {std::string(), std::string("\xEF\xBB\xBF")})
    {
        const CSVDocument empty(bytes);
        EXPECT_EQ(empty.row_count(), -1);
        EXPECT_EQ(empty.column_index(""), -1);
    }
    const CSVDocument headerOnly("en,ja\n");
    EXPECT_EQ(headerOnly.row_count(), 0);
}

} // namespace
