// The "TextTables" element of a save: the column to read and each table's next row.

#include "lua/CSVMgr.h"

#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "foundation/HelperXML.h"
#include "resources/NFilepath.h"

#include <pugixml.hpp>

#include <string_view>

namespace krw {

bool CCSVMgr::SaveToData(pugi::xml_node node) const
{
    pugi::xml_node tables = node.append_child("TextTables");
    const std::wstring& column = _col_to_read.getCurVal();
    if (column.empty())
        return true;
    NHelperXML::WriteText(tables, "_col_to_read", column);
    // A table without a next row (its column was missing) is dropped at the next update; a
    // save of it could not be loaded.
    for (const auto& [path, info] : _tables)
    {
        if (info.next_line_to_read.getCurVal() < 0)
            continue;
        pugi::xml_node table = tables.append_child("Table");
        NHelperXML::WriteText(table, "krw_filepath_from_top", info.filepath);
        NHelperXML::WriteInt(table, "next_line_to_read", info.next_line_to_read.getCurVal());
    }
    return true;
}

bool CCSVMgr::InitFromData(const pugi::xml_node& node)
{
    const pugi::xml_node tables = node.child("TextTables");
    if (!tables)
    {
        KRW_DATA_CHECK_FAILED("node", "");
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
    ClearTables();
    for (pugi::xml_node table : tables.children())
    {
        if (std::string_view(table.name()) != "Table")
        {
            KRW_DATA_CHECK_FAILED("child named Table", table.name());
            return false;
        }
        // A saved path goes through the file layer like any other: one that leaves the
        // game's folders does not load, and neither does the save.
        if (!loadcsv(NFilepath(NHelperXML::ReadText(table, "krw_filepath_from_top")),
                     NHelperXML::ReadInt(table, "next_line_to_read", 0)))
            return false;
    }
    return true;
}

} // namespace krw
