// Tile characters as a walk-area game updates them, at an application resolution of
// 1280 x 720 in a 1280 x 720 offscreen window (SDL's offscreen driver, Mesa's software
// rasteriser):
//   BM_UpdateWalkingChars   one CObjMgr::Update over 1,000 tile characters of one 256 x 256
//                           sheet of 32 x 32 frames, each walking (half along x, half along
//                           y) through a tile-walk tween that outlasts the run: the tween
//                           steps, the walk state and its frame chosen, the clock advanced.
//   BM_UpdateIdleChars      the same characters standing, facing down.

#include "BenchSupport.h"
#include "buffers/BufferMgr.h"
#include "buffers/TextureMgr.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "core/TimeMgr.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "render/CameraMgr.h"
#include "render/ShaderMgr.h"
#include "resources/StreamLoadMgr.h"
#include "sprites/tile/NTileChar.h"
#include "tweens/TweenMgr.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

using namespace krw;

constexpr int kChars = 1000;

class StepClock : public ISteadyClock
{
public:
    int64_t NowNs() const override { return now.load(); }
    std::atomic<int64_t> now{1'000'000'000'000};
};

// The GL scene with what tile characters need besides: a game folder with the sheet, the
// stream loader on it, the texture pool, the buffer and shader managers, the tween manager
// and the time manager on a clock that moves 16 ms an update.
class Scene : public krwbench::GLScene
{
public:
    Scene() : _game("tile-chars")
    {
        if (!Ready())
            return;
        krwbench::WriteFile(_game.GameDir() / "Data/Images/hero.png", krwbench::RampPng(256));
        CStreamLoadMgr::CreateInstance();
        _game.InitStreamLoader();
        CTextureMgr::CreateInstance();
        CBufferMgr::CreateInstance();
        CShaderMgr::CreateInstance();
        _shadersReady = CShaderMgr::GetInstance().Init();
        CTimeMgr::CreateInstance(_clock);
        CTweenMgr::CreateInstance();
        CCameraMgr::GetInstance().UpdateMatrices();
    }
    ~Scene()
    {
        if (CObjMgr::Exists())
        {
            CObjMgr::GetInstance().RemoveEntities();
            CObjMgr::GetInstance().RemoveDead();
        }
        if (CTweenMgr::Exists())
            CTweenMgr::DestroyInstance();
        if (CTimeMgr::Exists())
            CTimeMgr::DestroyInstance();
        if (CShaderMgr::Exists())
            CShaderMgr::DestroyInstance();
        if (CBufferMgr::Exists())
            CBufferMgr::DestroyInstance();
        if (CTextureMgr::Exists())
            CTextureMgr::DestroyInstance();
        if (CStreamLoadMgr::Exists())
        {
            CStreamLoadMgr::GetInstance().StopFetchWorker();
            CStreamLoadMgr::DestroyInstance();
        }
    }
    bool Usable() const { return Ready() && _shadersReady; }

    void NextUpdate()
    {
        _clock.now += 16'000'000;
        CTimeMgr::GetInstance().AddUpdateFrame();
    }

    // count characters spread over the screen; walking ones get a tile walk that lasts
    // longer than any run.
    bool AddChars(int count, bool walking)
    {
        for (int i = 0; i < count; ++i)
        {
            std::shared_ptr<NTileChar> hero =
                NTileChar::Create(L"c" + std::to_wstring(i), L"hero.png", {32, 32}, {0, 0}, 4);
            if (!hero)
                return false;
            const float x = float(16 + (i * 37) % 1248);
            const float y = float(16 + (i * 23) % 688);
            hero->GetState().FindComponent<CTransform>()->SetPositionXY(x, y);
            if (!CObjMgr::GetInstance().AddToEntities(hero))
                return false;
            if (!walking)
                continue;
            const bool alongX = i % 2 == 0;
            TweenInfo::Duration duration;
            duration.type = TweenInfo::total_time_ms;
            duration.time = 1e9;
            const float from = alongX ? x : y;
            TweenInfo walk(TweenInfo::Target{hero.get()}, alongX ? TweenType::tile_move_x : TweenType::tile_move_y,
                           TweenMethod::Linear, duration, {from}, {from + 32.f}, false);
            if (!hero->GetState().FindComponent<CTweenCtrl>()->PushTween(walk))
                return false;
        }
        return true;
    }

private:
    krwbench::BenchGame _game;
    StepClock _clock;
    bool _shadersReady = false;
};

void UpdateChars(benchmark::State& state, bool walking)
{
    Scene scene;
    if (!scene.Usable() || !scene.AddChars(kChars, walking))
    {
        state.SkipWithError("no OpenGL ES 3.0 context or no sheet");
        return;
    }
    // The walk states are taken in the first update.
    scene.NextUpdate();
    CObjMgr::GetInstance().Update();
    for (const wchar_t* name : {L"c0", L"c1"})
    {
        auto hero = std::dynamic_pointer_cast<NTileChar>(CObjHelper::getObjWithName(name));
        const bool walks = hero && hero->GetState()._state_name.ends_with(L".walk");
        if (walks != walking)
        {
            state.SkipWithError("the characters are not in the state measured");
            return;
        }
    }
    for (auto _ : state)
    {
        scene.NextUpdate();
        CObjMgr::GetInstance().Update();
    }
    state.counters["cores"] = std::thread::hardware_concurrency();
}

void BM_UpdateWalkingChars(benchmark::State& state) { UpdateChars(state, true); }
BENCHMARK(BM_UpdateWalkingChars)->Unit(benchmark::kMicrosecond);

void BM_UpdateIdleChars(benchmark::State& state) { UpdateChars(state, false); }
BENCHMARK(BM_UpdateIdleChars)->Unit(benchmark::kMicrosecond);

} // namespace
