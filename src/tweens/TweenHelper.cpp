#include "tweens/TweenHelper.h"

#include "foundation/Log.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

namespace krw {

bool CTweenHelper::finalise_parser_sync_cmd_state()
{
    if (!CParserMgr::Exists() || CParserMgr::GetInstance().GetParserCount() == 0)
        return false;
    std::shared_ptr<Parser> parser = CParserMgr::GetInstance().CurParser_Parsing_Optional();
    if (!parser || parser->getParserState() != ParserState::TRY_WAIT_CMDFIN)
        return false;
    Logf(LogType::Verbose, L"finalise_parser_sync_cmd_state done.  source_parser_p: '{}'", parser->unique_id);
    parser->setParserState(ParserState::WAIT_CMDFIN);
    return true;
}

} // namespace krw
