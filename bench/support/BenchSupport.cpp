/*
 * Builds and tears down the engine surroundings that benchmarks run in, and holds their helpers
 * for timing, memory figures and generated test data. The managers are process-wide instances, so
 * a scene's constructor creates them in dependency order and its destructor takes them down again
 * before the next scene is built. BenchGame supplies the files on disk, ScriptEngine adds script
 * reading without a window, and GLScene adds a window, a context and the render side. CommandScene
 * joins the two: its GLScene base comes up first, its own managers follow on the game folder, and
 * they go before the base drops the context. TimeRenderFrames then measures whatever scene is
 * standing.
 */
#include "BenchSupport.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/TimeMgr.h"
#include "buffers/BufferMgr.h"
#include "buffers/TextureMgr.h"
#include "render/ShaderMgr.h"
#include "resources/NFilepath.h"
#include "text/FontMgr.h"
#include "commands/CommandMgr.h"
#include "expr/VarParserMgr.h"
#include "foundation/Helper.h"
#include "gamestate/Entities.h"
#include "gamestate/VNState.h"
#include "objects/ObjMgr.h"
#include "render/CameraMgr.h"
#include "render/RenderMgr.h"
#include "render/gl/Context.h"
#include "resources/LogMgr.h"
#include "resources/StreamLoadMgr.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "support/CommandFiles.h"

#include <GLES3/gl3.h>
#include <fmt/format.h>
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace krwbench {

void WriteFile(const fs::path& path, std::string_view bytes)
{
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the caller goes on to read it.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The process id keeps benchmark programs running at the same time apart. Within one process the
// name alone decides the folder, so two live games of the same name would share it, and the first
// to go would remove it for both.
BenchGame::BenchGame(std::string_view name)
    : _root(fs::temp_directory_path() / fmt::format("kirrow-bench-{}-{}", name, getpid()))
{
    WriteFile(_root / "game/settings.xml",
              fmt::format("<?xml version=\"1.0\"?>\n<Wendmark>\n\t<Settings NovelTitle=\"Bench\" Width=\"1280\" "
                          "Height=\"720\" {} />\n"
                          "\t<GameSettings InitialScript=\"main.txt\" Width=\"1280\" Height=\"720\" />\n"
                          "</Wendmark>\n",
                          krwtest::kCommandFileSettings));
    WriteFile(_root / "game/Config/commands.xml", krwtest::CommandFile());
    // No file is written here, so unlike the game folder this one has to be made explicitly.
    fs::create_directories(_root / "write");
}

BenchGame::~BenchGame()
{
    // With an error code remove_all does not throw on a failed removal, which would end the
    // program from inside a destructor. The folder then simply stays behind.
    std::error_code ec;
    fs::remove_all(_root, ec);
}

void BenchGame::InitStreamLoader() const
{
    krw::CStreamLoadMgr::GetInstance().Init(NHelper::fromUtf8(GameDir().string() + "/"),
                                           NHelper::fromUtf8(WriteDir().string() + "/"));
}

// The member _game is built before the body runs, so the settings and command files are on disk
// when the loader and the command manager start.
ScriptEngine::ScriptEngine(std::string_view name, bool withLog) : _game(name), _withLog(withLog)
{
    krw::CStreamLoadMgr& loader = krw::CStreamLoadMgr::CreateInstance();
    _game.InitStreamLoader();
    if (_withLog)
        krw::CLogMgr::CreateInstance(loader);
    krw::CoreHelper::CoreVars().runMode = 1;
    krw::CoreMgr::CreateInstance(nullptr);
    krw::CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<krw::VNState>());
    // A failed start is only recorded. The remaining managers are still created, which lets the
    // destructor destroy them without asking whether they exist.
    _started = krw::CCommandMgr::CreateInstance().Init();
    krw::CVarParserMgr::CreateInstance();
    krw::CParserMgr::CreateInstance();
}

// Runs in the reverse order of the constructor. The folder goes last, when _game is destroyed
// after this body.
ScriptEngine::~ScriptEngine()
{
    krw::CParserMgr::DestroyInstance();
    krw::CVarParserMgr::DestroyInstance();
    krw::CCommandMgr::DestroyInstance();
    krw::CoreMgr::DestroyInstance();
    // The log manager was given the loader by reference, so it goes first.
    if (_withLog)
        krw::CLogMgr::DestroyInstance();
    krw::CStreamLoadMgr::DestroyInstance();
    krw::CoreHelper::CoreVars(true);
}

std::shared_ptr<krw::Parser> ScriptEngine::StartMainParser(const std::wstring& text)
{
    // CommandScene creates no parser manager of its own and gets its first one from this reset.
    // With an instance already there, as in ScriptEngine, the reset replaces it.
    krw::CParserMgr& parsers = krw::CParserMgr::ResetInstance();
    std::shared_ptr<krw::Parser> main = krw::Parser::CreateWithContent(L"bench", text, 1);
    parsers.PushParser(main);
    main->setParserState(krw::ParserState::PARSE_CONT);
    return main;
}

GLScene::GLScene()
{
    // The final 0 keeps a driver already set in the environment. SDL reads the variable while its
    // video part starts, so it has to be set before that.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    // The attributes affect only windows and contexts created after them, so they come before
    // SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    _window = SDL_CreateWindow("bench", 0, 0, 1280, 720, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    _context = _window ? SDL_GL_CreateContext(_window) : nullptr;
    // Without a context no manager is created and _ready stays false, which derived scenes check
    // before building on this one.
    if (!_context)
        return;
    SDL_GL_MakeCurrent(_window, _context);
    krw::GL::NotifyContextCreated();
    krw::CoreHelper::CoreVars().core_thread_id = std::this_thread::get_id();
    krw::CoreMgr::CreateInstance(&_app);
    krw::CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<krw::VNState>());
    // As the application sets its resolution: the camera manager on the state's camera slot.
    krw::CCameraMgr::CreateInstance(&krw::CoreHelper::Entities().pCamera);
    krw::CCameraMgr::GetInstance().setBackbufferSize({1280, 720});
    krw::CObjMgr::CreateInstance();
    krw::CRenderMgr::CreateInstance();
    krw::CRenderMgr::GetInstance().GetDefaultFramebuffer().setViewport({0, 0, 1280, 720});
    _ready = krw::CRenderMgr::GetInstance().Init(1280, 720);
}

