#include "commands/ParseInfo.h"

#include "foundation/Helper.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

namespace krw {

namespace {

// Asked only while parsers exist: the current-parser accessor treats an empty stack as a
// broken invariant, and engine start-up builds command lines before the main parser runs.
int32_t CurrentParserUniqueId()
{
    if (!CParserMgr::Exists())
        return -1;
    CParserMgr& parsers = CParserMgr::GetInstance();
    if (parsers.GetParserCount() == 0)
        return -1;
    const std::shared_ptr<Parser> parser = parsers.CurParser();
    return parser ? parser->unique_id : -1;
}

} // namespace

ParseInfo::ParseInfo(std::wstring_view commandLine)
    : line(NHelper::trim(commandLine)), line_non_parsed(line),
      tokens(ParseHandler::Tokenize(commandLine, false, false)), parse_type(0),
      source_parser_unique_id(CurrentParserUniqueId())
{
}

} // namespace krw
