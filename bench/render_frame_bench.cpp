// Render frame: one CRenderMgr::Render plus glFinish at an application resolution of
// 1280 x 720 into a 1280 x 720 offscreen window (SDL's offscreen driver, Mesa's software
// rasteriser): an empty scene, and 1,000 objects each drawing a 32 x 32 alpha-blended
// coloured quad through the object pass.

#include "app/CoreHelper.h"
#include "app/CoreMgr.h"
#include "app/MyAppAbstract.h"
#include "buffers/SquareColouredImpl.h"
#include "components/Colour.h"
#include "components/Node.h"
#include "components/Renderable.h"
#include "components/Transform.h"
#include "gamestate/Entities.h"
#include "gamestate/VNState.h"
#include "objects/NRoot.h"
#include "objects/ObjMgr.h"
#include "objects/StateObj.h"
#include "render/MaskVariables.h"
#include "render/RenderMgr.h"
#include "render/gl/Context.h"
#include "render/gl/Matrix.h"

#include <GLES3/gl3.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <thread>

namespace {

using namespace krw;

class BenchApp : public CoreApp::MyAppAbstract
{
public:
    BenchApp() : MyAppAbstract(1) {}
    void Quit() override {}
    void setWindowTitle(const std::string&) override {}
    void setWindowSize(CoreMath::Vector2<int>) override {}
    CoreMath::Vector2<int> GetWindowSize() override { return {1280, 720}; }
    CoreMath::Vector2<int> GetWindowSizeUnscaled() override { return {1280, 720}; }
    void swapBuffers() override {}
    void setScreenMode(int, CoreMath::Vector2<int>) override {}
    void setCursor(bool) override {}
    bool IsWindowShown() override { return true; }
    bool HasInputFocus() override { return true; }
    void ShowNativeMessageBox(const std::string&, const std::string&) override {}
    void ShowNativeMessageBoxError(const std::string&) override {}
    void ShowFatalMessageBox(const std::string&) override {}
};

struct sQuad : public NState_Abstract
{
    sQuad() = default;
    sQuad(const sQuad&) = default;
};

// A sprite-like object: a 32 x 32 quad in its colour, alpha-blended, one render call.
class NQuad : public StateObj<sQuad>
{
public:
    NQuad(const std::wstring& name, float x, float y, std::shared_ptr<CSquareColouredImpl> quad)
        : StateObj(NType::cg, name), _quad(std::move(quad))
    {
        auto transform = std::make_unique<CTransform>();
        transform->SetPositionXY(x, y);
        GetState().EmplaceComponent(std::move(transform));
        GetState().EmplaceComponent(std::make_unique<CRenderable>());
    }
    void Render() override
    {
        sQuad& state = GetState();
        CTransform& transform = *state.FindComponent<CTransform>();
        const CRenderable& renderable = *state.FindComponent<CRenderable>();
        CRenderMgr& render = CRenderMgr::GetInstance();
        CRenderMgr::ApplyBlendMode(renderable.blendMode);
        _quad->Draw(MaskVariables::TransformationProjection(transform, renderable._camera_relationship) *
                        Matrix4::scaling({32.f, 32.f, 1.f}),
                    CoreMath::Colour(200.f, 120.f, 40.f, 160.f));
        render.CountRenderCall();
        CRenderMgr::ApplyBlendMode(render.GetDefaultBlendMode());
    }

private:
    std::shared_ptr<CSquareColouredImpl> _quad;
};

// The window, its context, the core with one game state, the object manager and the
// render manager at 1280 x 720.
class Scene
{
public:
    Scene()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        _window = SDL_CreateWindow("bench", 0, 0, 1280, 720, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        _context = _window ? SDL_GL_CreateContext(_window) : nullptr;
        if (!_context)
            return;
        SDL_GL_MakeCurrent(_window, _context);
        GL::NotifyContextCreated();
        CoreHelper::CoreVars().core_thread_id = std::this_thread::get_id();
        CoreHelper::CoreVars().appResolution = {1280, 720};
        CoreMgr::CreateInstance(&_app);
        CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<VNState>());
        CObjMgr::CreateInstance();
        CRenderMgr::CreateInstance();
        CRenderMgr::GetInstance().GetDefaultFramebuffer().setViewport({0, 0, 1280, 720});
        _ready = CRenderMgr::GetInstance().Init(1280, 720);
    }
    ~Scene()
    {
        CRenderMgr::DestroyInstance();
        CObjMgr::DestroyInstance();
        if (CoreMgr::Exists())
        {
            CoreMgr::GetInstance().GetVNStates().clear();
            CoreMgr::DestroyInstance();
        }
        CoreHelper::CoreVars(true);
        if (_context)
            SDL_GL_DeleteContext(_context);
        if (_window)
            SDL_DestroyWindow(_window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool Ready() const { return _ready; }

    // count quads spread over the screen in rows.
    void AddQuads(int count)
    {
        auto quad = std::make_shared<CSquareColouredImpl>();
        CNode& root = *CoreHelper::Entities().pRoot->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>();
        for (int i = 0; i < count; ++i)
            root.AddChild(std::make_shared<NQuad>(L"quad" + std::to_wstring(i), float((i * 37) % 1248),
                                                  float((i * 23) % 688), quad));
    }

private:
    BenchApp _app;
    SDL_Window* _window = nullptr;
    SDL_GLContext _context = nullptr;
    bool _ready = false;
};

void RunFrames(benchmark::State& state, int quads)
{
    Scene scene;
    if (!scene.Ready())
    {
        state.SkipWithError("no OpenGL ES 3.0 context");
        return;
    }
    scene.AddQuads(quads);
    CRenderMgr& render = CRenderMgr::GetInstance();
    for (auto _ : state)
    {
        render.Render();
        glFinish();
    }
    state.counters["render_calls"] = render.GetRenderCallCount();
    state.counters["cores"] = std::thread::hardware_concurrency();
}

void BM_RenderFrame_Empty(benchmark::State& state) { RunFrames(state, 0); }
BENCHMARK(BM_RenderFrame_Empty)->Unit(benchmark::kMillisecond);

void BM_RenderFrame_1000Quads(benchmark::State& state) { RunFrames(state, 1000); }
BENCHMARK(BM_RenderFrame_1000Quads)->Unit(benchmark::kMillisecond);

} // namespace
