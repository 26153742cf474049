// Background fetch and resource managers: triggers on the core thread, pool hits, the
// release of unused entries, a fetch from trigger to idle, and how far the texture upload
// pass runs past a due render frame.

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/TimeMgr.h"
#include "buffers/TextureMgr.h"
#include "gamestate/VNState.h"
#include "resources/LogMgr.h"
#include "resources/ResourceMgrAbstract.h"
#include "resources/StreamLoadMgr.h"
#include "text/FontMgr.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <SDL.h>

#include <stb/stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using krw::CStreamLoadMgr;
using krw::NFilepath;

namespace {

constexpr CStreamLoadMgr::GetPath kData = CStreamLoadMgr::PATH_DATA_DIR;

std::string Png(int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t((i * 131) ^ (i >> 9));
    std::string file;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
        },
        &file, width, height, 4, pixels.data(), width * 4);
    return file;
}

// A game folder with the loader, the log, a core with one game state, and the time,
// texture and font managers, as the engine has them in gameplay.
class Engine
{
public:
    Engine()
    {
        static int s_counter = 0;
        _root = fs::temp_directory_path() / fmt::format("kirrow-bench-resmgr-{}-{}", getpid(), s_counter++);
        Write("game/settings.xml", "<?xml version=\"1.0\"?>\n<Wendmark>\n\t<Settings />\n</Wendmark>\n");
        Write("game/Data/Scripts/main.txt", "hello\n");
        fs::create_directories(_root / "write");
        CStreamLoadMgr::CreateInstance(uint8_t{1});
        started = Loader().Init(Dir("game"), Dir("write"));
        krw::CLogMgr::CreateInstance(Loader());
        krw::CoreMgr::CreateInstance(nullptr);
        krw::CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<krw::VNState>());
        krw::CoreVars& vars = krw::CoreHelper::CoreVars(true);
        vars.runMode = 1;
        vars.gameplaymode = true;
        vars.sysMemoryManagementType = 2;
        vars.core_thread_id = std::this_thread::get_id();
        krw::CTimeMgr::CreateInstance();
        krw::CTextureMgr::CreateInstance();
        krw::CFontMgr::CreateInstance();
    }
    ~Engine()
    {
        Loader().StopFetchWorker();
        krw::CFontMgr::DestroyInstance();
        krw::CTextureMgr::DestroyInstance();
        krw::CTimeMgr::DestroyInstance();
        krw::CoreMgr::DestroyInstance();
        krw::CLogMgr::DestroyInstance();
        CStreamLoadMgr::DestroyInstance();
        krw::CoreHelper::CoreVars(true);
        std::error_code ec;
        fs::remove_all(_root, ec);
    }

    void Write(const std::string& relative, const std::string& bytes) const
    {
        fs::create_directories((_root / relative).parent_path());
        std::ofstream(_root / relative, std::ios::binary) << bytes;
    }
    CStreamLoadMgr& Loader() { return CStreamLoadMgr::GetInstance(); }

    // Waits until every job queued on the worker so far has run.
    void Drain()
    {
        std::promise<void> done;
        Loader().get_stream(NFilepath(L"/scripts/main.txt"), krw::LIFETIME_PERSISTENT, kData);
        Loader().TriggerFetchResource_IfNeeded(NFilepath(L"/scripts/main.txt"), [&done] { done.set_value(); },
                                               krw::LIFETIME_PERSISTENT, kData);
        done.get_future().wait();
    }
    // Holds the worker until the answer is called.
    std::function<void()> Block()
    {
        auto release = std::make_shared<std::promise<void>>();
        std::shared_future<void> released = release->get_future().share();
        Loader().get_stream(NFilepath(L"/scripts/main.txt"), krw::LIFETIME_PERSISTENT, kData);
        Loader().TriggerFetchResource_IfNeeded(NFilepath(L"/scripts/main.txt"), [released] { released.wait(); },
                                               krw::LIFETIME_PERSISTENT, kData);
        return [release] { release->set_value(); };
    }

    bool started = false;

private:
    std::wstring Dir(const char* name) const
    {
        const std::string text = (_root / name).string() + "/";
        return std::wstring(text.begin(), text.end());
    }

    fs::path _root;
};

