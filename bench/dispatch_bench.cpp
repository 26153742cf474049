// Command segments dispatched per second: the name-map lookup, the record's bounds and name
// test and the handler call, for a command whose handler only answers.

#include "commands/CommandHelper.h"
#include "commands/CommandMgr.h"
#include "commands/CommandTable.h"
#include "commands/ParseInfo.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The whole table registered with the manager, as start-up registers it.
class Table
{
public:
    Table()
    {
        krw::CCommandMgr::CreateInstance();
        _table = std::make_unique<krw::CommandTable>();
    }
    ~Table()
    {
        _table.reset();
        krw::CCommandMgr::DestroyInstance();
    }

private:
    std::unique_ptr<krw::CommandTable> _table;
};

void BM_ExecuteLine(benchmark::State& state)
{
    Table table;
    const krw::ParseInfo info(L"bookmark a");
    for (auto _ : state)
        benchmark::DoNotOptimize(krw::ExecuteLine(info));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExecuteLine);

// The same with the command record built from the line first, as callers outside the line
// handler do.
void BM_ParseInfoAndExecuteLine(benchmark::State& state)
{
    Table table;
    for (auto _ : state)
        benchmark::DoNotOptimize(krw::ExecuteLine(krw::ParseInfo(L"bookmark a")));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseInfoAndExecuteLine);

} // namespace
