// The GPU side of 3D, at an application resolution of 1280 x 720 in a 1280 x 720 offscreen
// window (SDL's offscreen driver, Mesa's software rasteriser):
//   BM_LitModelFrame     one CRenderMgr::Render of a textured model of 10,000 triangles lit
//                        by 12 light objects, with glFinish (the rasteriser's work counts).
//   BM_LoadModel         CModelBuffer::Create of a .glb of about 1 MB (the same model with
//                        four 256 x 256 textures): parse, decode, upload with mipmaps,
//                        compile the meshes and the four programs. The file is read once.
//   BM_SharedPictureModel
//                        CModelBuffer::Create of a model of about 1.2 MB whose 50 textures all
//                        show one 8192 x 8192 picture (one colour, so it compresses well)
//                        stored once in the file: through one image (second argument 1) or
//                        through 50 images naming the same bytes (0). Not a timing: peak_MB is
//                        the process's peak resident memory during the load, start_MB what was
//                        resident before it (Mesa's software rasteriser keeps textures in the
//                        process).
//   BM_SkeletalCommands  50 vertex-array commands of 100 triangles each, as one skeleton's
//                        frame draws them, with glFinish.
//   BM_SkyboxFrame       one CRenderMgr::Render of a skybox of six 256 x 256 faces, with
//                        glFinish.

#include "ModelBenchScene.h"
#include "ModelFixtures.h"
#include "buffers/BufferMgr.h"
#include "buffers/PngWriter.h"
#include "buffers/ModelBuffer.h"
#include "buffers/TextureMgr.h"
#include "buffers/VertexArrayBuffer.h"
#include "components/ColourComponent.h"
#include "components/Renderable.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "gamestate/SysVars.h"
#include "objects/ObjMgr.h"
#include "render/CameraMgr.h"
#include "render/RenderMgr.h"
#include "render/ShaderMgr.h"
#include "resources/StreamLoadMgr.h"
#include "sprites/NSprite.h"
#include "sprites/model/NLight.h"
#include "sprites/model/NModel.h"
#include "sprites/model/NSkybox.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace krw;

// The game folder: the large model, six faces, one picture.
class Scene : public krwbench::ModelBenchScene
{
public:
    Scene()
        : ModelBenchScene("model-buffers", [](const std::filesystem::path& data) {
              krwbench::WriteFile(data / "Models/large.glb", ModelBytes());
              const unsigned colours[6] = {0xff0000ff, 0x00ff00ff, 0x0000ffff,
                                           0xffff00ff, 0x00ffffff, 0xff00ffff};
              for (int i = 0; i < 6; ++i)
                  krwbench::WriteFile(data / ("Images/face" + std::to_string(i) + ".png"),
                                      krwfixtures::TwoColourPng(256, 256, colours[i], 0x202020ff));
              krwbench::WriteFile(data / "Images/atlas.png", krwbench::RampPng(256));
          })
    {
    }
    // The large model's file: 10,000 triangles, four 256 x 256 textures.
    static const std::string& ModelBytes()
    {
        static const std::string bytes = krwfixtures::LargeTexturedModel(10000, 4, 256);
        return bytes;
    }
};

void BM_LitModelFrame(benchmark::State& state)
{
    Scene scene;
    if (!scene.Usable())
    {
        state.SkipWithError("no OpenGL ES 3.0 context");
        return;
    }
    CoreHelper::SysVars().light_mode.setCurVal(1);
    std::shared_ptr<NModel> model = NModel::Create(L"model", L"large.glb");
    if (!model)
    {
        state.SkipWithError("the model did not load");
        return;
    }
    Scene::Place(*model, 640, 360, 400, 1);
    CObjMgr::GetInstance().AddToEntities(model);
    for (int i = 0; i < 12; ++i)
    {
        std::shared_ptr<NLight> light = NLight::Create(L"light" + std::to_wstring(i));
        Scene::Place(*light, float(100 * i), float(60 * i), 1, 1);
        light->GetState().FindComponent<CTransform>()->SetR(20.0f);
        CObjMgr::GetInstance().AddToEntities(light);
    }
    Scene::Frame();
    for (auto _ : state)
        Scene::Frame();
    state.counters["render_calls"] = CRenderMgr::GetInstance().GetRenderCallCount();
    state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_LitModelFrame)->Unit(benchmark::kMillisecond);

void BM_LoadModel(benchmark::State& state)
{
    Scene scene;
    if (!scene.Usable())
    {
        state.SkipWithError("no OpenGL ES 3.0 context");
        return;
    }
    const NFilepath path(L"Models/large.glb");
    for (auto _ : state)
    {
        std::unique_ptr<CModelBuffer> buffer = CModelBuffer::Create(path);
        if (!buffer)
        {
            state.SkipWithError("the model did not load");
            return;
        }
        glFinish();
    }
    state.counters["file_bytes"] = double(Scene::ModelBytes().size());
    state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_LoadModel)->Unit(benchmark::kMillisecond);