// Derived destructors have already run here, so their managers released what they held while the
// context was current.
GLScene::~GLScene()
{
    krw::CRenderMgr::DestroyInstance();
    // The camera manager points at the camera slot of the game state, so it has to go before the
    // states are cleared below.
    krw::CCameraMgr::DestroyInstance();
    krw::CObjMgr::DestroyInstance();
    if (krw::CoreMgr::Exists())
    {
        krw::CoreMgr::GetInstance().GetVNStates().clear();
        krw::CoreMgr::DestroyInstance();
    }
    krw::CoreHelper::CoreVars(true);
    if (_context)
        SDL_GL_DeleteContext(_context);
    if (_window)
        SDL_DestroyWindow(_window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::string FullGridMapJson(int side)
{
    std::string json = R"({"infinite":false,"orientation":"orthogonal","tilewidth":8,"tileheight":8,)";
    json += R"("width":)" + std::to_string(side) + R"(,"height":)" + std::to_string(side);
    json += R"(,"tilesets":[{"image":"./a.png","firstgid":1,"tilewidth":8,"tileheight":8,"imagewidth":256,)"
            R"("imageheight":256,"margin":0,"spacing":0,"columns":32,"tilecount":1024}],"layers":[)";
    json += R"({"name":"walk","type":"tilelayer","visible":true,"data":[)";
    // Tile 1 is the tileset's firstgid, so no cell is empty. The comma is left out after the last
    // cell: side 2 gives 1,1,1,1.
    for (int i = 0; i < side * side; ++i)
        json += i + 1 < side * side ? "1," : "1";
    return json + "]}]}";
}

uint64_t PeakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The value is given in kB after some blanks, which strtoull skips, and it stops at the unit.
    // A line with 5120 kB gives 5120 * 1024 = 5242880 bytes.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return uint64_t(std::strtoull(line.c_str() + 6, nullptr, 10)) * 1024;
    return 0;
}

void ResetPeakResident()
{
    // Linux resets the peak on "5".
    std::ofstream("/proc/self/clear_refs") << "5";
}

double ProcessCpuMs(int pid)
{
    std::ifstream file(pid > 0 ? "/proc/" + std::to_string(pid) + "/stat" : std::string("/proc/self/stat"));
    std::string stat;
    std::getline(file, stat);
    // The command name may hold spaces: the fields are counted from its closing bracket on,
    // where the state (field 3) begins; utime and stime are fields 14 and 15.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0.0;
    // Skipping two characters passes the bracket and the blank after it, so the first word read is
    // field 3.
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    for (int index = 3; index <= 15 && fields >> field; ++index)
        if (index == 14)
            utime = std::strtoull(field.c_str(), nullptr, 10);
        else if (index == 15)
            stime = std::strtoull(field.c_str(), nullptr, 10);
    const long ticks = ::sysconf(_SC_CLK_TCK);
    // Both times are in clock ticks. With 100 ticks a second, utime 150 and stime 50 give 200 *
    // 1000 / 100 = 2000 ms.
    return ticks > 0 ? double(utime + stime) * 1000.0 / double(ticks) : 0.0;
}

std::string RampPng(int side)
{
    std::vector<uint8_t> pixels;
    pixels.reserve(size_t(side) * size_t(side) * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            pixels.insert(pixels.end(), {uint8_t(x), uint8_t(y), uint8_t(255 - x), 255});
    std::string file;
    // The writer takes a plain function pointer, so the lambda captures nothing and reaches the
    // string through the context argument. Appending also copes with output that arrives in
    // several pieces.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
        },
        &file, side, side, 4, pixels.data(), side * 4);
    return file;
}

