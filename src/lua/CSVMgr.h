#pragma once
// CCSVMgr: CSV tables loaded for the script. The engine core creates it right after the
// shader manager's initialisation and updates it every update; tables arrive with the Lua
// and CSV subsystem.

#include "foundation/Singleton.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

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

private:
    LineSource _lineSource;
};

} // namespace krw
