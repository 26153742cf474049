// The log's cost on the calling thread, its worker's throughput, and loading the settings.
// Every log line also goes to the debugger output (stderr): run with 2>/dev/null.

#include "core/CoreHelper.h"
#include "foundation/Helper.h"
#include "resources/LogMgr.h"
#include "resources/StreamLoadMgr.h"
#include "resources/XmlFile.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A copy of the sample game's settings, used when the source tree is not found.
constexpr const char* kSampleSettings = R"(<?xml version="1.0"?>
<Wendmark>
	<Settings NovelTitle="Demo" Width="1280" Height="720" />
	<GameSettings InitialScript="start.txt" Width="1280" Height="720" />
</Wendmark>
)";

// games/demo/settings.xml of the source tree, looked for above the benchmark program.
std::string SampleSettings()
{
    std::error_code error;
    fs::path folder = fs::read_symlink("/proc/self/exe", error).parent_path();
    for (int up = 0; up < 6 && !folder.empty(); ++up, folder = folder.parent_path())
    {
        std::ifstream file(folder / "games" / "demo" / "settings.xml", std::ios::binary);
        if (file)
        {
            std::ostringstream bytes;
            bytes << file.rdbuf();
            return bytes.str();
        }
    }
    return kSampleSettings;
}

// One game folder, loader and open log for the whole program.
class Environment
{
public:
    static Environment& Get()
    {
        static Environment s_environment;
        return s_environment;
    }

    krw::CLogMgr& Log() { return *_log; }

private:
    Environment()
    {
        _root = fs::temp_directory_path() / fmt::format("kirrow_logxml_bench_{}", ::getpid());
        fs::create_directories(_root / "game");
        fs::create_directories(_root / "write");
        std::ofstream(_root / "game" / "settings.xml", std::ios::binary) << SampleSettings();

        krw::CoreVars& vars = krw::CoreHelper::CoreVars(true);
        vars.runMode = 1;
        vars.core_thread_id = std::this_thread::get_id();
        krw::CStreamLoadMgr::CreateInstance();
        krw::CStreamLoadMgr::GetInstance().Init(NHelper::fromUtf8((_root / "game").string() + "/"),
                                                NHelper::fromUtf8((_root / "write").string() + "/"));
        _log = std::make_unique<krw::CLogMgr>(krw::CStreamLoadMgr::GetInstance());
    }

    ~Environment()
    {
        _log.reset();
        krw::CStreamLoadMgr::DestroyInstance();
        std::error_code error;
        fs::remove_all(_root, error);
    }

    fs::path _root;
    std::unique_ptr<krw::CLogMgr> _log;
};

const std::wstring kLine = L"failed to load: '/images/characters/heroine_smile.png' (a typical log line)";

// What a log call costs the thread that makes it: copy, capture check, one queued job.
// Each call is timed on its own, in bursts of 1,000 lines while the worker writes the
// earlier ones; the worker catches up, untimed, between bursts. Reported: the time per
// call and, as median_ns, the median of all calls.
void BM_LogActual(benchmark::State& state)
{
    krw::CLogMgr& log = Environment::Get().Log();
    constexpr int kBurst = 1000;
    std::vector<int64_t> samples;
    samples.reserve(size_t(state.max_iterations) * kBurst);
    for (auto _ : state)
    {
        int64_t burstNs = 0;
        for (int i = 0; i < kBurst; ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            log.LogActual(kLine, krw::LogType::Info, false);
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
            samples.push_back(ns);
            burstNs += ns;
        }
        state.SetIterationTime(double(burstNs) / 1e9 / kBurst);
        log.LogActual(L"drained", krw::LogType::Info, true);
    }
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    state.counters["median_ns"] = double(samples[samples.size() / 2]);
}
BENCHMARK(BM_LogActual)->UseManualTime()->Iterations(300);

// Lines the worker writes and flushes per second: a burst, then a wait for the last one.
void BM_LogWorkerThroughput(benchmark::State& state)
{
    krw::CLogMgr& log = Environment::Get().Log();
    const int64_t burst = state.range(0);
    for (auto _ : state)
    {
        for (int64_t i = 0; i < burst; ++i)
            log.LogActual(kLine, krw::LogType::Info, false);
        log.LogActual(L"end of burst", krw::LogType::Info, true);
    }
    state.SetItemsProcessed(state.iterations() * (burst + 1));
}
BENCHMARK(BM_LogWorkerThroughput)->Arg(20000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LoadConfigFile(benchmark::State& state)
{
    Environment::Get();
    for (auto _ : state)
    {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(krw::NHelperXML::LoadConfigFile(doc));
    }
}
BENCHMARK(BM_LoadConfigFile)->Unit(benchmark::kMicrosecond);

// Refusing a document nested that many levels deep, as a file from outside may be: the
// parse and the depth walk run on the thread that loads, and a signal-driven exit waits
// for them.
void BM_RefuseDeepDocument(benchmark::State& state)
{
    const size_t depth = size_t(state.range(0));
    std::string bytes;
    bytes.reserve(depth * 7);
    for (size_t i = 0; i < depth; ++i)
        bytes += "<x>";
    for (size_t i = 0; i < depth; ++i)
        bytes += "</x>";
    for (auto _ : state)
    {
        pugi::xml_document doc;
        const krw::NHelperXML::XmlLoadResult result = krw::NHelperXML::ParseDocument(doc, bytes);
        if (result.status != krw::NHelperXML::XmlLoadStatus::TooDeep)
            state.SkipWithError("the document was not refused");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_RefuseDeepDocument)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
