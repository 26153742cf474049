// The picture commands as a script runs them, through ExecuteLine at an application
// resolution of 1280 x 720 in a 1280 x 720 offscreen window (SDL's offscreen driver,
// Mesa's software rasteriser), with one 256 x 256 image already in the texture pool:
//   BM_CgLines          1,000 cg lines of distinct names; the counter is the time per line.
//   BM_CgReplacements   1,000 cg lines of one name, each replacing the last, the dead
//                       objects removed after each line as the end of a tick removes
//                       them; the counter is the time per line.

#include "BenchSupport.h"
#include "buffers/BufferMgr.h"
#include "buffers/TextureMgr.h"
#include "commands/CommandHelper.h"
#include "commands/CommandMgr.h"
#include "commands/ParseInfo.h"
#include "expr/VarParserMgr.h"
#include "objects/ObjMgr.h"
#include "render/CameraMgr.h"
#include "render/ShaderMgr.h"
#include "resources/StreamLoadMgr.h"
#include "script/ParserMgr.h"

#include <benchmark/benchmark.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace krw;

constexpr int kLines = 1000;

// The command scene with its 256 x 256 sheet.png.
class Scene : public krwbench::CommandScene
{
public:
    Scene() : CommandScene({.name = "entity-commands"}) {}
};

std::vector<ParseInfo> Lines(bool distinct)
{
    std::vector<ParseInfo> lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i)
        lines.emplace_back(L"cg " + (distinct ? L"c" + std::to_wstring(i) : std::wstring(L"c")) + L" sheet.png " +
                           std::to_wstring((i * 37) % 1024) + L" " + std::to_wstring((i * 23) % 464) + L" 0");
    return lines;
}

void RunLines(benchmark::State& state, bool distinct)
{
    Scene scene;
    if (!scene.Usable())
    {
        state.SkipWithError("no OpenGL ES 3.0 context, command table or image");
        return;
    }
    const std::vector<ParseInfo> lines = Lines(distinct);
    CObjMgr& objects = CObjMgr::GetInstance();
    for (auto _ : state)
    {
        for (const ParseInfo& line : lines)
        {
            if (ExecuteLine(line) != CMD_OK)
            {
                state.SkipWithError("a line failed");
                return;
            }
            if (!distinct)
                objects.RemoveDead();
        }
        state.PauseTiming();
        objects.RemoveEntities();
        objects.RemoveDead();
        state.ResumeTiming();
    }
    state.counters["per_line"] = benchmark::Counter(
        double(kLines), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["cores"] = std::thread::hardware_concurrency();
}

void BM_CgLines(benchmark::State& state) { RunLines(state, true); }
BENCHMARK(BM_CgLines)->Unit(benchmark::kMillisecond);

void BM_CgReplacements(benchmark::State& state) { RunLines(state, false); }
BENCHMARK(BM_CgReplacements)->Unit(benchmark::kMillisecond);

} // namespace
