#pragma once
// What several benchmark programs set up alike: an application that opens nothing, and a
// throw-away game folder with the settings and command configuration the engine needs to
// start, plus a write folder, removed again when it goes.

#include "support/HeadlessApp.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace krw {
class Parser;
} // namespace krw

namespace krwbench {

using BenchApp = krwtest::HeadlessApp;

// Writes the bytes to the path, making its folders.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// <temp>/kirrow-bench-<name>-<pid>/ with game/settings.xml (1280 x 720, initial script
// main.txt), game/Config/commands.xml and an empty write/ folder.
class BenchGame
{
public:
    explicit BenchGame(std::string_view name);
    ~BenchGame();
    BenchGame(const BenchGame&) = delete;
    BenchGame& operator=(const BenchGame&) = delete;

    std::filesystem::path Root() const { return _root; }
    std::filesystem::path GameDir() const { return _root / "game"; }
    std::filesystem::path WriteDir() const { return _root / "write"; }
    // Starts the stream loader instance on the game and write folders.
    void InitStreamLoader() const;

private:
    std::filesystem::path _root;
};

// A game folder, the stream loader (and, when asked, the log manager writing its file), the
// core with one game state, the command manager started on the folder's command file, the
// expression manager and a parser manager: what script reading needs, as start-up leaves it.
class ScriptEngine
{
public:
    ScriptEngine(std::string_view name, bool withLog);
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    // The command manager started.
    bool Started() const { return _started; }
    std::filesystem::path GameDir() const { return _game.GameDir(); }
    // A fresh parser manager whose main parser, on the text, stands before the first line.
    static std::shared_ptr<krw::Parser> StartMainParser(const std::wstring& text);

private:
    BenchGame _game;
    bool _withLog = false;
    bool _started = false;
};

// A hidden 1280 x 720 window (SDL's offscreen driver unless another is chosen) with an
// OpenGL ES 3.0 context, and the core with one game state, the camera manager, the object
// manager and the render manager at an application resolution of 1280 x 720.
class GLScene
{
public:
    GLScene();
    ~GLScene();
    GLScene(const GLScene&) = delete;
    GLScene& operator=(const GLScene&) = delete;

    // False when no context could be made (the benchmark then skips).
    bool Ready() const { return _ready; }

private:
    BenchApp _app;
    SDL_Window* _window = nullptr;
    SDL_GLContext _context = nullptr;
    bool _ready = false;
};

// Times whole render frames of the scene the objects' tree holds: a first frame (texture
// uploads, sprite buffers made, world transforms and camera matrices as a drawn frame
// computes them) outside the timing, then one CRenderMgr::Render per iteration, followed
// by glFinish when the benchmark's argument is 1. Sets the counters render_calls and cores.
// beforeEachFrame, when given, runs before every frame inside the timing (an update of the
// scene, say).
void TimeRenderFrames(benchmark::State& state, const std::function<void()>& beforeEachFrame = {});

// The process's peak resident memory in bytes (VmHWM of /proc/self/status; 0 when it cannot
// be read), and a new start for it: the peak becomes what is resident now.
uint64_t PeakResidentBytes();
void ResetPeakResident();

// The processor time, user and system, of all the threads of the process (this one for 0)
// in milliseconds, from /proc/<pid>/stat; 0 when it cannot be read.
double ProcessCpuMs(int pid = 0);

// A PNG file of side x side pixels in a colour ramp.
std::string RampPng(int side);
// A map of side x side 8-pixel tiles on the tileset picture "a.png" (256 x 256), every tile
// non-empty, in the one tile layer "walk".
std::string FullGridMapJson(int side);

// The GL scene with what script commands need besides: the game folder with its command file
// and one image ("Data/Images/<image>", a colour ramp), with DejaVu Sans as
// "Data/Fonts/DejaVuSans.ttf" when asked; the stream loader, the time manager when asked,
// the texture, font, buffer and shader managers, the command table, the expression manager
// and a running main parser; the image (and the font) held by their pools.
class CommandScene : public GLScene
{
public:
    struct Setup
    {
        std::string_view name;
        std::string_view image = "sheet.png";
        int imageSide = 256;
        bool font = false;
        bool timeManager = false;
        // Log lines go to debug.txt through the log thread, as in the game; without it they
        // are printed and flushed on the calling thread, one system call each.
        bool log = false;
    };
    explicit CommandScene(const Setup& setup);
    ~CommandScene();

    bool Usable() const { return Ready() && _usable; }
    std::filesystem::path GameDir() const { return _game.GameDir(); }
    std::filesystem::path WriteDir() const { return _game.WriteDir(); }

private:
    BenchGame _game;
    bool _usable = false;
};

} // namespace krwbench
