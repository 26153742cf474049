// The engine commands that write files, run as a script runs them (ExecuteLine), at an
// application resolution of 1280 x 720 in a 1280 x 720 offscreen window (SDL's offscreen
// driver, Mesa's software rasteriser):
//   BM_RenderFps     "render_fps 60": the rate applied, settings.xml loaded, the key set
//                    and the file written atomically.
//   BM_Screenshot    "screenshot" of a drawn scene (a 256 x 256 gradient stretched over the
//                    screen, 100 smaller copies over it): the scene target read back,
//                    encoded as PNG and written atomically; the counter "png_bytes" is the
//                    file's size.

#include "BenchSupport.h"
#include "buffers/BufferMgr.h"
#include "buffers/TextureMgr.h"
#include "commands/CommandHelper.h"
#include "commands/CommandMgr.h"
#include "commands/ParseInfo.h"
#include "core/TimeMgr.h"
#include "expr/VarParserMgr.h"
#include "objects/ObjMgr.h"
#include "render/CameraMgr.h"
#include "render/RenderMgr.h"
#include "render/ShaderMgr.h"
#include "resources/StreamLoadMgr.h"
#include "script/ParserMgr.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace krw;

// The command scene with the time manager, which the frame-rate command sets.
class Scene : public krwbench::CommandScene
{
public:
    Scene() : CommandScene({.name = "engine-commands", .timeManager = true}) {}

    // The background and the copies, drawn once.
    bool Draw()
    {
        if (ExecuteLine(ParseInfo(L"bg back sheet.png")) != CMD_OK)
            return false;
        for (int i = 0; i < 100; ++i)
            if (ExecuteLine(ParseInfo(L"cg c" + std::to_wstring(i) + L" sheet.png " + std::to_wstring((i * 97) % 1024) +
                                      L" " + std::to_wstring((i * 53) % 464) + L" 1")) != CMD_OK)
                return false;
        CCameraMgr::GetInstance().UpdateMatrices();
        CRenderMgr::GetInstance().Render();
        return true;
    }
};

void BM_RenderFps(benchmark::State& state)
{
    Scene scene;
    if (!scene.Usable())
        return state.SkipWithError("no OpenGL ES 3.0 context or command table");
    const ParseInfo line(L"render_fps 60");
    for (auto _ : state)
        if (ExecuteLine(line) != CMD_OK)
            return state.SkipWithError("render_fps failed");
}
BENCHMARK(BM_RenderFps)->Unit(benchmark::kMillisecond);

void BM_Screenshot(benchmark::State& state)
{
    Scene scene;
    if (!scene.Usable() || !scene.Draw())
        return state.SkipWithError("no OpenGL ES 3.0 context, command table or scene");
    const ParseInfo line(L"screenshot");
    for (auto _ : state)
        if (ExecuteLine(line) != CMD_OK)
            return state.SkipWithError("screenshot failed");
    const std::filesystem::path folder = scene.WriteDir() / "Screenshots";
    uintmax_t bytes = 0;
    if (std::filesystem::is_directory(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            bytes = std::max(bytes, entry.file_size());
    if (bytes == 0)
        return state.SkipWithError("no screenshot was written");
    state.counters["png_bytes"] = double(bytes);
}
BENCHMARK(BM_Screenshot)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
