/*
 * Loads CSV tables on demand and hands out the cells of one chosen column, row by row or by index.
 * The column is set first, because loadcsv checks it against the header. It is shared by the
 * tables, while each table keeps its own next row; get_next_line advances that row and get_line
 * reads without advancing it. Both look the column up again on each read from a table, so a
 * changed column takes effect at once.
 */
#include "lua/CSVMgr.h"

#include "core/ManagerTrace.h"
#include "expr/VarParserMgr.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "lua/CSVDocument.h"
#include "resources/NFilepath.h"
#include "resources/NStream.h"
#include "resources/StreamLoadMgr.h"

#include <fmt/xchar.h>

#include <sstream>

namespace krw {

CCSVMgr::CCSVMgr() : _load_stream(std::make_unique<std::istringstream>())
{
    ManagerTrace::Created("CCSVMgr");
}

// The destructor lives here because the tables own CSVDocument objects, a type the header only
// declares.
CCSVMgr::~CCSVMgr() { ManagerTrace::Destroyed("CCSVMgr"); }

void CCSVMgr::Update()
{
    ManagerTrace::Called("CCSVMgr::Update");
    std::erase_if(_tables, [](const auto& entry) { return entry.second.next_line_to_read.getCurVal() < 0; });
}

void CCSVMgr::ClearTables() { _tables.clear(); }

int32_t CCSVMgr::check_column_exists(const TableInfo& table, const char* tag) const
{
    const std::wstring& name = _col_to_read.getCurVal();
    const int32_t column = table.reader->column_index(NHelper::toUtf8(name));
    if (column < 0)
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"[{}] csv column doesn't exist: '{}' (filename: '{}')",
                                                          NHelper::fromUtf8(tag), name, table.filepath)));
    return column;
}

std::optional<std::wstring> CCSVMgr::ReadCell(const TableInfo& table, int32_t column, int32_t row) const
{
    // This bound keeps cell_text inside its rows; the callers have already refused negative ones.
    // A file without rows has a count of -1, so it yields no cell.
    if (row >= table.reader->row_count())
        return std::nullopt;
    const std::string* cell = table.reader->cell_text(column, row);
    if (!cell)
        return std::nullopt;
    const std::wstring text = NHelper::fromUtf8(*cell);
    return CVarParserMgr::Exists() ? CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(text)
                                   : NHelper::unquoteString(text);
}

bool CCSVMgr::loadcsv(const NFilepath& path, int32_t next_line_to_read)
{
    // A negative next row marks a table that Update drops, so none is accepted here.
    if (next_line_to_read < 0)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"next_line_to_read: {} < 0", next_line_to_read)));
        return false;
    }
    const std::wstring& key = path.filepath_from_krw_top();
    auto found = _tables.find(key);
    if (found == _tables.end())
    {
        // The file layer refuses a path that leaves the game's folders; it reads as missing.
        const std::shared_ptr<NStream> stream =
            CStreamLoadMgr::Exists()
                ? CStreamLoadMgr::GetInstance().get_stream(path, LIFETIME_DEFAULT, CStreamLoadMgr::PATH_DATA_DIR)
                : nullptr;
        if (!stream)
        {
            Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"could not get stream for: {}", key)));
            return false;
        }
        TableInfo table;
        // Reading a previous file to its end left the stream's end and fail flags set; without
        // clear the next document would read nothing.
        _load_stream->clear();
        _load_stream->str(stream->data());
        table.reader = std::make_unique<CSVDocument>(*_load_stream);
        _load_stream->str(std::string());
        table.filepath = key;
        // The table is stored before its column is checked, so another loadcsv before the next
        // Update, with a valid column, reuses it without reading the file.
        found = _tables.emplace(key, std::move(table)).first;
    }
    // A table whose column is missing stays without a next row until the next Update.
    if (check_column_exists(found->second, "loadcsv") < 0)
        return false;
    // A table loaded earlier whose column check fails keeps the next row it had before.
    found->second.next_line_to_read.setCurVal(next_line_to_read);
    return true;
}

std::optional<std::pair<int32_t, std::wstring>> CCSVMgr::get_next_line(const NFilepath& path)
{
    const auto found = _tables.find(path.filepath_from_krw_top());
    if (found == _tables.end())
    {
        Log(LogType::Error, L"file not loaded");
        return std::nullopt;
    }
    TableInfo& table = found->second;
    if (!table.reader)
    {
        KRW_FAILED_CHECK("tableinfo.reader", "");
        return std::nullopt;
    }
    const int32_t column = check_column_exists(table, "get_next_line");
    if (column < 0)
        return std::nullopt;
    const int32_t row = table.next_line_to_read.getCurVal();
    if (row < 0)
    {
        KRW_DATA_CHECK_FAILED("line_to_read >= 0", "");
        return std::nullopt;
    }
    std::optional<std::wstring> cell = ReadCell(table, column, row);
    if (!cell)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"could not read to line idx: {}", row)));
        return std::nullopt;
    }
    // Only a successful read moves on: row 4 is returned as 4 and leaves 5, while a failed read at
    // 4 tries 4 again next time.
    table.next_line_to_read.setCurVal(row + 1);
    return std::make_pair(row, std::move(*cell));
}

std::optional<std::wstring> CCSVMgr::get_line(const NFilepath& path, int32_t row)
{
    // The source gets the row unchecked and no table is loaded.
    if (_lineSource)
        return _lineSource(path, row);
    const std::wstring& key = path.filepath_from_krw_top();
    // Loading with 0 gives the table a next row, which lets it outlive the next Update.
    if (!_tables.contains(key) && !loadcsv(path, 0))
        return std::nullopt;
    const auto found = _tables.find(key);
    if (found == _tables.end())
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"file: '{}' not loaded", key)));
        return std::nullopt;
    }
    const TableInfo& table = found->second;
    if (!table.reader)
    {
        KRW_FAILED_CHECK("tableinfo.reader", "");
        return std::nullopt;
    }
    const int32_t column = check_column_exists(table, "get_line");
    if (column < 0)
        return std::nullopt;
    if (row < 0)
    {
        KRW_DATA_CHECK_FAILED("line_to_read >= 0", "");
        return std::nullopt;
    }
    std::optional<std::wstring> cell = ReadCell(table, column, row);
    if (!cell)
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"could not read line idx: {} (from: '{}')", row, key)));
    return cell;
}

int32_t CCSVMgr::SetColumnToRead(const std::wstring& name)
{
    if (name.empty())
    {
        Log(LogType::Error, L"cannot have empty column name");
        return 0;
    }
    if (_col_to_read.getCurVal() == name)
        return 1;
    // The next rows of loaded tables stay where they are, so get_next_line goes on in the new
    // column at the same row.
    _col_to_read.setCurVal(name);
    return 2;
}

} // namespace krw
