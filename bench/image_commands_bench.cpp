// The picture commands as a script runs them, through ExecuteLine at an application
// resolution of 1280 x 720 in a 1280 x 720 offscreen window (SDL's offscreen driver,
// Mesa's software rasteriser), with one 256 x 256 image already in the texture pool:
//   BM_AnimationExPooledFrames  an animationEx line naming 1,000 frames f1.png ... f1000.png,
//                               all already pooled; the time is per line.
//   BM_BlendModeWords           "blendMode a SrcAlpha One" on one picture; per line.
//   BM_ImageOnHundredTargets    an image line (time 0) on the 100 pictures of the scene,
//                               addressed by one name pattern ("t[0-9]+"), switching between two
//                               pooled images of one size; per line.
//   BM_ImageOnHundredNames      the same with the 100 names listed one by one ("t0, t1, ..."):
//                               each name of a list is matched against every object, so
//                               this mostly measures the object list.

#include "BenchSupport.h"
#include "buffers/TextureMgr.h"
#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "components/SpriteAnimation.h"
#include "core/CoreHelper.h"
#include "gamestate/SysVars.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"

#include <benchmark/benchmark.h>

#include <string>
#include <thread>

namespace {

using namespace krw;

// The command scene with its 256 x 256 sheet.png.
class Scene : public krwbench::CommandScene
{
public:
    Scene() : CommandScene({.name = "image-commands"}) {}
    ~Scene()
    {
        CObjMgr::GetInstance().RemoveEntities();
        CObjMgr::GetInstance().RemoveDead();
    }
};

std::shared_ptr<Texture> Sheet()
{
    return CTextureMgr::GetInstance().GetResource(NFilepath(L"Images/sheet.png"), LIFETIME_DEFAULT);
}

void Counters(benchmark::State& state)
{
    state.counters["cores"] = std::thread::hardware_concurrency();
}

void BM_AnimationExPooledFrames(benchmark::State& state)
{
    Scene scene;
    const std::shared_ptr<Texture> sheet = scene.Usable() ? Sheet() : nullptr;
    if (!sheet)
    {
        state.SkipWithError("no OpenGL ES 3.0 context, command table or image");
        return;
    }
    for (int i = 1; i <= 1000; ++i)
        CTextureMgr::GetInstance().AddPooled(L"/images/f" + std::to_wstring(i) + L".png", sheet);
    const ParseInfo line(L"animationEx walk 1 f{}.png 1 1000 1 1000 1 100");
    for (auto _ : state)
        if (ExecuteLine(line) != CMD_OK)
        {
            state.SkipWithError("the line failed");
            return;
        }
    if (CoreHelper::SysVars().animations.getCurVal().at(L"walk").texture_filepaths.size() != 1000)
        state.SkipWithError("not 1,000 frames");
    Counters(state);
}
BENCHMARK(BM_AnimationExPooledFrames)->Unit(benchmark::kMicrosecond);

void BM_BlendModeWords(benchmark::State& state)
{
    Scene scene;
    if (!scene.Usable() || ExecuteLine(ParseInfo(L"cg a sheet.png 640 360 0")) != CMD_OK)
    {
        state.SkipWithError("no OpenGL ES 3.0 context, command table or picture");
        return;
    }
    const ParseInfo line(L"blendMode a SrcAlpha One");
    for (auto _ : state)
        benchmark::DoNotOptimize(ExecuteLine(line));
    Counters(state);
}
BENCHMARK(BM_BlendModeWords)->Unit(benchmark::kMicrosecond);

void RunImageLines(benchmark::State& state, bool byName)
{
    Scene scene;
    const std::shared_ptr<Texture> sheet = scene.Usable() ? Sheet() : nullptr;
    if (!sheet)
    {
        state.SkipWithError("no OpenGL ES 3.0 context, command table or image");
        return;
    }
    CTextureMgr::GetInstance().AddPooled(L"/images/sheet2.png", sheet);
    std::wstring names;
    for (int i = 0; i < 100; ++i)
    {
        const std::wstring name = L"t" + std::to_wstring(i);
        if (ExecuteLine(ParseInfo(L"cg " + name + L" sheet.png 0 0 0")) != CMD_OK)
        {
            state.SkipWithError("a picture could not be made");
            return;
        }
        names += (i == 0 ? L"" : L", ") + name;
    }
    const std::wstring targets = byName ? names : L"t[0-9]+";
    const ParseInfo lines[] = {ParseInfo(L"image " + targets + L" sheet2.png 0"),
                               ParseInfo(L"image " + targets + L" sheet.png 0")};
    // Every picture takes the line: the last one made shows the new image.
    const std::shared_ptr<NObj> last = CObjHelper::getObjWithName(L"t99");
    if (ExecuteLine(lines[0]) != CMD_OK || !last ||
        last->GetAbstractState().FindComponent<CSpriteAnimationCtrl>()->GetAnimName() != L"sheet2.png")
    {
        state.SkipWithError("the line does not reach every picture");
        return;
    }
    size_t next = 1;
    for (auto _ : state)
    {
        if (ExecuteLine(lines[next]) != CMD_OK)
        {
            state.SkipWithError("the line failed");
            return;
        }
        next ^= 1;
    }
    Counters(state);
}

void BM_ImageOnHundredTargets(benchmark::State& state) { RunImageLines(state, false); }
BENCHMARK(BM_ImageOnHundredTargets)->Unit(benchmark::kMicrosecond);

void BM_ImageOnHundredNames(benchmark::State& state) { RunImageLines(state, true); }
BENCHMARK(BM_ImageOnHundredNames)->Unit(benchmark::kMicrosecond);

} // namespace
