#include "lua/CSVMgr.h"

#include "core/ManagerTrace.h"
#include "resources/NFilepath.h"

namespace krw {

CCSVMgr::CCSVMgr() { ManagerTrace::Created("CCSVMgr"); }

CCSVMgr::~CCSVMgr() { ManagerTrace::Destroyed("CCSVMgr"); }

void CCSVMgr::Update() { ManagerTrace::Called("CCSVMgr::Update"); }

std::optional<std::wstring> CCSVMgr::get_line(const NFilepath& path, int32_t row) const
{
    if (!_lineSource)
        return std::nullopt;
    return _lineSource(path, row);
}

} // namespace krw
