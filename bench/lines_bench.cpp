// Script lines and jumps per second, with the engine pieces start-up leaves behind (command
// table, expression manager, a game state, a parser manager with its main parser) and the
// log manager writing its file:
//  - one three-segment line with a brace and a parenthesis expression through the line
//    handler and dispatch;
//  - a jump to a bookmark on line 9,000 of a 10,000-line script, once the script's positions
//    are known, and the first jump after the text changed (which works them out).

#include "BenchSupport.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "commands/CommandMgr.h"
#include "expr/VarParserMgr.h"
#include "expr/VNVar.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "resources/LogMgr.h"
#include "resources/StreamLoadMgr.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <string>

namespace {

// The script engine of a game folder of its own, with the log manager writing its file.
class Engine : public krwbench::ScriptEngine
{
public:
    Engine() : ScriptEngine("lines", true) {}
};

void BM_LineWithThreeSegmentsAndExpressions(benchmark::State& state)
{
    Engine engine;
    if (!engine.Started())
    {
        state.SkipWithError("the command manager did not start");
        return;
    }
    krw::CoreHelper::SysVars().variables.pushCurVal().emplace(L"x", krw::VNVar(7, krw::VNVarRange::TEMP_GLOBAL));
    const std::shared_ptr<krw::Parser> main = Engine::StartMainParser(L"bookmark a\n");
    const std::wstring line = L"bookmark a | bookmark {{x}} | bookmark (1 + 2)";
    int32_t result = 0;
    for (auto _ : state)
    {
        krw::ParseHandler::ParseInfo info(line, 0);
        result |= krw::ParseHandler::ParseLine(main->unique_id, info, 0);
    }
    if (result != 0)
        state.SkipWithError("the line did not run");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LineWithThreeSegmentsAndExpressions);

std::wstring LongScript()
{
    std::wstring text;
    for (int n = 1; n <= 10000; ++n)
        text += n == 9000 ? L"bookmark target a\n" : fmt::format(L"wait {}\n", n);
    return text;
}

void BM_JumpToBookmarkOnLine9000(benchmark::State& state)
{
    Engine engine;
    if (!engine.Started())
    {
        state.SkipWithError("the command manager did not start");
        return;
    }
    const std::shared_ptr<krw::Parser> main = Engine::StartMainParser(LongScript());
    bool placed = main->warp_to_bookmark(L"target");
    for (auto _ : state)
        placed &= main->warp_to_bookmark(L"target");
    if (!placed || main->readlineno != 9000)
        state.SkipWithError("the bookmark was not found");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JumpToBookmarkOnLine9000);

void BM_FirstJumpAfterTheTextChanged(benchmark::State& state)
{
    Engine engine;
    if (!engine.Started())
    {
        state.SkipWithError("the command manager did not start");
        return;
    }
    const std::wstring text = LongScript();
    const std::shared_ptr<krw::Parser> main = Engine::StartMainParser(text);
    bool placed = true;
    for (auto _ : state)
    {
        state.PauseTiming();
        main->create_content_from_text(text);
        state.ResumeTiming();
        placed &= main->warp_to_bookmark(L"target");
    }
    if (!placed)
        state.SkipWithError("the bookmark was not found");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FirstJumpAfterTheTextChanged)->Unit(benchmark::kMillisecond);

} // namespace