CommandScene::CommandScene(const Setup& setup) : _game(setup.name)
{
    if (!Ready())
        return;
    const std::string image(setup.image);
    WriteFile(_game.GameDir() / "Data/Images" / image, RampPng(setup.imageSide));
    if (setup.font)
    {
        std::filesystem::create_directories(_game.GameDir() / "Data/Fonts");
        // copy_file throws when the system lacks this font, so only scenes that ask for it depend
        // on its being installed.
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                   _game.GameDir() / "Data/Fonts/DejaVuSans.ttf");
    }
    krw::CStreamLoadMgr& loader = krw::CStreamLoadMgr::CreateInstance();
    _game.InitStreamLoader();
    if (setup.log)
        krw::CLogMgr::CreateInstance(loader);
    if (setup.timeManager)
        krw::CTimeMgr::CreateInstance();
    krw::CTextureMgr::CreateInstance();
    krw::CFontMgr::CreateInstance();
    krw::CBufferMgr::CreateInstance();
    krw::CShaderMgr::CreateInstance();
    // When the shader manager fails to start, the command manager is not even created. This is one
    // reason why the destructor asks Exists before each DestroyInstance.
    _usable = krw::CShaderMgr::GetInstance().Init() && krw::CCommandMgr::CreateInstance().Init();
    krw::CVarParserMgr::CreateInstance();
    ScriptEngine::StartMainParser(L"");
    krw::CCameraMgr::GetInstance().UpdateMatrices();
    _usable = _usable &&
              krw::CTextureMgr::GetInstance().GetResource(krw::NFilepath(L"Images/" + NHelper::fromUtf8(image)),
                                                         krw::LIFETIME_DEFAULT);
    if (setup.font)
        _usable = _usable && krw::CFontMgr::GetInstance().GetResource(krw::NFilepath(L"Fonts/DejaVuSans.ttf"),
                                                                       krw::LIFETIME_DEFAULT);
}

CommandScene::~CommandScene()
{
    // Objects go first, while the buffer, texture and font managers they may draw on are still
    // there.
    if (krw::CObjMgr::Exists())
    {
        krw::CObjMgr::GetInstance().RemoveEntities();
        krw::CObjMgr::GetInstance().RemoveDead();
    }
    if (krw::CParserMgr::Exists())
        krw::CParserMgr::DestroyInstance();
    if (krw::CVarParserMgr::Exists())
        krw::CVarParserMgr::DestroyInstance();
    if (krw::CCommandMgr::Exists())
        krw::CCommandMgr::DestroyInstance();
    if (krw::CShaderMgr::Exists())
        krw::CShaderMgr::DestroyInstance();
    if (krw::CBufferMgr::Exists())
        krw::CBufferMgr::DestroyInstance();
    if (krw::CFontMgr::Exists())
        krw::CFontMgr::DestroyInstance();
    if (krw::CTextureMgr::Exists())
        krw::CTextureMgr::DestroyInstance();
    if (krw::CTimeMgr::Exists())
        krw::CTimeMgr::DestroyInstance();
    if (krw::CLogMgr::Exists())
        krw::CLogMgr::DestroyInstance();
    if (krw::CStreamLoadMgr::Exists())
    {
        krw::CStreamLoadMgr::GetInstance().StopFetchWorker();
        krw::CStreamLoadMgr::DestroyInstance();
    }
}

void TimeRenderFrames(benchmark::State& state, const std::function<void()>& beforeEachFrame)
{
    // Reads the benchmark's first argument, so a benchmark using this function has to be
    // registered with one.
    const bool finish = state.range(0) != 0;
    krw::CRenderMgr& render = krw::CRenderMgr::GetInstance();
    // The loop below does not call these two updates again. A benchmark that wants them timed
    // makes them in beforeEachFrame.
    krw::CObjMgr::GetInstance().Update_Last();
    krw::CCameraMgr::GetInstance().UpdateMatrices();
    render.Render();
    // Waits for the uploads of the first frame, which would otherwise run into the first timed
    // iteration.
    glFinish();
    for (auto _ : state)
    {
        if (beforeEachFrame)
            beforeEachFrame();
        render.Render();
        // Without this wait an iteration may end while drawing is still queued, so it measures
        // issuing the frame rather than completing it.
        if (finish)
            glFinish();
    }
    // Without the wait, the queued work would be timed by the next benchmark.
    glFinish();
    state.counters["render_calls"] = render.GetRenderCallCount();
    state.counters["cores"] = std::thread::hardware_concurrency();
}

} // namespace krwbench
