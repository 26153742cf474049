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
        return fmt::format(L"{}:{}", parser->GetFilepath().filepath_from_krw_top(), parser->readlineno);
    return L"temp. " + ParseHandler::GetCurParseLineInfo();
}

} // namespace krw
