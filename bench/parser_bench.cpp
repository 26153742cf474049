// Script lines read per second: the main parser reads a 4,000-line script of "bookmark a"
// lines in one turn of the per-frame step, with no render or fixed-update frame falling due
// (no time manager), through the line handler and dispatch to the command table.

#include "BenchSupport.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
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

// The script engine of a game folder of its own.
class Engine : public krwbench::ScriptEngine
{
public:
    Engine() : ScriptEngine("parser", false) {}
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