void BM_TriggerCachedPath(benchmark::State& state)
{
    Engine engine;
    engine.Write("game/Data/Images/bg.png", "bytes");
    const NFilepath path(L"/images/bg.png");
    engine.Loader().get_stream(path, krw::LIFETIME_DEFAULT, kData);
    for (auto _ : state)
    {
        krw::TriggerResult result = engine.Loader().TriggerFetchResource_IfNeeded(path, {}, krw::LIFETIME_DEFAULT, kData);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_TriggerCachedPath);

// Each trigger queues one fetch job (behind a held worker, so only the core thread's share
// is timed).
void BM_TriggerUncachedPath(benchmark::State& state)
{
    Engine engine;
    std::vector<NFilepath> paths;
    for (int64_t i = 0; i < state.max_iterations; ++i)
        paths.emplace_back(fmt::format(L"/images/uncached{}.png", i));
    std::function<void()> release = engine.Block();
    size_t next = 0;
    for (auto _ : state)
    {
        if (engine.Loader().TriggerFetchResource_IfNeeded(paths[next++], {}, krw::LIFETIME_DEFAULT, kData) !=
            krw::TRIGGER_STARTED)
        {
            state.SkipWithError("not started");
            break;
        }
    }
    release();
    engine.Loader().StopFetchWorker();
}
BENCHMARK(BM_TriggerUncachedPath)->Iterations(200'000);

// A pool hit, with the scope timer's log line every call writes.
void BM_GetResourcePoolHit(benchmark::State& state)
{
    Engine engine;
    std::ifstream font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    engine.Write("game/Data/Fonts/sans.ttf", std::string(std::istreambuf_iterator<char>(font), {}));
    const NFilepath path(L"/fonts/sans.ttf");
    krw::CFontMgr& fonts = krw::CFontMgr::GetInstance();
    if (!fonts.GetResource(path, krw::LIFETIME_DEFAULT))
    {
        state.SkipWithError("font did not load");
        return;
    }
    for (auto _ : state)
    {
        std::shared_ptr<krw::Font> hit = fonts.GetResource(path, krw::LIFETIME_DEFAULT);
        benchmark::DoNotOptimize(hit.get());
    }
}
BENCHMARK(BM_GetResourcePoolHit);

// The same hit with no log manager to take the timer's line: the pool's own share.
void BM_GetResourcePoolHitUnlogged(benchmark::State& state)
{
    Engine engine;
    std::ifstream font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    engine.Write("game/Data/Fonts/sans.ttf", std::string(std::istreambuf_iterator<char>(font), {}));
    const NFilepath path(L"/fonts/sans.ttf");
    krw::CFontMgr& fonts = krw::CFontMgr::GetInstance();
    if (!fonts.GetResource(path, krw::LIFETIME_DEFAULT))
    {
        state.SkipWithError("font did not load");
        return;
    }
    krw::ILogRoute* route = krw::GetLogRoute();
    krw::SetLogRoute(nullptr);
    for (auto _ : state)
    {
        std::shared_ptr<krw::Font> hit = fonts.GetResource(path, krw::LIFETIME_DEFAULT);
        benchmark::DoNotOptimize(hit.get());
    }
    krw::SetLogRoute(route);
}
BENCHMARK(BM_GetResourcePoolHitUnlogged);

struct Blob
{
    bool loadFromStream(const std::shared_ptr<krw::NStream>&) { return true; }
};

class BlobMgr : public krw::CResourceMgrAbstract<BlobMgr, Blob>
{
public:
    const krw::ExtensionSet& GetSupportedExtensions() const override
    {
        static const krw::ExtensionSet none;
        return none;
    }
    // Fills the pool: a third persistent, a third held by the caller, a third unused.
    void Fill(size_t count, std::vector<std::shared_ptr<Blob>>& held)
    {
        std::lock_guard lock(_poolMutex);
        for (size_t i = 0; i < count; ++i)
        {
            auto blob = std::make_shared<Blob>();
            if (i % 3 == 1)
                held.push_back(blob);
            _pool.entries[fmt::format(L"/images/blob{}.png", i)] = {
                std::move(blob), i % 3 == 0 ? krw::LIFETIME_PERSISTENT : krw::LIFETIME_DEFAULT};
        }
    }
};

void BM_ReleaseUnused10000Entries(benchmark::State& state)
{
    BlobMgr::CreateInstance();
    BlobMgr& blobs = BlobMgr::GetInstance();
    std::vector<std::shared_ptr<Blob>> held;
    for (auto _ : state)
    {
        state.PauseTiming();
        held.clear();
        blobs.ReleaseUnused(true);
        blobs.Fill(10'000, held);
        state.ResumeTiming();
        blobs.ReleaseUnused(false);
    }
    BlobMgr::DestroyInstance();
}
BENCHMARK(BM_ReleaseUnused10000Entries)->Unit(benchmark::kMicrosecond);

// From the trigger to the loader being idle again, with the 1 MB file cached.
void BM_TriggerToIdle1MB(benchmark::State& state)
{
    Engine engine;
    engine.Write("game/Data/Images/big.png", std::string(1'000'000, 'x'));
    const NFilepath path(L"/images/big.png");
    for (auto _ : state)
    {
        state.PauseTiming();
        engine.Loader().ReleaseUnusedStreams(false);
        state.ResumeTiming();
        engine.Loader().TriggerFetchResource_IfNeeded(path, {}, krw::LIFETIME_DEFAULT, kData);
        while (!engine.Loader().IsFetchIdle())
            std::this_thread::yield();
    }
}
BENCHMARK(BM_TriggerToIdle1MB)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The process clock, remembering every read the time manager makes on the core thread.
class RecordingClock : public krw::ISteadyClock
{
public:
    int64_t NowNs() const override
    {
        const int64_t now = krw::SystemSteadyClock::Instance().NowNs();
        reads.push_back(now);
        return now;
    }
    mutable std::vector<int64_t> reads;
};

// 50 decoded 512 x 512 textures wait for the upload pass, which runs a tick at a time
// while render frames (120 per second) and fixed steps fall due. For every update during
// which a frame fell due: how long it ran past the due time, and by how much more than the
// one upload that was running at that moment (the pass checks before every texture, so
// this should stay near zero).
void BM_UploadPassAgainstDueFrames(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        state.SkipWithError("no video");
        return;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context)
    {
        state.SkipWithError("no GL ES context");
        if (window)
            SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    {
        Engine engine;
        RecordingClock clock;
        krw::CTimeMgr::DestroyInstance();
        krw::CTimeMgr::CreateInstance(clock);
        const std::string png = Png(512, 512);
        for (int i = 0; i < 50; ++i)
            engine.Write(fmt::format("game/Data/Images/t{}.png", i), png);
        krw::CTextureMgr& textures = krw::CTextureMgr::GetInstance();
        krw::CTimeMgr& time = krw::CTimeMgr::GetInstance();
        const int64_t renderLapseNs = int64_t(time.GetRenderLapseMs() * 1e6);
        const int64_t fixedLapseNs = int64_t(time.GetFixedUpdateLapseMs() * 1e6);
        double worstPastDueMs = 0.0;
        double worstBeyondOneUploadMs = 0.0;
        int64_t dueDuringUpdate = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            textures.ReleaseUnused(true);
            engine.Loader().ReleaseUnusedStreams(true);
            for (int i = 0; i < 50; ++i)
                textures.GetResource(NFilepath(fmt::format(L"/images/t{}.png", i)), krw::LIFETIME_DEFAULT);
            time.ResetTimePoints();
            int64_t renderPointNs = clock.reads.back();
            state.ResumeTiming();
            while (textures.IsUploadPending())
            {
                const int64_t dueNs =
                    std::min(renderPointNs + renderLapseNs, time.GetFixedUpdateTimePointNs() + fixedLapseNs);
                clock.reads.clear();
                const int64_t startNs = clock.NowNs();
                textures.Update();
                const int64_t endNs = clock.NowNs();
                if (startNs < dueNs && endNs > dueNs)
                {
                    // The work running when the frame fell due: between the two reads around it.
                    const auto after = std::lower_bound(clock.reads.begin(), clock.reads.end(), dueNs);
                    const int64_t runningNs = *after - *(after - 1);
                    const int64_t pastDueNs = endNs - dueNs;
                    worstPastDueMs = std::max(worstPastDueMs, double(pastDueNs) / 1e6);
                    worstBeyondOneUploadMs = std::max(worstBeyondOneUploadMs, double(pastDueNs - runningNs) / 1e6);
                    ++dueDuringUpdate;
                }
                if (time.IsTimeToRender())
                {
                    time.AddRenderFrame();
                    renderPointNs = clock.reads[clock.reads.size() - 2];
                }
                if (time.IsTimeToFixedUpdate())
                    time.AddFixedUpdateFrame();
            }
        }
        state.counters["frames_due_in_update"] = double(dueDuringUpdate);
        state.counters["worst_past_due_ms"] = worstPastDueMs;
        state.counters["worst_beyond_one_upload_ms"] = worstBeyondOneUploadMs;
        krw::CTimeMgr::DestroyInstance();
        krw::CTimeMgr::CreateInstance();
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_UploadPassAgainstDueFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
