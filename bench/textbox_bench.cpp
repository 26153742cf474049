// Textboxes: laying out a 200-character line (DejaVu Sans 24 px, word wrap at a width of
// 800, glyphs already cached), and one frame drawing a textbox full of 200 characters with
// the outline pass (shadow mode 1, thickness 2: 400 glyph draws) at 1280 x 720, the GPU
// finished.

#include "BenchSupport.h"
#include "buffers/BufferMgr.h"
#include "components/Node.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "gamestate/Entities.h"
#include "objects/NRoot.h"
#include "render/CameraMgr.h"
#include "render/RenderMgr.h"
#include "render/ShaderMgr.h"
#include "resources/NStream.h"
#include "text/Font.h"
#include "text/NTextbox.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace krw;

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::shared_ptr<Font> OpenFont()
{
    std::ifstream file(kDejaVuSans, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto font = std::make_shared<Font>();
    if (!font->loadFromStream(NStream::Create(NFilepath(L"/fonts/dejavusans.ttf"), std::move(bytes), L"")))
        return nullptr;
    return font;
}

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

class Scene : public krwbench::GLScene
{
public:
    Scene()
    {
        if (!Ready())
            return;
        CBufferMgr::CreateInstance();
        CShaderMgr::CreateInstance();
        _shadersReady = CShaderMgr::GetInstance().Init();
        CCameraMgr::GetInstance().UpdateMatrices();
        _font = OpenFont();
    }
    ~Scene()
    {
        // The glyphs keep the shared quad until the game state goes, while the context is
        // still current.
        if (CShaderMgr::Exists())
            CShaderMgr::DestroyInstance();
        if (CBufferMgr::Exists())
            CBufferMgr::DestroyInstance();
    }
    bool Usable() const { return Ready() && _shadersReady && _font; }

    std::shared_ptr<NTextbox> AddTextbox(int32_t width, bool wordWrap, int32_t shadow)
    {
        auto textbox = std::make_shared<NTextbox>(NType::textbox, L"bench", width, 600);
        sTextbox& state = textbox->GetState(NStateGetMethod::PUSH);
        state.face_settings.setFont(_font);
        state.face_settings.setCharacterSize(24);
        state.wordWrap = wordWrap;
        state.SetTextShadow(shadow, 2, {2, 2}, {0.f, 0.f, 0.f, 255.f});
        state.FindComponent<CTransform>()->SetPositionXY(40.f, 100.f);
        CoreHelper::Entities().pRoot->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>()->AddChild(textbox);
        return textbox;
    }

private:
    bool _shadersReady = false;
    std::shared_ptr<Font> _font;
};

void BM_FormatText(benchmark::State& state)
{
    Scene scene;
    if (!scene.Usable())
    {
        state.SkipWithError("no OpenGL ES 3.0 context or font");
        return;
    }
    std::shared_ptr<NTextbox> textbox = scene.AddTextbox(800, true, 0);
    const std::wstring line = Line();
    // The first layout rasterises the glyphs; the timed ones find them cached.
    textbox->FormatText(line, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(textbox->FormatText(line, true));
    state.counters["lines"] = double(textbox->GetState().lines.size());
    state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_FormatText)->Unit(benchmark::kMicrosecond);

void BM_TextboxFrame(benchmark::State& state)
{
    Scene scene;
    if (!scene.Usable())
    {
        state.SkipWithError("no OpenGL ES 3.0 context or font");
        return;
    }
    std::shared_ptr<NTextbox> textbox = scene.AddTextbox(1200, true, 1);
    textbox->ShowText(Line().substr(0, size_t(state.range(0))), true, false, false);
    CRenderMgr& render = CRenderMgr::GetInstance();
    // The first frame uploads the glyph textures.
    render.Render();
    glFinish();
    for (auto _ : state)
    {
        render.Render();
        glFinish();
    }
    state.counters["glyphs"] = double(textbox->GetState().text.size());
    state.counters["cores"] = std::thread::hardware_concurrency();
}
// The argument is the number of characters; 0 gives the frame's own cost (clear and blit).
BENCHMARK(BM_TextboxFrame)->Arg(0)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace
