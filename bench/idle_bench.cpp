// The sample game left alone: what the program costs while it waits on its title screen and
// on its first text line, headless (SDL's offscreen driver, Mesa's software rasteriser, no
// audio device). The staged sample (build/stage/demo, with the program beside it) is copied
// into a throw-away folder and started as a child process; once the wanted screen is shown
// and everything on it has settled, each iteration is one wall second of waiting.
//
// The argument is the cpu_low_usage_mode level, set by the command as the first line of
// start.txt; -1 runs the sample as shipped. The first text line is reached with the title
// started by itself (the sample's unattended switch), and the reveal and the scene's fades
// run out before the timing begins.
//
// Counters: process_cpu_ms, the processor time of all the game's threads (the rasteriser's
// too) per timed iteration; wall_ms, the wall time of an iteration; core_percent, the first
// over the second: the share of one core the waiting game takes.

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The game's copy, its level set by the command at the top of start.txt (none for -1), and
// its title starting the story by itself when asked.
fs::path PrepareGame(const krwbench::BenchGame& bench, int level, bool startStory)
{
    const fs::path game = bench.Root() / "demo";
    fs::copy(KIRROW_STAGED_DEMO, game, fs::copy_options::recursive);
    fs::remove(game / "debug.txt");
    fs::remove_all(game / "SaveData");
    fs::remove_all(game / "Screenshots");
    // The shipped settings, not a player's.
    fs::copy_file(fs::path(KIRROW_SOURCE_DEMO) / "settings.xml", game / "settings.xml",
                  fs::copy_options::overwrite_existing);
    const fs::path start = game / "Data" / "Scripts" / "start.txt";
    std::string script = ReadText(start);
    if (level >= 0)
    {
        std::string settings = ReadText(game / "settings.xml");
        settings = std::regex_replace(settings, std::regex(R"( cpu_low_usage_mode="[^"]*")"), "");
        krwbench::WriteFile(game / "settings.xml", settings);
        script = std::regex_replace(script, std::regex(R"((^|\n)cpu_low_usage_mode [^\n]*)"), "$1");
        script = "cpu_low_usage_mode " + std::to_string(level) + "\n" + script;
    }
    if (startStory)
        script = std::regex_replace(script, std::regex(R"(\ndatavar unattended = false\n)"),
                                    "\ndatavar unattended = true\n");
    krwbench::WriteFile(start, script);
    return game;
}

pid_t StartGame(const fs::path& game)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        if (::chdir(game.c_str()) != 0)
            ::_exit(127);
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        ::setenv("ALSOFT_DRIVERS", "null", 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        const std::string out = (game.parent_path() / "stdout.txt").string();
        if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(out.c_str(), "a", stderr))
            ::_exit(127);
        ::execl("./kirrow", "./kirrow", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// Waits until the log holds the text; false when the game ended or a minute passed.
bool WaitForLog(const fs::path& game, pid_t pid, const std::string& text)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < until)
    {
        if (ReadText(game / "debug.txt").find(text) != std::string::npos)
            return true;
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

void StopGame(pid_t pid)
{
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

void RunIdle(benchmark::State& state, bool textLine)
{
    const int level = int(state.range(0));
    krwbench::BenchGame bench(textLine ? "idle-text" : "idle-title");
    const fs::path game = PrepareGame(bench, level, textLine);
    const pid_t pid = StartGame(game);
    if (pid <= 0 || !WaitForLog(game, pid, textLine ? "Title: start" : "Title screen"))
    {
        if (pid > 0)
            StopGame(pid);
        state.SkipWithError("the sample game did not reach the screen");
        return;
    }
    // The title's fade-in of its music, or the story's fades, walk and text reveal.
    std::this_thread::sleep_for(std::chrono::seconds(textLine ? 12 : 4));
    const auto wallBefore = std::chrono::steady_clock::now();
    const double cpuBefore = krwbench::ProcessCpuMs(pid);
    for (auto _ : state)
        std::this_thread::sleep_for(std::chrono::seconds(1));
    const double cpuMs = krwbench::ProcessCpuMs(pid) - cpuBefore;
    const double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallBefore).count();
    StopGame(pid);
    const double iterations = double(state.iterations());
    state.counters["process_cpu_ms"] = cpuMs / iterations;
    state.counters["wall_ms"] = wallMs / iterations;
    state.counters["core_percent"] = wallMs > 0.0 ? 100.0 * cpuMs / wallMs : 0.0;
}

void BM_IdleTitle(benchmark::State& state) { RunIdle(state, false); }
void BM_IdleTextLine(benchmark::State& state) { RunIdle(state, true); }

} // namespace

BENCHMARK(BM_IdleTitle)->Arg(-1)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleTextLine)
    ->Arg(-1)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
