// The variable-upkeep commands at the sizes a game reaches, in the script engine of a game
// folder as start-up leaves it:
//   - forRun 1 1000 with the template var x{} = 0: the line, then the 1,000 lines it queues,
//     run by the per-frame step until the queue is empty (the bound: 5 ms);
//   - eraseVars2 "x.*" over 10,000 game variables of which 1,000 match (the bound: 25 ms),
//     the table filled again between runs.

#include "BenchSupport.h"
#include "core/CoreHelper.h"
#include "expr/VNVar.h"
#include "gamestate/SysVars.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr int kLines = 1000;
constexpr int kVariables = 10000;
constexpr int kMatching = 1000;

class Engine : public krwbench::ScriptEngine
{
public:
    Engine() : ScriptEngine("var_upkeep", false) {}
};

void BM_ForRunThousandLines(benchmark::State& state)
{
    Engine engine;
    if (!engine.Started())
    {
        state.SkipWithError("the command manager did not start");
        return;
    }
    const std::wstring text = L"forRun 1 " + std::to_wstring(kLines) + L" \"var x{} = 0\"\nwait\n";
    std::shared_ptr<krw::Parser> main;
    for (auto _ : state)
    {
        state.PauseTiming();
        main = Engine::StartMainParser(text);
        state.ResumeTiming();
        krw::CParserMgr& parsers = krw::CParserMgr::GetInstance();
        // The queued lines run in the steps after the one that read the line.
        for (int step = 0; step < 100; ++step)
        {
            parsers.Continue(16.0);
            if (parsers.GetTemporaries().empty() && main->getParserState() == krw::ParserState::PARSE_FIN)
                break;
        }
    }
    if (!main || main->variables.getCurVal().size() != static_cast<size_t>(kLines) ||
        main->variables.getCurVal().count(L"x" + std::to_wstring(kLines)) == 0)
        state.SkipWithError("the lines did not all run");
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ForRunThousandLines)->Unit(benchmark::kMillisecond);

void BM_EraseVarsByPattern(benchmark::State& state)
{
    Engine engine;
    if (!engine.Started())
    {
        state.SkipWithError("the command manager did not start");
        return;
    }
    const std::shared_ptr<krw::Parser> main = Engine::StartMainParser(L"wait\n");
    krw::CParserMgr::GetInstance().Continue(16.0);
    krw::SysVars::UserVars full;
    for (int i = 0; i < kVariables; ++i)
    {
        const std::wstring name = (i < kMatching ? L"x" : L"v") + std::to_wstring(i);
        full.insert_or_assign(name, krw::VNVar(static_cast<float>(i), krw::VNVarRange::DATA));
    }
    krw::SysVars& sysvars = krw::CoreHelper::SysVars();
    for (auto _ : state)
    {
        state.PauseTiming();
        sysvars.variables.setCurVal(full);
        krw::ParseHandler::ParseInfo line(L"eraseVars2 \"x.*\"", 0);
        state.ResumeTiming();
        const krw::CommandResult result = krw::ParseHandler::ParseLine(main->unique_id, line, krw::CMD_OK);
        benchmark::DoNotOptimize(result);
    }
    if (sysvars.variables.getCurVal().size() != static_cast<size_t>(kVariables - kMatching))
        state.SkipWithError("not every matching variable was erased");
    state.SetItemsProcessed(state.iterations() * kVariables);
}
BENCHMARK(BM_EraseVarsByPattern)->Unit(benchmark::kMillisecond);

} // namespace