// The picture of the shared-picture models: 8192 x 8192 pixels of one colour.
const std::string& LargePlainPng()
{
    static const std::string png = [] {
        constexpr int kSide = 8192;
        const std::vector<uint8_t> row(size_t(kSide) * 4, 0x80);
        std::string bytes;
        krw::EncodePng(kSide, kSide, 4, [&row](int) { return row.data(); }, bytes);
        return bytes;
    }();
    return png;
}

void BM_SharedPictureModel(benchmark::State& state)
{
    const int textures = int(state.range(0));
    const krwfixtures::PictureSharing sharing =
        state.range(1) != 0 ? krwfixtures::PictureSharing::OneImage : krwfixtures::PictureSharing::ImagesOfOneView;
    const std::string file = krwfixtures::SharedPictureModel(LargePlainPng(), textures, sharing);
    krwbench::ModelBenchScene scene("model-picture", [&file](const std::filesystem::path& data) {
        krwbench::WriteFile(data / "Models/pictures.glb", file);
    });
    if (!scene.Usable())
    {
        state.SkipWithError("no OpenGL ES 3.0 context");
        return;
    }
    const NFilepath path(L"Models/pictures.glb");
    krwbench::ResetPeakResident();
    const uint64_t start = krwbench::PeakResidentBytes();
    bool loaded = false;
    for (auto _ : state)
    {
        std::unique_ptr<CModelBuffer> buffer = CModelBuffer::Create(path);
        loaded = buffer != nullptr;
        glFinish();
    }
    const uint64_t peak = krwbench::PeakResidentBytes();
    state.counters["file_KB"] = double(file.size()) / 1024.0;
    state.counters["loaded"] = loaded ? 1 : 0;
    state.counters["start_MB"] = double(start) / (1024.0 * 1024.0);
    state.counters["peak_MB"] = double(peak) / (1024.0 * 1024.0);
}
BENCHMARK(BM_SharedPictureModel)->Args({50, 1})->Args({50, 0})->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SkeletalCommands(benchmark::State& state)
{
    Scene scene;
    if (!scene.Usable())
    {
        state.SkipWithError("no OpenGL ES 3.0 context");
        return;
    }
    std::shared_ptr<NSprite> skeleton = NSprite::Create(NType::cg, L"skeleton", L"atlas.png");
    std::shared_ptr<Texture> atlas =
        CTextureMgr::GetInstance().GetResource(NFilepath(L"Images/atlas.png"), LIFETIME_DEFAULT);
    if (!skeleton || !atlas)
    {
        state.SkipWithError("the atlas did not load");
        return;
    }
    Scene::Place(*skeleton, 640, 360, 1, 1);
    // 50 commands of 100 triangles, each a ring strip of a skeleton part's size (80 pixels
    // across) spread over the screen.
    std::vector<std::vector<VertexArrayVertex>> vertices(50);
    std::vector<uint16_t> indices;
    for (int c = 0; c < 50; ++c)
        for (int i = 0; i < 102; ++i)
        {
            const float angle = float(i / 2) * 6.2831853f / 50.0f;
            const float radius = i % 2 == 0 ? 20.0f : 40.0f;
            const float cx = float(-560 + (c % 10) * 120);
            const float cy = float(-280 + (c / 10) * 120);
            vertices[size_t(c)].push_back({cx + radius * std::cos(angle), cy + radius * std::sin(angle), float(i % 2),
                                           float(i) / 101.0f, 255, 255, 255, 255});
        }
    for (uint16_t i = 0; i < 100; ++i)
        indices.insert(indices.end(), {i, uint16_t(i + 1), uint16_t(i + 2)});
    CVertexArrayBuffer buffer;
    const VertexArrayCommand command{atlas.get(), BlendModes::BlendAlpha};
    CObjMgr::GetInstance().Update_Last();
    CCameraMgr::GetInstance().UpdateMatrices();
    CRenderMgr::GetInstance().ClearRender();
    for (auto _ : state)
    {
        for (const std::vector<VertexArrayVertex>& part : vertices)
            buffer.Render(*skeleton, part, indices, command);
        glFinish();
    }
    state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_SkeletalCommands)->Unit(benchmark::kMillisecond);

void BM_SkyboxFrame(benchmark::State& state)
{
    Scene scene;
    if (!scene.Usable())
    {
        state.SkipWithError("no OpenGL ES 3.0 context");
        return;
    }
    std::shared_ptr<NSkybox> skybox =
        NSkybox::Create(L"sky", L"face0.png", L"face1.png", L"face2.png", L"face3.png", L"face4.png", L"face5.png");
    if (!skybox)
    {
        state.SkipWithError("the faces did not load");
        return;
    }
    CObjMgr::GetInstance().AddToEntities(skybox);
    Scene::Frame();
    for (auto _ : state)
        Scene::Frame();
    state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_SkyboxFrame)->Unit(benchmark::kMillisecond);

} // namespace
