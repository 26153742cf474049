// The style and button commands as a script runs them, through ExecuteLine at an
// application resolution of 1280 x 720 in a 1280 x 720 offscreen window (SDL's offscreen
// driver, Mesa's software rasteriser), fonts and images already cached:
//   BM_TextColourTwentyTextboxes  "textColour box.* #FF0000" over 20 textboxes of 200
//                                 characters each (DejaVu Sans 24 px): every shown
//                                 character takes the fill.
//   BM_TextSizeRelayout           "textSize box1 30" (alternating with 24) on one textbox of
//                                 200 characters: the whole text laid out again.
//   BM_ButtonLine                 "button b pic.png 100 100 0 jump next" replacing the last
//                                 button of its name, the dead one removed after each line
//                                 as the end of a tick removes it.

#include "BenchSupport.h"
#include "buffers/BufferMgr.h"
#include "buffers/TextureMgr.h"
#include "commands/CommandHelper.h"
#include "commands/CommandMgr.h"
#include "commands/ParseInfo.h"
#include "components/Transform.h"
#include "expr/VarParserMgr.h"
#include "objects/ObjMgr.h"
#include "render/CameraMgr.h"
#include "render/ShaderMgr.h"
#include "resources/StreamLoadMgr.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "text/FontMgr.h"
#include "text/NTextbox.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace krw;

// 200 characters of words and spaces.
std::wstring Line()
{
    const std::wstring words = L"The quick brown fox jumps over the lazy dog while the evening light fades. ";
    std::wstring line;
    while (line.size() < 200)
        line += words;
    line.resize(200);
    return line;
}

// The command scene with a 64 x 64 pic.png and DejaVu Sans.
class Scene : public krwbench::CommandScene
{
public:
    Scene() : CommandScene({.name = "text-style", .image = "pic.png", .imageSide = 64, .font = true}) {}

    // A textbox under the root through the textbox command, showing the text whole.
    bool AddTextbox(const std::wstring& name, int32_t y)
    {
        const ParseInfo line(L"textbox " + name + L" 40 " + std::to_wstring(y) +
                             L" 0 1200 600 DejaVuSans.ttf 24 \"" + Line() + L"\"");
        return ExecuteLine(line) == CMD_OK;
    }
};

void BM_TextColourTwentyTextboxes(benchmark::State& state)
{
    Scene scene;
    if (!scene.Usable())
    {
        state.SkipWithError("no OpenGL ES 3.0 context, command table, font or image");
        return;
    }
    for (int i = 0; i < 20; ++i)
        if (!scene.AddTextbox(L"box" + std::to_wstring(i), 10 * i))
        {
            state.SkipWithError("a textbox could not be made");
            return;
        }
    const ParseInfo red(L"textColour box.* #FF0000");
    const ParseInfo green(L"textColour box.* #00FF00");
    bool flip = false;
    for (auto _ : state)
    {
        flip = !flip;
        if (ExecuteLine(flip ? red : green) != CMD_OK)
        {
            state.SkipWithError("the line failed");
            return;
        }
    }
    state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_TextColourTwentyTextboxes)->Unit(benchmark::kMillisecond);

void BM_TextSizeRelayout(benchmark::State& state)
{
    Scene scene;
    if (!scene.Usable() || !scene.AddTextbox(L"box1", 100))
    {
        state.SkipWithError("no OpenGL ES 3.0 context, command table, font or textbox");
        return;
    }
    const ParseInfo large(L"textSize box1 30");
    const ParseInfo small(L"textSize box1 24");
    // Both sizes' glyphs rasterised once; the timed layouts find them cached.
    ExecuteLine(large);
    ExecuteLine(small);
    bool flip = false;
    for (auto _ : state)
    {
        flip = !flip;
        if (ExecuteLine(flip ? large : small) != CMD_OK)
        {
            state.SkipWithError("the line failed");
            return;
        }
    }
    state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_TextSizeRelayout)->Unit(benchmark::kMillisecond);

void BM_ButtonLine(benchmark::State& state)
{
    Scene scene;
    if (!scene.Usable())
    {
        state.SkipWithError("no OpenGL ES 3.0 context, command table or image");
        return;
    }
    const ParseInfo line(L"button b pic.png 100 100 0 jump next");
    CObjMgr& objects = CObjMgr::GetInstance();
    for (auto _ : state)
    {
        if (ExecuteLine(line) != CMD_OK)
        {
            state.SkipWithError("the line failed");
            return;
        }
        objects.RemoveDead();
    }
    state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_ButtonLine)->Unit(benchmark::kMicrosecond);

} // namespace
