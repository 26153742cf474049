#pragma once
// CCSVMgr: CSV tables loaded for the script. The engine core creates it right after the
// shader manager's initialisation and updates it every update; tables arrive with the Lua
// and CSV subsystem.

#include "foundation/Singleton.h"
#include "gamestate/LineTrackVar.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace pugi {
class xml_node;
}

namespace krw {

class NFilepath;

class CCSVMgr : public CoreUtility::Singleton<CCSVMgr>
{
public:
    // Where cells come from until tables are loaded here: the cell of the table's current
    // column at a row, none when the table or the row does not exist.
    using LineSource = std::function<std::optional<std::wstring>(const NFilepath& path, int32_t row)>;

    CCSVMgr();
    virtual ~CCSVMgr();

    // Per update: trims each table's line history past the current script line.
    void Update();

    // The cell of the table's current column at the row; none when it cannot be read.
    std::optional<std::wstring> get_line(const NFilepath& path, int32_t row) const;
    void SetLineSource(LineSource source) { _lineSource = std::move(source); }

    // Appends "TextTables": nothing more while no column is chosen, else the column and one
    // "Table" per table (path and next row, in path order). True.
    bool SaveToData(pugi::xml_node node) const;
    // Takes the column and the tables' next rows from the node's "TextTables". False (after
    // an error line) when the element is missing, the column is empty or a child is not a
    // "Table". Reading the tables' files arrives with the CSV subsystem.
    bool InitFromData(const pugi::xml_node& node);

    // The column the script reads; empty while none is chosen.
    LineTrackVar<std::wstring> _col_to_read;
    // Table path (its text from the top) -> the next row to read.
    std::map<std::wstring, LineTrackVar<int32_t>> _next_line_to_read;

private:
    LineSource _lineSource;
};

} // namespace krw
