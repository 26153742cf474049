// Script lines read per second: the main parser reads a 4,000-line script of "bookmark a"
// lines in one turn of the per-frame step, with no render or fixed-update frame falling due
// (no time manager), through the line handler and dispatch to the command table.

#include "BenchSupport.h"
#include "app/CoreHelper.h"
#include "app/CoreMgr.h"
#include "commands/CommandMgr.h"
#include "expr/VarParserMgr.h"
#include "foundation/Helper.h"
#include "gamestate/VNState.h"
#include "resources/StreamLoadMgr.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <string>

namespace {

constexpr int kLines = 4000;

std::wstring BookmarkScript()
{
    std::wstring text;
    for (int i = 0; i < kLines; ++i)
        text += L"bookmark a\n";
    return text;
}

// A game folder, the stream loader, a game state, the command manager started on the
// folder's command file and the expression manager, as start-up leaves them.
class Engine
{
public:
    Engine() : _game("parser")
    {
        krw::CStreamLoadMgr::CreateInstance();
        _game.InitStreamLoader();
        krw::CoreHelper::CoreVars().runMode = 1;
        krw::CoreMgr::CreateInstance(nullptr);
        krw::CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<krw::VNState>());
        _started = krw::CCommandMgr::CreateInstance().Init();
        krw::CVarParserMgr::CreateInstance();
        krw::CParserMgr::CreateInstance();
    }
    ~Engine()
    {
        krw::CParserMgr::DestroyInstance();
        krw::CVarParserMgr::DestroyInstance();
        krw::CCommandMgr::DestroyInstance();
        krw::CoreMgr::DestroyInstance();
        krw::CStreamLoadMgr::DestroyInstance();
        krw::CoreHelper::CoreVars(true);
    }

    bool Started() const { return _started; }

    // A fresh parser manager whose main parser stands before the first line.
    static void StartMainParser(const std::wstring& text)
    {
        krw::CParserMgr& parsers = krw::CParserMgr::ResetInstance();
        std::shared_ptr<krw::Parser> main = krw::Parser::CreateWithContent(L"bench", text, 1);
        parsers.PushParser(main);
        main->setParserState(krw::ParserState::PARSE_CONT);
    }

private:
    krwbench::BenchGame _game;
    bool _started = false;
};

void BM_MainParserReadsBookmarkLines(benchmark::State& state)
{
    Engine engine;
    if (!engine.Started())
    {
        state.SkipWithError("the command manager did not start");
        return;
    }
    const std::wstring text = BookmarkScript();
    for (auto _ : state)
    {
        state.PauseTiming();
        Engine::StartMainParser(text);
        state.ResumeTiming();
        krw::CParserMgr::GetInstance().Continue(16.0);
    }
    if (krw::CParserMgr::GetInstance().MainParser()->readlineno < kLines)
        state.SkipWithError("the main parser did not read the whole script in one turn");
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_MainParserReadsBookmarkLines)->Unit(benchmark::kMillisecond);

} // namespace
