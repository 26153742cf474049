#pragma once
// CSVDocument: the rows and cells of one CSV file, read at once from its bytes. Cells and
// column names stay UTF-8 byte strings and are compared exactly. The first row names the
// columns; the data rows after it are counted from 0.
//
// Reading rules: a comma separates cells, a line feed ends a row (also inside quotes), a
// carriage return is dropped, a leading byte-order mark is skipped. A double quote flips
// the quoted state only in a cell that is empty or begins with a quote, so a quote inside
// a plain cell is an ordinary byte. A finished cell that begins and ends with a quote loses
// both, and each doubled quote inside becomes one. Spaces are kept.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace krw {

class CSVDocument
{
public:
    explicit CSVDocument(std::string_view bytes);

    // The index of the header cell equal to the name (the later one of equal cells); -1
    // when there is none.
    int32_t column_index(const std::string& name) const;
    // The data rows (rows after the header); -1 for a file without any row.
    int32_t row_count() const { return static_cast<int32_t>(_rows.size()) - 1; }
    // The cell of data row `row` at the column; none when that row is shorter. The row
    // lies between 0 and row_count() - 1.
    const std::string* cell_text(int32_t column, int32_t row) const;

private:
    std::vector<std::vector<std::string>> _rows;
    std::map<std::string, int32_t> _column_names;
};

} // namespace krw
