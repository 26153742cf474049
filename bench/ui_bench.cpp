// Buttons and trackbars on their per-frame paths, at an application resolution of 1280 x 720
// in a 1280 x 720 offscreen window:
//   BM_ButtonIsPointerOver           the hit test of a 32 x 32 button under the pointer.
//   BM_ButtonIsPointerOverIgnoreTrans  the same with the transparent-pixel test, the
//                                    texture's CPU copy in place.
//   BM_HundredButtonsUpdate          one update of 100 buttons, each with a highlight
//                                    condition on one variable.
//   BM_TrackbarUpdate                one update of a trackbar bound to a variable.

#include "BenchSupport.h"
#include "buffers/BufferMgr.h"
#include "buffers/TextureMgr.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "core/TimeMgr.h"
#include "expr/VNVar.h"
#include "expr/VarParserMgr.h"
#include "gamestate/SysVars.h"
#include "input/Button.h"
#include "input/InputMgr.h"
#include "input/Trackbar.h"
#include "objects/ObjMgr.h"
#include "render/CameraMgr.h"
#include "render/ShaderMgr.h"
#include "resources/StreamLoadMgr.h"

#include <benchmark/benchmark.h>
#include <stb/stb_image_write.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

using namespace krw;

// Times the pointer test and the per-frame update of buttons and trackbars against a real GL
// scene. The scene writes a half-transparent picture into a temporary game folder, starts the
// managers the widgets need and defines two variables, one for highlighting and one for the
// trackbar. Each benchmark checks that the scene is ready, adds its widgets to the object tree,
// places the pointer and then loops. The clock is handed to the time manager but not advanced
// here, so time stands still during the runs.
class StepClock : public ISteadyClock
{
public:
    int64_t NowNs() const override { return now.load(); }
    std::atomic<int64_t> now{1'000'000'000'000};
};

// A square picture whose left half is clear.
std::string Png(int side)
{
    std::vector<uint8_t> pixels;
    // With side 32, columns 0 to 15 get alpha 0 and columns 16 to 31 get alpha 255; the hit test
    // relies on this split.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            pixels.insert(pixels.end(), {uint8_t(x), uint8_t(y), 90, uint8_t(x < side / 2 ? 0 : 255)});
    std::string file;
    // The writer may deliver the file in several pieces, so the callback appends each one to the
    // string passed as context. The last argument is the row stride in bytes, four per pixel.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
        },
        &file, side, side, 4, pixels.data(), side * 4);
    return file;
}

// The GL scene with the texture pool on a game folder holding dot.png (32 x 32), the input
// manager, the expression manager and the time manager.
class Scene : public krwbench::GLScene
{
public:
    Scene() : _game("ui")
    {
        // Without a GL context nothing further is set up, which is why the benchmarks ask Ready()
        // before they touch a widget or the pointer.
        if (!Ready())
            return;
        // The picture is on disk before the loader starts, so the first button can find it.
        krwbench::WriteFile(_game.GameDir() / "Data/Images/dot.png", Png(32));
        CStreamLoadMgr::CreateInstance();
        _game.InitStreamLoader();
        CTextureMgr::CreateInstance();
        CBufferMgr::CreateInstance();
        CShaderMgr::CreateInstance();
        CTimeMgr::CreateInstance(_clock);
        CInputMgr::CreateInstance();
        CVarParserMgr::CreateInstance();
        CCameraMgr::GetInstance().UpdateMatrices();
        // Both variables must exist before a widget is updated: level feeds the trackbar, and
        // chosen, being true, turns the buttons' highlight on.
        CoreHelper::SysVars().variables.pushCurVal()[L"level"] = VNVar(50, VNVarRange::GLOBAL);
        CoreHelper::SysVars().variables.pushCurVal()[L"chosen"] = VNVar(true, VNVarRange::GLOBAL);
    }
    ~Scene()
    {
        if (CObjMgr::Exists())
        {
            // Widgets go first, while the texture, input and expression managers they were built
            // with are still there.
            CObjMgr::GetInstance().RemoveEntities();
            CObjMgr::GetInstance().RemoveDead();
        }
        // This is the reverse of the order of creation. The stream loader, created first, follows
        // after the loop.
        for (auto destroy : {&CVarParserMgr::DestroyInstance, &CInputMgr::DestroyInstance,
                             &CTimeMgr::DestroyInstance, &CShaderMgr::DestroyInstance, &CBufferMgr::DestroyInstance,
                             &CTextureMgr::DestroyInstance})
            destroy();
        if (CStreamLoadMgr::Exists())
        {
            // The fetch worker is stopped before the loader it belongs to is destroyed.
            CStreamLoadMgr::GetInstance().StopFetchWorker();
            CStreamLoadMgr::DestroyInstance();
        }
    }

