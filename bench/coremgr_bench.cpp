// Engine core: one CoreMgr::Update with every manager of the core started on a small game
// (a due update each time, a fixed step every tenth).

#include "app/CoreHelper.h"
#include "app/CoreMgr.h"
#include "app/MyAppAbstract.h"
#include "app/TimeMgr.h"
#include "foundation/Helper.h"
#include "foundation/LogMgr.h"
#include "render/ShaderMgr.h"
#include "resources/StreamLoadMgr.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class BenchApp : public CoreApp::MyAppAbstract
{
public:
    BenchApp() : MyAppAbstract(1) {}
    void Quit() override {}
    void setWindowTitle(const std::string& title) override { benchmark::DoNotOptimize(title.data()); }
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

class BenchClock : public krw::ISteadyClock
{
public:
    int64_t NowNs() const override { return now; }
    int64_t now = 1'000'000'000'000;
};

std::string GlslEs300() { return "OpenGL ES GLSL ES 3.00"; }

// The command configuration the engine needs to start: the type words and every option key.
std::string CommandFile()
{
    static const char* const kOptionKeys[] = {
        "2DView", "3DView", "after", "all", "allScreenSpaces", "animation_finish", "buttonSelect", "cacheLight",
        "current", "default", "down", "followSystem", "followSystemAuto", "forever", "freeOnReturnToMain",
        "horizontal", "ignoreOverflow", "ignoreTrans", "inBacklog", "left", "left.right", "lock_xy", "lock_y",
        "middle", "movieFin", "msgboxSelect", "noBacklogAddition", "none", "obj_destroy", "on_camera",
        "oneFrameOnly", "preventContinueRead", "preventEntry", "repeat", "right", "sameLevelScreenSpaces",
        "skipNone", "startAtTarget", "stateUpdate", "stopOnCollisionX", "stopOnCollisionY", "textDisplayFin",
        "textInputFin", "tween_finish", "up", "up.down", "userCanEnd", "vertical",
    };
    std::string xml = "<?xml version=\"1.0\"?>\n<ScriptStrings>\n<Keywords>\n<Types>\n"
                      "<Type name=\"all\" />\n<Type name=\"backlog\" />\n<Type name=\"camera\" />\n"
                      "</Types>\n<CmdOptions>\n";
    for (const char* key : kOptionKeys)
        xml += fmt::format("<Option name=\"{}\" />\n", key);
    xml += "</CmdOptions>\n</Keywords>\n<Commands />\n</ScriptStrings>\n";
    return xml;
}

void Write(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

void BM_CoreMgrUpdate(benchmark::State& state)
{
    setenv("ALSOFT_DRIVERS", "null", 1);
    const fs::path root = fs::temp_directory_path() / fmt::format("kirrow-bench-core-{}", getpid());
    Write(root / "game/settings.xml",
          "<?xml version=\"1.0\"?>\n<Wendmark>\n\t<Settings NovelTitle=\"Demo\" Width=\"1280\" Height=\"720\" "
          "CommandFile=\"commands.xml\" lang=\"jap\" />\n"
          "\t<GameSettings InitialScript=\"main.txt\" Width=\"1280\" Height=\"720\" />\n</Wendmark>\n");
    Write(root / "game/Config/commands.xml", CommandFile());
    Write(root / "game/Data/Scripts/main.txt", "hello\n");
    fs::create_directories(root / "write");

    krw::CShaderMgr::SetVersionQuery(&GlslEs300);
    krw::CStreamLoadMgr::CreateInstance();
    krw::CStreamLoadMgr::GetInstance().Init(NHelper::fromUtf8((root / "game").string() + "/"),
                                           NHelper::fromUtf8((root / "write").string() + "/"));
    BenchApp app;
    BenchClock clock;
    krw::CoreHelper::CoreVars().runMode = 1;
    krw::CLogMgr::CreateInstance(krw::CStreamLoadMgr::GetInstance());
    krw::CoreMgr::CreateInstance(&app, &clock);
    krw::CoreMgr& core = krw::CoreMgr::GetInstance();
    if (!core.Init())
    {
        state.SkipWithError("CoreMgr::Init failed");
        return;
    }
    for (auto _ : state)
    {
        clock.now += 2'000'000; // every update is due
        core.Update();
    }
    core.CloseEngine();
    krw::CoreMgr::DestroyInstance();
    krw::CStreamLoadMgr::DestroyInstance();
    std::error_code ec;
    fs::remove_all(root, ec);
}
BENCHMARK(BM_CoreMgrUpdate)->Unit(benchmark::kMicrosecond);

} // namespace
