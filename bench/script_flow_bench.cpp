// Script control flow per second, in the script engine of a game folder as start-up leaves
// it, with no render or fixed-update frame falling due:
//   - loop iterations: the main parser runs "bookmark loop", "var i += 1" and
//     "if (i < 1000) jump loop" 1,000 times in one turn of the per-frame step (the if
//     queues the jump as a temporary line of the script, which runs within the turn);
//   - "var i += 1" alone, handed to the line handler as a line of the main script.

#include "BenchSupport.h"
#include "expr/VarParserMgr.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr int kIterations = 1000;

class Engine : public krwbench::ScriptEngine
{
public:
    Engine() : ScriptEngine("script_flow", true) {}
};

double LocalNumber(const krw::Parser& parser, const std::wstring& name)
{
    const auto& vars = parser.variables.getCurVal();
    const auto found = vars.find(name);
    return found == vars.end() || !found->second.value ? -1.0 : found->second.value->number;
}

void BM_LoopIterationsInOneTurn(benchmark::State& state)
{
    Engine engine;
    if (!engine.Started())
    {
        state.SkipWithError("the command manager did not start");
        return;
    }
    const std::wstring text = L"var i = 0\n"
                              L"bookmark loop\n"
                              L"var i += 1\n"
                              L"if (i < " + std::to_wstring(kIterations) + L") jump loop\n"
                              L"wait\n";
    std::shared_ptr<krw::Parser> main;
    for (auto _ : state)
    {
        state.PauseTiming();
        main = Engine::StartMainParser(text);
        state.ResumeTiming();
        krw::CParserMgr::GetInstance().Continue(16.0);
    }
    if (!main || LocalNumber(*main, L"i") != kIterations)
        state.SkipWithError("the loop did not run to its end in one turn");
    state.SetItemsProcessed(state.iterations() * kIterations);
}
BENCHMARK(BM_LoopIterationsInOneTurn)->Unit(benchmark::kMillisecond);

void BM_VarIncrementLine(benchmark::State& state)
{
    Engine engine;
    if (!engine.Started())
    {
        state.SkipWithError("the command manager did not start");
        return;
    }
    const std::shared_ptr<krw::Parser> main = Engine::StartMainParser(L"var i = 0\nwait\n");
    krw::CParserMgr::GetInstance().Continue(16.0);
    krw::ParseHandler::ParseInfo line(L"var i += 1", 0);
    for (auto _ : state)
    {
        const krw::CommandResult result = krw::ParseHandler::ParseLine(main->unique_id, line, krw::CMD_OK);
        benchmark::DoNotOptimize(result);
    }
    if (LocalNumber(*main, L"i") != static_cast<double>(state.iterations()))
        state.SkipWithError("not every line added one");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VarIncrementLine);

} // namespace
