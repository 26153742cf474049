/*
 * Derives the history's write key from the core variables and reads the main parser's position.
 */
#include "gamestate/LineTrackVar.h"

#include "core/CoreHelper.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

namespace krw {

bool IsGameplayMode() { return CoreHelper::CoreVars().gameplaymode; }

uint32_t GetGameplayLineBase() { return CoreHelper::CoreVars().gameplayLineBase; }

int32_t GetCurReadLineNo()
{
    if (!CParserMgr::Exists())
        return 0;
    CParserMgr& parsers = CParserMgr::GetInstance();
    if (parsers.GetParserCount() == 0)
        return 0;
    // The local shared_ptr keeps the parser alive while its line is read.
    const std::shared_ptr<Parser> main = parsers.MainParser();
    return main ? main->readlineno : 0;
}

// Added unsigned, then cast: base 0 gives key 1.
int32_t GetCurLineKey() { return static_cast<int32_t>(GetGameplayLineBase() + 1); }

} // namespace krw