    static UIBasicRes Dot()
    {
        // Only the untouched image is named; WithDefaults completes the rest of the resource.
        UIBasicRes res;
        res.image_untouched = L"dot.png";
        return UIBasicRes::WithDefaults(res);
    }
    // A button in the tree whose top-left corner stands at (x, y).
    static std::shared_ptr<NButton> AddButton(const std::wstring& name, float x, float y)
    {
        // Returns null when the button cannot be created or the tree refuses it, so callers must
        // check. The position is set before the button state is initialised and before the button
        // joins the tree.
        std::shared_ptr<NButton> button = NButton::Create(name, Dot());
        if (!button)
            return nullptr;
        button->GetState().FindComponent<CTransform>()->SetPositionXY(x, y);
        button->Init_BtnState();
        if (!CObjMgr::GetInstance().AddToEntities(button))
            return nullptr;
        return button;
    }
    static void PointAt(float x, float y)
    {
        CInputMgr& input = CInputMgr::GetInstance();
        // The point is converted to window coordinates first, as that is what the input manager is
        // given here.
        input.UpdateMouseKrwPosition(input.ScreenToWindowPos({x, y}));
    }

private:
    krwbench::BenchGame _game;
    StepClock _clock;
};

void HitTest(benchmark::State& state, bool ignoreTrans)
{
    Scene scene;
    if (!scene.Ready())
    {
        state.SkipWithError("no GL context");
        return;
    }
    std::shared_ptr<NButton> button = Scene::AddButton(L"b", 100, 100);
    if (!button)
    {
        state.SkipWithError("the button was not made");
        return;
    }
    button->_ignore_trans = ignoreTrans;
    // With the button at (100, 100), the pointer lands on its pixel (24, 10). Column 24 lies in
    // the opaque half, so the test succeeds with ignoreTrans on or off; at x = 110 it would meet a
    // transparent pixel.
    Scene::PointAt(124, 110);
    // Besides proving the setup, this call runs before the timed loop, so work done only on the
    // first test is not measured.
    if (!button->IsPointerOver())
    {
        state.SkipWithError("the pointer is not on the button");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(button->IsPointerOver());
}

void BM_ButtonIsPointerOver(benchmark::State& state) { HitTest(state, false); }
BENCHMARK(BM_ButtonIsPointerOver);

void BM_ButtonIsPointerOverIgnoreTrans(benchmark::State& state) { HitTest(state, true); }
BENCHMARK(BM_ButtonIsPointerOverIgnoreTrans);

void BM_HundredButtonsUpdate(benchmark::State& state)
{
    Scene scene;
    if (!scene.Ready())
    {
        state.SkipWithError("no GL context");
        return;
    }
    std::vector<std::shared_ptr<NButton>> buttons;
    for (int i = 0; i < 100; ++i)
    {
        // Buttons stand in rows of 30, 40 apart, which leaves gaps of 8 between 32-wide pictures.
        // Button 99 is in column 9 of row 3, at (376, 136).
        std::shared_ptr<NButton> button =
            Scene::AddButton(L"b" + std::to_wstring(i), float(16 + (i % 30) * 40), float(16 + (i / 30) * 40));
        if (!button)
        {
            state.SkipWithError("a button was not made");
            return;
        }
        button->GetState().highlightCondition = L"chosen";
        buttons.push_back(button);
    }
    // The lowest row ends at y = 168, so the pointer is over no button and the highlight can come
    // only from the condition.
    Scene::PointAt(1000, 600);
    for (auto _ : state)
        for (const std::shared_ptr<NButton>& button : buttons)
            button->Update();
    // Checked once after the loop, on the first button alone: had the condition not taken effect,
    // the timing would describe a different path and is reported as an error.
    if (buttons.front()->GetBtnState() != BtnState::HIGHLIGHTED)
        state.SkipWithError("the buttons are not highlighted");
}
BENCHMARK(BM_HundredButtonsUpdate)->Unit(benchmark::kMicrosecond);

void BM_TrackbarUpdate(benchmark::State& state)
{
    Scene scene;
    if (!scene.Ready())
    {
        state.SkipWithError("no GL context");
        return;
    }
    // The bar is bound to level, which the scene sets to 50. The loop itself moves neither the
    // pointer nor the variable, so it measures an update without new input.
    std::shared_ptr<NTrackbar> bar =
        NTrackbar::Create(L"t", 100, 300, 0, true, 200, L"level", 0, 100, Scene::Dot(), 0);
    if (!bar || !CObjMgr::GetInstance().AddToEntities(bar))
    {
        state.SkipWithError("the trackbar was not made");
        return;
    }
    Scene::PointAt(600, 600);
    for (auto _ : state)
        bar->Update();
}
BENCHMARK(BM_TrackbarUpdate);

} // namespace
