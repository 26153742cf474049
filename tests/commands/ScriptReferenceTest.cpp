// docs/script-reference.md against the command table: every command of the table has a row
// in one of the reference's command tables, with the table's bounds written out and an
// example that uses the command, so that the reference cannot drift from the engine.

#include "commands/CommandTable.h"

#include "foundation/Helper.h"
#include "support/SourceTree.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace krw;

namespace {

// One parsed row. The words column is not kept, and bounds is held as text because it is compared
// literally with BoundsText.
struct ReferenceRow
{
    std::vector<std::string> names;
    std::string bounds;
    std::string example;
};

std::string TrimmedCell(const std::string& cell)
{
    // A cell of spaces alone has no first character to cut from and gives an empty string.
    const size_t first = cell.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return cell.substr(first, cell.find_last_not_of(' ') - first + 1);
}

// The cells of a Markdown table row; "\|" stays inside its cell.
std::vector<std::string> ReferenceCells(const std::string& line)
{
    std::vector<std::string> cells;
    std::string cell;
    // Starts after the leading '|', which the caller has checked, so line[i - 1] always exists. "|
    // a | b |" gives "a" and "b"; text after the last '|' is dropped.
    for (size_t i = 1; i < line.size(); ++i)
    {
        if (line[i] == '|' && line[i - 1] != '\\')
        {
            cells.push_back(TrimmedCell(cell));
            cell.clear();
        }
        else
            cell += line[i];
    }
    return cells;
}

std::vector<std::string> CodeSpans(const std::string& text)
{
    std::vector<std::string> spans;
    // "`a`, `b`" gives a and b. A backtick without a partner ends the search, and the spans found
    // before it are kept.
    for (size_t open = text.find('`'); open != std::string::npos; open = text.find('`', open))
    {
        const size_t close = text.find('`', open + 1);
        if (close == std::string::npos)
            break;
        spans.push_back(text.substr(open + 1, close - open - 1));
        // Moves past the closing backtick, which would otherwise be taken as the next opening one.
        open = close + 1;
    }
    return spans;
}

// The rows of every "| command | words | bounds | example |" table.
std::vector<ReferenceRow> ReferenceCommandRows(const std::string& doc)
{
    std::vector<ReferenceRow> rows;
    bool inTable = false;
    size_t start = 0;
    while (start < doc.size())
    {
        // A last line without a line break runs to the end of the text; start then lies beyond the
        // size and the loop ends.
        const size_t end = std::min(doc.find('\n', start), doc.size());
        const std::string line = doc.substr(start, end - start);
        start = end + 1;
        // Only this exact header opens a table, so the rows of other tables are skipped, and the
        // first line that does not begin with '|' closes it.
        if (line == "| command | words | bounds | example |")
        {
            inTable = true;
            continue;
        }
        if (!line.starts_with('|'))
        {
            inTable = false;
            continue;
        }
        if (!inTable || line.starts_with("| ---"))
            continue;
        const std::vector<std::string> cells = ReferenceCells(line);
        if (cells.size() != 4)
        {
            // Records the failure without stopping, so the remaining rows are still read.
            ADD_FAILURE() << "a command row without four cells: " << line;
            continue;
        }
        const std::vector<std::string> examples = CodeSpans(cells[3]);
        rows.push_back({CodeSpans(cells[0]), cells[2], examples.empty() ? std::string() : examples.front()});
    }
    return rows;
}

// The bounds of a table row as the reference writes them.
std::string BoundsText(const CommandRow& row)
{
    // The order matters: a negative minimum means any count, whatever the maximum. After that, 3
    // and 0 give "exactly 3", 2 and -1 give "2 or more", and 2 and 4 give "2 to 4".
    if (row.minTokens < 0)
        return "any";
    if (row.maxTokens == 0 || row.maxTokens == row.minTokens)
        return "exactly " + std::to_string(row.minTokens);
    if (row.maxTokens < 0)
        return std::to_string(row.minTokens) + " or more";
    return std::to_string(row.minTokens) + " to " + std::to_string(row.maxTokens);
}

TEST(ScriptReferenceTest, EveryCommandOfTheTableIsDescribedWithItsBoundsAndAnExample)
{
    const std::optional<std::string> doc = krwtest::ReadSourceFile("docs/script-reference.md");
    ASSERT_TRUE(doc) << "docs/script-reference.md not found";
    const std::vector<ReferenceRow> rows = ReferenceCommandRows(*doc);
    ASSERT_FALSE(rows.empty());

    // The pointers lead into rows, which must stay unchanged while the map is used. A name may
    // have several rows, for instance one for each form of the command.
    std::map<std::string, std::vector<const ReferenceRow*>> byName;
    for (const ReferenceRow& row : rows)
    {
        ASSERT_FALSE(row.names.empty()) << "a row without a command: " << row.bounds;
        // The example starts with one of the row's names (a "." before it waits for it).
        std::string first = row.example.substr(0, row.example.find(' '));
        // ".wait 10" is checked as "wait"; a lone "." is left as it is, so it can still match a
        // command of that name.
        if (first.starts_with('.') && first.size() > 1)
            first.erase(0, 1);
        bool uses = false;
        for (const std::string& name : row.names)
        {
            byName[name].push_back(&row);
            // Compares only the beginning, so an example may add a suffix or, for a prefix
            // command, run straight on into its text.
            uses = uses || first.starts_with(name);
        }
        EXPECT_TRUE(uses) << "the example '" << row.example << "' uses none of " << row.names.front();
    }

    // Missing names are gathered so that one failure lists them all.
    std::vector<std::string> missing;
    for (const CommandRow& command : kCommandRows)
    {
        const std::string name = NHelper::toUtf8(std::wstring(command.name));
        const auto found = byName.find(name);
        if (found == byName.end())
        {
            missing.push_back(name);
            continue;
        }
        const std::string bounds = BoundsText(command);
        // One row with the right bounds is enough when a name has several.
        bool written = false;
        for (const ReferenceRow* row : found->second)
            written = written || row->bounds == bounds;
        EXPECT_TRUE(written) << name << ": the reference gives '" << found->second.front()->bounds << "', the table "
                             << bounds;
    }
    std::string list;
    for (const std::string& name : missing)
        list += " " + name;
    EXPECT_TRUE(missing.empty()) << missing.size() << " commands of the table are not in the reference:" << list;
}

} // namespace
