#pragma once
// CSVDocument: the rows and cells of one CSV file, read at once from a byte stream. Cells
// and column names stay UTF-8 byte strings and are compared exactly. The first row names
// the columns; the data rows after it are counted from 0.
//
// The settings are fixed: comma separator, double quote, the header in row 0, no row-name
// column, no trimming (spaces are kept), no comment or empty lines skipped. A leading
// byte-order mark is skipped. The bytes are read in chunks of kChunkSize, and the parse
// state carries over from one chunk to the next, so chunk borders never show:
//   - a comma separates cells, unless quoted;
//   - a line feed ends the row, also inside quotes (the cell keeps its opening quote and
//     the rest of the field starts the next row);
//   - a carriage return is dropped, so a lone one joins two lines;
//   - a double quote flips the quoted state only in a cell that is empty or begins with a
//     quote, so a quote inside a plain cell is an ordinary byte;
//   - a finished cell that begins and ends with a quote loses both, and each doubled quote
//     inside becomes one.
// A file that ends in a line feed has no empty last row; an empty line inside the file is a
// row of one empty cell.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace krw {

class CSVDocument
{
public:
    static constexpr size_t kChunkSize = 65536;

    explicit CSVDocument(std::istream& bytes);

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
