// Lua and the CSV tables on the paths a game takes: a short chunk run as the lua command runs
// it (with its full collection), a bridge call from Lua, reading a large CSV file, and reading
// a table row by row.

#include "expr/VNVar.h"
#include "core/CoreHelper.h"
#include "gamestate/SysVars.h"
#include "lua/CSVDocument.h"
#include "lua/CSVMgr.h"
#include "lua/ExternScriptMgr.h"
#include "resources/NFilepath.h"
#include "support/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <sstream>
#include <string>

namespace {

// The script engine with a running main parser, a DATA variable "who" and the Lua manager.
class LuaEngine
{
public:
    LuaEngine() : _engine("lua_csv", true)
    {
        krwbench::ScriptEngine::StartMainParser(L"");
        krw::CoreHelper::SysVars().variables.pushCurVal()[L"who"] =
            krw::VNVar(std::wstring(L"Ann"), krw::VNVarRange::DATA);
        krw::CExternScriptMgr::CreateInstance();
    }
    ~LuaEngine() { krw::CExternScriptMgr::DestroyInstance(); }

    bool Usable() const { return _engine.Started(); }
    std::filesystem::path GameDir() const { return _engine.GameDir(); }
    static krw::CExternScriptMgr& Lua() { return krw::CExternScriptMgr::GetInstance(); }

private:
    krwbench::ScriptEngine _engine;
};

// Twenty lines of the kind a game's Lua holds: a table, a loop, string work.
std::wstring TwentyLines()
{
    std::wstring chunk = L"local items = {}\n";
    for (int i = 0; i < 8; ++i)
        chunk += fmt::format(L"items[{0}] = string.format('item %d', {0})\n", i);
    chunk += L"local total = 0\n"
             L"for i, v in ipairs(items) do\n"
             L"  total = total + #v\n"
             L"end\n"
             L"local joined = table.concat(items, ',')\n"
             L"if total > 0 then\n"
             L"  result = joined .. total\n"
             L"else\n"
             L"  result = nil\n"
             L"end\n";
    return chunk;
}

void BM_LoadTwentyLines(benchmark::State& state)
{
    LuaEngine engine;
    const std::wstring chunk = TwentyLines();
    if (!engine.Usable() || !engine.Lua().Load(-1, chunk))
    {
        state.SkipWithError("the chunk does not run");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.Lua().Load(-1, chunk));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoadTwentyLines)->Unit(benchmark::kMicrosecond);

// One run of 10,000 krGetVar calls per iteration: items are calls (the time of one call is
// the inverse of the items rate; the run's own cost is below 1% of it).
void BM_GetVarFromLua(benchmark::State& state)
{
    constexpr int kCalls = 10000;
    LuaEngine engine;
    const std::wstring chunk =
        fmt::format(L"for i = 1, {} do if krGetVar('who') ~= 'Ann' then error('wrong value') end end", kCalls);
    if (!engine.Usable() || !engine.Lua().Load(-1, chunk))
    {
        state.SkipWithError("krGetVar does not answer");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.Lua().Load(-1, chunk));
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_GetVarFromLua)->Unit(benchmark::kMillisecond);

// About 10 MB of dialogue: two languages, some quoted cells with commas and doubled quotes.
std::string DialogueTable(size_t bytes)
{
    std::string csv = "id,en,ja\n";
    for (int row = 0; csv.size() < bytes; ++row)
    {
        if (row % 4 == 0)
            csv += fmt::format("{},\"She says, \"\"row {}\"\" and waits.\",\"\xE3\x81\x93\xE3\x82\x93 {}\"\n", row,
                               row, row);
        else
            csv += fmt::format("{},The evening light fades over the hills {}.,\xE5\xA4\x95\xE6\x96\xB9 {}\n", row,
                               row, row);
    }
    return csv;
}

void BM_ReadTenMegabyteCsv(benchmark::State& state)
{
    const std::string csv = DialogueTable(10 * 1000 * 1000);
    for (auto _ : state)
    {
        std::istringstream stream(csv);
        krw::CSVDocument document(stream);
        benchmark::DoNotOptimize(document.row_count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * csv.size()));
}
BENCHMARK(BM_ReadTenMegabyteCsv)->Unit(benchmark::kMillisecond);

void BM_GetNextLinePlainCell(benchmark::State& state)
{
    constexpr int32_t kRows = 20000;
    LuaEngine engine;
    std::string csv = "id,en,ja\n";
    for (int32_t row = 0; row < kRows; ++row)
        csv += fmt::format("{},The evening light fades over the hills {}.,\xE5\xA4\x95\xE6\x96\xB9 {}\n", row, row, row);
    krwbench::WriteFile(engine.GameDir() / "Data" / "Scripts" / "dialogue.csv", csv);
    krw::CCSVMgr tables;
    const krw::NFilepath path = krw::NFilepath::EvalKrwPath(L"Scripts/", L"dialogue.csv");
    tables.SetColumnToRead(L"en");
    if (!engine.Usable() || !tables.loadcsv(path, 0) || !tables.get_next_line(path) || !tables.loadcsv(path, 0))
    {
        state.SkipWithError("the table does not load");
        return;
    }
    int32_t left = kRows;
    for (auto _ : state)
    {
        if (left-- == 0)
        {
            // Past the last row: from the top again.
            state.PauseTiming();
            tables.loadcsv(path, 0);
            left = kRows - 1;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(tables.get_next_line(path));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetNextLinePlainCell);

} // namespace
