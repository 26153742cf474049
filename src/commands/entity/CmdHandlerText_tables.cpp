// Dialogue read from CSV text tables: loading a table, choosing the column (the language
// or version of the text) and showing a row as a dialogue line. Every textbox remembers
// the rows it shows, so a change of column shows them again in the new column at once.

#include "commands/NCommands.h"
#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "commands/entity/CmdHandlerText.h"
#include "expr/VarParserMgr.h"
#include "foundation/Helper.h"
#include "lua/CSVMgr.h"
#include "objects/ObjHelper.h"
#include "resources/NFilepath.h"
#include "resources/StreamLoadMgr.h"
#include "text/NTextbox.h"

#include <cwchar>

namespace krw {

namespace {



NFilepath TablePath(const std::wstring& token) { return NFilepath::EvalKrwPath(L"Scripts/", EvaluatedToken(token)); }

// [textbox] table.csv [row]: token 1 is the table when it holds a dot, else the textbox
// name (used as written), and the table follows it.
CommandResult Handle_textTableLine(bool newPage, const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    const bool nameGiven = !NHelper::strContainsDot(EvaluatedToken(tokens[1]));
    const size_t fileIndex = nameGiven ? 2 : 1;
    if (fileIndex >= tokens.size())
        return CMD_INVALID_TOKENS;
    if (!CCSVMgr::Exists())
        return CMD_ERROR;
    CCSVMgr& tables = CCSVMgr::GetInstance();
    const NFilepath path = TablePath(tokens[fileIndex]);

    const bool rowGiven = fileIndex + 1 < tokens.size() && NHelper::checkStringIsNumber(tokens[fileIndex + 1]);
    int32_t row = 0;
    std::wstring cell;
    if (rowGiven)
    {
        row = TruncatedIntegerOf(tokens[fileIndex + 1]);
        std::optional<std::wstring> read = tables.get_line(path, row);
        if (!read)
            return CMD_ERROR;
        cell = std::move(*read);
    }
    else
    {
        std::optional<std::pair<int32_t, std::wstring>> read = tables.get_next_line(path);
        if (!read)
            return CMD_ERROR;
        row = read->first;
        cell = std::move(read->second);
    }

    ParseInfo lineInfo = info;
    lineInfo.line = (newPage ? L"\"" : L"-\"") + cell;
    const TableTextInfo tableLine{path.filepath_from_krw_top(), row};
    const CommandResult result = Handle_line(nameGiven ? tokens[1] : L"", lineInfo, newPage, &tableLine);
    // The same row is read again when the segment runs again (after an overflow stop) or
    // when the next table line follows a failure.
    if (result != CMD_OK && !rowGiven)
        tables.loadcsv(path, row);
    return result;
}

} // namespace

// textTableLoad table.csv nextRow
CommandResult NCommands::Execute_textTableLoad(const ParseInfo& info)
{
    if (!NHelper::checkStringIsNumber(info.tokens[2]))
        return CMD_INVALID_TOKENS;
    const NFilepath path = TablePath(info.tokens[1]);
    if (const std::optional<CommandResult> fetch =
            CommandTriggerFetchStream_IfNeeded(path, LIFETIME_DEFAULT, CStreamLoadMgr::PATH_DATA_DIR))
        return *fetch;
    if (!CCSVMgr::Exists())
        return CMD_ERROR;
    return CCSVMgr::GetInstance().loadcsv(path, TruncatedIntegerOf(info.tokens[2])) ? CMD_OK : CMD_ERROR;
}

// textTableColumn column: the column name is used as written.
CommandResult NCommands::Execute_textTableColumn(const ParseInfo& info)
{
    if (!CCSVMgr::Exists())
        return CMD_ERROR;
    const int32_t change = CCSVMgr::GetInstance().SetColumnToRead(info.tokens[1]);
    if (change == 0)
        return CMD_ERROR;
    if (change == 1)
        return CMD_OK;
    for (const std::shared_ptr<NObj>& obj : CObjHelper::getObjsWithNTypes({NType::text, NType::textbox}))
    {
        const std::shared_ptr<NTextbox> textbox = std::static_pointer_cast<NTextbox>(obj);
        textbox->GetState(NStateGetMethod::PUSH);
        if (!textbox->DisplayTableTextLine())
            return CMD_ERROR;
    }
    return CMD_OK;
}

// textTableLine [textbox] table.csv [row]: a new page.
CommandResult NCommands::Execute_textTableLine(const ParseInfo& info) { return Handle_textTableLine(true, info); }

// textTableLineCont [textbox] table.csv [row]: continues the page.
CommandResult NCommands::Execute_textTableLineCont(const ParseInfo& info)
{
    return Handle_textTableLine(false, info);
}

} // namespace krw
