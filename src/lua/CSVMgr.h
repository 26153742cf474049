#pragma once
// CCSVMgr: the CSV tables a script reads dialogue from. It holds the loaded tables by their
// resource path, the name of the column every read takes its cell from, and for each table
// the next row to read. The column and each next row are line-tracked values. The engine
// core creates it right after the shader manager's initialisation and updates it every
// update.
//
// Rows are the data rows after a table's header row, counted from 0. A cell comes back as
// wide text with its {{ }} expressions replaced.
//
// Core thread only.

#include "foundation/Singleton.h"
#include "gamestate/LineTrackVar.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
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

    // Per update: trims each table's line history past the current script line.
    void Update();

    // Reads the table at once unless it is loaded already (a loaded table is never read
    // again), checks that the current column exists, and sets the table's next row. False
    // for a negative row, a file that cannot be read or a missing column (each logged).
    bool loadcsv(const NFilepath& path, int32_t next_line_to_read);
    // The cell of the current column at the table's next row, with that row; the next row
    // then moves on by one. None when the table is not loaded or the row cannot be read.
    std::optional<std::pair<int32_t, std::wstring>> get_next_line(const NFilepath& path);
    // The cell of the current column at the row, loading the table first (next row 0) when
    // it is not loaded; the next row is not touched. None when it cannot be read.
    std::optional<std::wstring> get_line(const NFilepath& path, int32_t row);
    // 0 refused (an empty name), 1 the column already read, 2 changed.
    int32_t SetColumnToRead(const std::wstring& name);
    const std::wstring& GetColumnToRead() const { return _col_to_read.getCurVal(); }

    void SetLineSource(LineSource source) { _lineSource = std::move(source); }

    // Appends "TextTables": nothing more while no column is chosen, else the column and one
    // "Table" per table with a next row (path and next row, in path order). True.
    bool SaveToData(pugi::xml_node node) const;
    // Takes the column from the node's "TextTables" and loads each table at its saved next
    // row; a table that no longer loads is logged and left for a later read. False (after
    // an error line) when the element is missing, the column is empty or a child is not a
    // "Table".
    bool InitFromData(const pugi::xml_node& node);

private:
    struct TableInfo
    {
        std::unique_ptr<CSVDocument> reader;
        std::wstring filepath;
        LineTrackVar<int32_t> next_line_to_read{-1};
    };

    // The cell of the current column at the row of a loaded table, expanded; none (logged)
    // when the row holds no such cell. The row lies inside the table.
    std::optional<std::wstring> CellAt(const TableInfo& table, int32_t column, int32_t row) const;
    // The current column's index in the table; -1, logged with the caller's tag, when the
    // header lacks it.
    int32_t check_column_exists(const TableInfo& table, const char* tag) const;

    std::unordered_map<std::wstring, TableInfo> _tables;
    LineTrackVar<std::wstring> _col_to_read;
    LineSource _lineSource;
};

} // namespace krw
