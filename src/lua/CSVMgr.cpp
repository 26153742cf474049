#include "lua/CSVMgr.h"

#include "core/ManagerTrace.h"
#include "foundation/DataCheck.h"
#include "foundation/HelperXML.h"
#include "resources/NFilepath.h"

#include <pugixml.hpp>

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

bool CCSVMgr::SaveToData(pugi::xml_node node) const
{
    pugi::xml_node tables = node.append_child("TextTables");
    const std::wstring& column = _col_to_read.getCurVal();
    if (column.empty())
        return true;
    NHelperXML::WriteText(tables, "_col_to_read", column);
    for (const auto& [path, nextLine] : _next_line_to_read)
    {
        pugi::xml_node table = tables.append_child("Table");
        NHelperXML::WriteText(table, "krw_filepath_from_top", path);
        NHelperXML::WriteInt(table, "next_line_to_read", nextLine.getCurVal());
    }
    return true;
}

bool CCSVMgr::InitFromData(const pugi::xml_node& node)
{
    const pugi::xml_node tables = node.child("TextTables");
    if (!tables)
    {
        KRW_DATA_CHECK_FAILED("node", "TextTables");
        return false;
    }
    if (!tables.attribute("_col_to_read"))
        return true;
    const std::wstring column = NHelperXML::ReadText(tables, "_col_to_read");
    if (column.empty())
    {
        KRW_DATA_CHECK_FAILED("!col.empty()", "");
        return false;
    }
    _col_to_read.setCurVal(column);
    _next_line_to_read.clear();
    for (pugi::xml_node table : tables.children())
    {
        if (std::string_view(table.name()) != "Table")
        {
            KRW_DATA_CHECK_FAILED("tstring(table_node.name()) == L\"Table\"", table.name());
            return false;
        }
        const NFilepath path(NHelperXML::ReadText(table, "krw_filepath_from_top"));
        _next_line_to_read[path.filepath_from_krw_top()].setCurVal(NHelperXML::ReadInt(table, "next_line_to_read", 0));
    }
    return true;
}

} // namespace krw
