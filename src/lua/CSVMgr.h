#pragma once
// CCSVMgr: the CSV tables a script reads dialogue from. It holds the loaded tables by their
// resource path, the name of the column every read takes its cell from, and for each table
// the next row to read. The column and each next row are line-tracked values. The engine
// core creates it right after the shader manager's initialisation and updates it every
// update; a loaded game brings a new one.
//
// Rows are the data rows after a table's header row, counted from 0. A cell comes back as
// wide text (bytes that are no UTF-8 give "invalid_string") with its enclosing quotes
// removed and its {{ }} expressions replaced. A row shorter than the current column has no
// cell there: reading it fails like reading past the end, and the next row stays.
//
// Core thread only.

#include "foundation/Singleton.h"
#include "gamestate/LineTrackVar.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace pugi {
class xml_node;
}

namespace krw {

class CSVDocument;
class NFilepath;

class CCSVMgr : public CoreUtility::Singleton<CCSVMgr>
{
public:
    // A source of cells that answers instead of the loaded tables while it is set: the
    // cell of the current column at a row, none when it cannot be read.
    using LineSource = std::function<std::optional<std::wstring>(const NFilepath& path, int32_t row)>;

    CCSVMgr();
    virtual ~CCSVMgr();

    // Per update: drops the tables that have no next row (their column was missing when
    // they were loaded).
    void Update();
    // Drops every table; the column stays.
    void ClearTables();

    // Reads the table at once unless it is loaded already (a loaded table is never read
    // again), checks that the current column exists, and sets the table's next row. False
    // for a negative row, a file that cannot be read or a missing column (each logged).
    bool loadcsv(const NFilepath& path, int32_t next_line_to_read);
    // The cell of the current column at the table's next row, with that row; the next row
    // then moves on by one. None (logged) when the table is not loaded or the row cannot be
    // read.
    std::optional<std::pair<int32_t, std::wstring>> get_next_line(const NFilepath& path);
    // The cell of the current column at the row, loading the table first (next row 0) when
    // it is not loaded; the next row is not touched. None (logged) when it cannot be read.
    std::optional<std::wstring> get_line(const NFilepath& path, int32_t row);
    // 0 refused (an empty name), 1 the column already read, 2 changed.
    int32_t SetColumnToRead(const std::wstring& name);
    const std::wstring& GetColumnToRead() const { return _col_to_read.getCurVal(); }

    void SetLineSource(LineSource source) { _lineSource = std::move(source); }

    // Appends "TextTables": nothing more while no column is chosen, else the column and one
    // "Table" per table with a next row (path and next row, in path order, so the same
    // state always gives the same bytes). True.
    bool SaveToData(pugi::xml_node node) const;
    // Takes the column from the node's "TextTables" and loads each table at its saved next
    // row (a missing row reads 0). False, after an error line, when the element is
    // missing, the column is empty, a child is not a "Table" or a table does not load.
    bool InitFromData(const pugi::xml_node& node);

private:
    struct TableInfo
    {
        std::unique_ptr<CSVDocument> reader;
        std::wstring filepath;
        LineTrackVar<int32_t> next_line_to_read{-1};
    };

    // The current column's index in the table; -1, logged with the caller's tag, when the
    // header lacks it.
    int32_t check_column_exists(const TableInfo& table, const char* tag) const;
    // The cell at the row, expanded; none when the row is past the end or has no cell in
    // the column.
    std::optional<std::wstring> ReadCell(const TableInfo& table, int32_t column, int32_t row) const;

    // By path text; ordered, so a save lists the tables in path order.
    std::map<std::wstring, TableInfo> _tables;
    LineTrackVar<std::wstring> _col_to_read;
    // Holds the bytes of the file being loaded while its reader consumes them.
    std::unique_ptr<std::istringstream> _load_stream;
    LineSource _lineSource;
};

} // namespace krw
