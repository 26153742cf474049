/*
 * Builds a short text for the script line now being run, asking the parser whose turn it is first
 * and the line kept by ParseHandler second.
 */
#include "script/CreatedAt.h"

#include "core/CoreHelper.h"
#include "gamestate/SysVars.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace krw {

std::wstring GetCurCreatedAtText()
{
    if (!CoreHelper::SysVars_Exists() || CoreHelper::SysVars().screenSpaceStack.getCurVal().empty())
        return {};
    if (!CParserMgr::Exists())
        return {};
    CParserMgr& parsers = CParserMgr::GetInstance();
    if (parsers.GetParserCount() == 0)
        return {};
    if (const std::shared_ptr<Parser> parser = parsers.CurParser_Parsing_Optional())
    {
        // Appended, not formatted: every assignment of a variable records it.
        const std::wstring& path = parser->GetFilepath().filepath_from_krw_top();
        const fmt::format_int line(parser->readlineno);
        std::wstring text;
        text.reserve(path.size() + 1 + line.size());
        text.append(path).push_back(L':');
        text.append(line.data(), line.data() + line.size());
        return text;
    }
    return L"temp. " + ParseHandler::GetCurParseLineInfo();
}

} // namespace krw
