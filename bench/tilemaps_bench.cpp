// Tile maps, in the command scene (a 1280 x 720 offscreen window, Mesa's software
// rasteriser, the stream loader, texture and shader managers on a throw-away game folder):
//   - BM_LoadMap: loading a 200 x 200 map of 32-pixel tiles with four layers and two
//     tilesets (an animated tile among them) from its file, not cached, the tileset
//     pictures already in the texture cache;
//   - BM_DrawLayer/40: one frame (CRenderMgr::Render plus glFinish) of a layer of 40 x 23
//     cells, every one visible;
//   - BM_DrawLayer/200: one frame of a 200 x 200 layer of which the same 40 x 23 cells
//     are visible, the rest culled;
//   - BM_DrawLayer/0: the frame's own cost (clear and blit), without a layer.

#include "BenchSupport.h"
#include "components/Node.h"
#include "core/CoreHelper.h"
#include "objects/ObjMgr.h"
#include "gamestate/Entities.h"
#include "objects/NRoot.h"
#include "render/RenderMgr.h"
#include "resources/NFilepath.h"
#include "tilemaps/NTilemap.h"
#include "tilemaps/TilemapBufferMgr.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <string>
#include <thread>

namespace {

using namespace krw;

// A map of width x height cells of 32 pixels over two 8 x 8-tile tilesets (the second
// with an animated first tile), the layers cycling through all 128 ids.
std::string MapJson(int width, int height, int layers)
{
    const auto tileset = [](const char* image, int firstgid, const char* tiles) {
        return std::string(R"({"image":")") + image + R"(","firstgid":)" + std::to_string(firstgid) +
               R"(,"tilewidth":32,"tileheight":32,"imagewidth":256,"imageheight":256,"margin":0,"spacing":0,)"
               R"("columns":8,"tilecount":64)" + tiles + "}";
    };
    std::string json = R"({"infinite":false,"orientation":"orthogonal","tilewidth":32,"tileheight":32,)";
    json += R"("width":)" + std::to_string(width) + R"(,"height":)" + std::to_string(height) + R"(,"tilesets":[)";
    json += tileset("./a.png", 1, "") + "," +
            tileset("./b.png", 65, R"(,"tiles":[{"id":0,"animation":[{"tileid":0,"duration":100},{"tileid":1,"duration":300}]}])");
    json += R"(],"layers":[)";
    for (int layer = 0; layer < layers; ++layer)
    {
        json += R"({"name":"layer)" + std::to_string(layer) + R"(","type":"tilelayer","visible":true,"data":[)";
        for (int i = 0; i < width * height; ++i)
            json += std::to_string((i + layer * 7) % 128 + 1) + (i + 1 < width * height ? "," : "");
        json += "]}";
        json += layer + 1 < layers ? "," : "";
    }
    return json + "]}";
}

class Scene : public krwbench::CommandScene
{
public:
    Scene() : CommandScene({.name = "tilemaps"})
    {
        if (!Usable())
            return;
        krwbench::WriteFile(GameDir() / "Data/Maps/a.png", krwbench::RampPng(256));
        krwbench::WriteFile(GameDir() / "Data/Maps/b.png", krwbench::RampPng(256));
        krwbench::WriteFile(GameDir() / "Data/Maps/load.json", MapJson(200, 200, 4));
        krwbench::WriteFile(GameDir() / "Data/Maps/visible.json", MapJson(40, 23, 1));
        krwbench::WriteFile(GameDir() / "Data/Maps/large.json", MapJson(200, 200, 1));
        CTilemapBufferMgr::CreateInstance();
    }
    ~Scene()
    {
        if (CObjMgr::Exists())
        {
            CObjMgr::GetInstance().RemoveEntities();
            CObjMgr::GetInstance().RemoveDead();
        }
        if (CTilemapBufferMgr::Exists())
            CTilemapBufferMgr::DestroyInstance();
    }

    bool Show(const std::wstring& file)
    {
        std::shared_ptr<NTilemap> map = NTilemap::Create(L"map", file, 1);
        if (!map)
            return false;
        CoreHelper::Entities().pRoot->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>()->AddChild(map);
        return true;
    }
};

void BM_LoadMap(benchmark::State& state)
{
    Scene scene;
    if (!scene.Usable())
    {
        state.SkipWithError("no OpenGL ES 3.0 context");
        return;
    }
    CTilemapBufferMgr& maps = CTilemapBufferMgr::GetInstance();
    const NFilepath path(L"/maps/load.json");
    // The first load puts the tileset pictures into the texture cache.
    if (!maps.GetResource(path, LIFETIME_NO_CACHE))
    {
        state.SkipWithError("the map does not load");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(maps.GetResource(path, LIFETIME_NO_CACHE));
    state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_LoadMap)->Unit(benchmark::kMillisecond);

// The argument is the side of the map: 40 (40 x 23 cells, all visible) or 200; 0 for none.
void BM_DrawLayer(benchmark::State& state)
{
    Scene scene;
    const int64_t side = state.range(0);
    if (!scene.Usable() || (side != 0 && !scene.Show(side == 40 ? L"visible.json" : L"large.json")))
    {
        state.SkipWithError("no OpenGL ES 3.0 context or the map does not load");
        return;
    }
    CRenderMgr& render = CRenderMgr::GetInstance();
    // The first frame uploads the tileset pictures and builds the quad and program.
    render.Render();
    glFinish();
    for (auto _ : state)
    {
        render.Render();
        glFinish();
    }
    state.counters["render_calls"] = render.GetRenderCallCount();
    state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_DrawLayer)->Arg(0)->Arg(40)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace
