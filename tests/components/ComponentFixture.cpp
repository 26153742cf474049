/*
 * Brings up the parser manager in dependency order: script file, loader, core context, then the
 * manager. Teardown runs in reverse, and the Exists check allows for a test that has already
 * destroyed the manager.
 */
#include "components/ComponentFixture.h"

#include "script/Parser.h"
#include "script/ParserMgr.h"

namespace krwtest {

ParserContext::ParserContext()
{
    _game.Settings().Data("Scripts/p.txt", "first\nsecond\n");
    _loader.emplace(_game);
    _context.emplace();
    krw::CParserMgr::CreateInstance();
    krw::CParserMgr::GetInstance().Init(krw::CoreHelper::SysVars(), L"p.txt");
}

ParserContext::~ParserContext()
{
    if (krw::CParserMgr::Exists())
        krw::CParserMgr::DestroyInstance();
    _context.reset();
    _loader.reset();
}

std::shared_ptr<krw::Parser> ParserContext::MainParser()
{
    return krw::CParserMgr::GetInstance().MainParser();
}

} // namespace krwtest
