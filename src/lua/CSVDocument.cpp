#include "lua/CSVDocument.h"

#include <array>
#include <istream>
#include <string_view>
#include <utility>

namespace krw {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The bytes the reader acts on: the quote, the comma, the carriage return and the line feed.
constexpr std::array<bool, 256> kMeaningful = [] {
    std::array<bool, 256> table{};
    for (const unsigned char c : {'"', ',', '\r', '\n'})
        table[c] = true;
    return table;
}();

// The cell and row being read, and whether a quoted part is open.
class RowReader
{
public:
    explicit RowReader(std::vector<std::vector<std::string>>& rows) : _rows(rows) {}

    void Feed(std::string_view bytes)
    {
        const char* next = bytes.data();
        const char* const end = next + bytes.size();
        while (next < end)
        {
            // Bytes without a meaning of their own go into the cell as one run.
            const char* const run = next;
            while (next < end && !kMeaningful[static_cast<unsigned char>(*next)])
                ++next;
            _cell.append(run, next);
            if (next == end)
                break;
            const char c = *next++;
            switch (c)
            {
            case '"':
                if (_cell.empty() || _cell.front() == '"')
                    _quoted = !_quoted;
                _cell.push_back(c);
                break;
            case ',':
                if (_quoted)
                    _cell.push_back(c);
                else
                    FinishCell();
                break;
            case '\n':
                FinishCell();
                _width = _row.size();
                _rows.push_back(std::move(_row));
                _row.clear();
                _row.reserve(_width);
                _quoted = false;
                break;
            default: // a carriage return is dropped
                break;
            }
        }
    }

    void End()
    {
        if (_row.empty() && _cell.empty())
            return;
        FinishCell();
        _rows.push_back(std::move(_row));
        _row.clear();
    }

private:
    // A cell quoted whole loses its quotes, and each doubled quote inside becomes one.
    void FinishCell()
    {
        if (_cell.size() >= 2 && _cell.front() == '"' && _cell.back() == '"')
        {
            std::string unquoted;
            unquoted.reserve(_cell.size() - 2);
            for (size_t i = 1; i + 1 < _cell.size(); ++i)
            {
                unquoted.push_back(_cell[i]);
                if (_cell[i] == '"' && i + 2 < _cell.size() && _cell[i + 1] == '"')
                    ++i;
            }
            _row.push_back(std::move(unquoted));
        }
        else
            _row.push_back(std::move(_cell));
        _cell.clear();
    }

    std::vector<std::vector<std::string>>& _rows;
    std::vector<std::string> _row;
    std::string _cell;
    bool _quoted = false;
    // Cells in the last row: the next one likely has as many.
    size_t _width = 0;
};

} // namespace

CSVDocument::CSVDocument(std::istream& bytes)
{
    RowReader reader(_rows);
    std::string buffer(kChunkSize, '\0');

    // The first three bytes are data unless they are the byte-order mark.
    bytes.read(buffer.data(), static_cast<std::streamsize>(kByteOrderMark.size()));
    const std::string_view start(buffer.data(), static_cast<size_t>(bytes.gcount()));
    if (start != kByteOrderMark)
        reader.Feed(start);

    while (bytes)
    {
        bytes.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto count = static_cast<size_t>(bytes.gcount());
        if (count == 0)
            break;
        reader.Feed(std::string_view(buffer.data(), count));
    }
    reader.End();

    if (!_rows.empty())
        for (size_t i = 0; i < _rows.front().size(); ++i)
            _column_names[_rows.front()[i]] = static_cast<int32_t>(i);
}

int32_t CSVDocument::column_index(const std::string& name) const
{
    const auto found = _column_names.find(name);
    return found == _column_names.end() ? -1 : found->second;
}

const std::string* CSVDocument::cell_text(int32_t column, int32_t row) const
{
    const std::vector<std::string>& cells = _rows[static_cast<size_t>(row) + 1];
    if (column < 0 || static_cast<size_t>(column) >= cells.size())
        return nullptr;
    return &cells[static_cast<size_t>(column)];
}

} // namespace krw
