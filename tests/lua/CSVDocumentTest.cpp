// The CSV reader: how bytes become rows and cells, and how columns are found.

#include "lua/CSVDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

using krw::CSVDocument;
using Rows = std::vector<std::vector<std::string>>;

constexpr const char* kMark = "\xEF\xBB\xBF";

CSVDocument Read(const std::string& bytes)
{
    std::istringstream stream(bytes);
    return CSVDocument(stream);
}

// Checks the document against its rows, the header first: the row count, each header
// name's column (the last of equal names), and every data cell, up to one column past the
// widest row, where a short row must have none.
void ExpectRows(const CSVDocument& document, const Rows& rows)
{
    ASSERT_EQ(document.row_count(), static_cast<int32_t>(rows.size()) - 1);
    if (rows.empty())
        return;
    const std::vector<std::string>& header = rows.front();
    for (const std::string& name : header)
    {
        const auto last = std::find(header.rbegin(), header.rend(), name);
        EXPECT_EQ(document.column_index(name), static_cast<int32_t>(header.rend() - last - 1)) << "column " << name;
    }
    size_t width = 0;
    for (const auto& row : rows)
        width = std::max(width, row.size());
    for (size_t row = 1; row < rows.size(); ++row)
        for (size_t column = 0; column <= width; ++column)
        {
            SCOPED_TRACE("data row " + std::to_string(row - 1) + ", column " + std::to_string(column));
            const std::string* cell =
                document.cell_text(static_cast<int32_t>(column), static_cast<int32_t>(row - 1));
            if (column < rows[row].size())
            {
                ASSERT_NE(cell, nullptr);
                EXPECT_EQ(*cell, rows[row][column]);
            }
            else
                EXPECT_EQ(cell, nullptr);
        }
}

// A file of exactly `size` bytes: the header, then a row whose second cell is a quoted
// field (a comma and doubled quotes inside) starting `before` bytes ahead of byte `border`,
// then filler rows of one cell. The rows it must read as come with it.
struct BuiltFile
{
    std::string bytes;
    Rows rows;
};

BuiltFile FieldAcross(size_t border, size_t before, size_t size)
{
    BuiltFile file{"en,ja\n", {{"en", "ja"}}};
    const std::string pad(border - before - file.bytes.size() - 1, 'b');
    file.bytes += pad + ",\"left, \"\"quoted\"\" right\"\n";
    file.rows.push_back({pad, "left, \"quoted\" right"});
    while (file.bytes.size() < size)
    {
        const std::string filler(std::min<size_t>(99, size - file.bytes.size() - 1), 'c');
        file.bytes += filler + "\n";
        file.rows.push_back({filler});
    }
    return file;
}

TEST(CSVDocumentTest, Reading)
{
    // The chunk border falls between the two quotes of a doubled pair.
    const BuiltFile big = FieldAcross(CSVDocument::kChunkSize, 8, 70000);
    const struct
    {
        const char* name;
        std::string bytes;
        Rows rows; // the header first
    } cases[] = {
        {"plain", "en,ja\nhi,yo\nbye,sa\n", {{"en", "ja"}, {"hi", "yo"}, {"bye", "sa"}}},
        {"no final line feed", "en,ja\nhi,yo", {{"en", "ja"}, {"hi", "yo"}}},
        {"nothing", "", {}},
        {"three mark bytes alone", kMark, {}},
        {"two bytes", "en", {{"en"}}},
        {"a mark before the first header cell", std::string(kMark) + "en,ja\nhi,yo\n", {{"en", "ja"}, {"hi", "yo"}}},
        {"a mark later is a byte of its cell", std::string("en,ja\n") + kMark + "hi,yo\n",
         {{"en", "ja"}, {std::string(kMark) + "hi", "yo"}}},
        {"a quoted comma", "en,ja\n\"a, b\",c\n", {{"en", "ja"}, {"a, b", "c"}}},
        {"doubled quotes", "en,ja\n\"say \"\"hi\"\" now\",x\n", {{"en", "ja"}, {"say \"hi\" now", "x"}}},
        {"doubled quotes right before the closing quote", "en,ja\n\"end\"\"\",\"\"\"\"\"\"\n",
         {{"en", "ja"}, {"end\"", "\"\""}}},
        {"a quote inside an unquoted cell", "en,ja\nsay \"a,b\"\n", {{"en", "ja"}, {"say \"a", "b\""}}},
        {"a line feed inside quotes ends the row", "en,ja\n\"one\ntwo\",x\n",
         {{"en", "ja"}, {"\"one"}, {"two\"", "x"}}},
        {"CR LF as LF", "en,ja\r\nhi,yo\r\nbye,sa\r\n", {{"en", "ja"}, {"hi", "yo"}, {"bye", "sa"}}},
        {"a lone CR joins two lines", "en,ja\nhi\ryo,x\n", {{"en", "ja"}, {"hiyo", "x"}}},
        {"spaces kept", "en,ja\n  \"a\" , b \n", {{"en", "ja"}, {"  \"a\" ", " b "}}},
        {"an empty line is a row of one empty cell", "en,ja\nhi,yo\n\nbye,sa\n",
         {{"en", "ja"}, {"hi", "yo"}, {""}, {"bye", "sa"}}},
        {"the later of two equal headers", "a,b,a\n1,2,3\n", {{"a", "b", "a"}, {"1", "2", "3"}}},
        {"a short row counted", "en,ja\nonly\nhi,yo\n", {{"en", "ja"}, {"only"}, {"hi", "yo"}}},
        {"header only", "en,ja\n", {{"en", "ja"}}},
        {"70,000 bytes, a quoted field across byte 65,536", big.bytes, big.rows},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectRows(Read(c.bytes), c.rows);
    }
    EXPECT_EQ(Read("en,ja\n").column_index("fr"), -1);
    EXPECT_EQ(Read("en,ja\n").column_index("EN"), -1);
}

TEST(CSVDocumentTest, ChunkBordersNeverShow)
{
    const size_t border = CSVDocument::kChunkSize;
    // Where the border falls in the field "left, ""quoted"" right" and the line feed after it.
    const struct
    {
        const char* name;
        size_t before;
    } cases[] = {
        {"right after the opening quote", 1},
        {"at the quoted comma", 5},
        {"inside a doubled quote", 8},
        {"at the closing quote", 23},
        {"at the line feed", 24},
        {"after the line feed", 25},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const BuiltFile file = FieldAcross(border, c.before, border + 300);
        ExpectRows(Read(file.bytes), file.rows);
        // With a mark in front, the chunks start after it: the same rows.
        ExpectRows(Read(kMark + file.bytes), file.rows);
    }
}

} // namespace
