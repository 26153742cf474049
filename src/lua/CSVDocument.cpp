#include "lua/CSVDocument.h"

namespace krw {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A cell quoted whole loses its quotes, and each doubled quote inside becomes one.
std::string Unquoted(std::string cell)
{
    if (cell.size() < 2 || cell.front() != '"' || cell.back() != '"')
        return cell;
    std::string out;
    out.reserve(cell.size() - 2);
    for (size_t i = 1; i + 1 < cell.size(); ++i)
    {
        out.push_back(cell[i]);
        if (cell[i] == '"' && i + 2 < cell.size() && cell[i + 1] == '"')
            ++i;
    }
    return out;
}

} // namespace

CSVDocument::CSVDocument(std::string_view bytes)
{
    if (bytes.size() > 2 && bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        bytes.remove_prefix(kByteOrderMark.size());

    std::string cell;
    std::vector<std::string> row;
    bool quoted = false;
    for (const char c : bytes)
    {
        switch (c)
        {
        case '"':
            if (cell.empty() || cell.front() == '"')
                quoted = !quoted;
            cell.push_back(c);
            break;
        case ',':
            if (quoted)
                cell.push_back(c);
            else
            {
                row.push_back(Unquoted(std::move(cell)));
                cell.clear();
            }
            break;
        case '\r':
            break;
        case '\n':
            row.push_back(Unquoted(std::move(cell)));
            cell.clear();
            _rows.push_back(std::move(row));
            row.clear();
            quoted = false;
            break;
        default:
            cell.push_back(c);
            break;
        }
    }
    if (!row.empty() || !cell.empty())
    {
        row.push_back(Unquoted(std::move(cell)));
        _rows.push_back(std::move(row));
    }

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
