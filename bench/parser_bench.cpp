// Script lines read per second: the main parser reads a 4,000-line script of "bookmark a"
// lines in one turn of the per-frame step, with no render or fixed-update frame falling due
// (no time manager), through the line handler and dispatch to the command table.

#include "app/CoreHelper.h"
#include "app/CoreMgr.h"
#include "commands/CommandMgr.h"
#include "expr/VarParserMgr.h"
#include "foundation/Helper.h"
#include "gamestate/VNState.h"
#include "resources/StreamLoadMgr.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kLines = 4000;

std::wstring BookmarkScript()
{
    std::wstring text;
    for (int i = 0; i < kLines; ++i)
        text += L"bookmark a\n";
    return text;
}

// The command configuration the command manager needs: the type words and the option keys.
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

// A game folder, the stream loader, a game state, the command manager started on the
// folder's command file and the expression manager, as start-up leaves them.
class Engine
{
public:
    Engine() : _root(fs::temp_directory_path() / fmt::format("kirrow-bench-parser-{}", getpid()))
    {
        Write(_root / "game/settings.xml",
              "<?xml version=\"1.0\"?>\n<Wendmark>\n\t<Settings NovelTitle=\"Bench\" Width=\"1280\" "
              "Height=\"720\" CommandFile=\"commands.xml\" lang=\"jap\" />\n"
              "\t<GameSettings InitialScript=\"main.txt\" Width=\"1280\" Height=\"720\" />\n</Wendmark>\n");
        Write(_root / "game/Config/commands.xml", CommandFile());
        fs::create_directories(_root / "write");
        krw::CStreamLoadMgr::CreateInstance();
        krw::CStreamLoadMgr::GetInstance().Init(NHelper::fromUtf8((_root / "game").string() + "/"),
                                               NHelper::fromUtf8((_root / "write").string() + "/"));
        krw::CoreHelper::CoreVars().runMode = 1;
        krw::CoreMgr::CreateInstance(nullptr);
        krw::CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<krw::VNState>());
        _started = krw::CCommandMgr::CreateInstance().Init();
        krw::CVarParserMgr::CreateInstance();
        krw::CParserMgr::CreateInstance();
    }
    ~Engine()
    {
        krw::CParserMgr::DestroyInstance();
        krw::CVarParserMgr::DestroyInstance();
        krw::CCommandMgr::DestroyInstance();
        krw::CoreMgr::DestroyInstance();
        krw::CStreamLoadMgr::DestroyInstance();
        krw::CoreHelper::CoreVars(true);
        std::error_code ec;
        fs::remove_all(_root, ec);
    }

    bool Started() const { return _started; }

    // A fresh parser manager whose main parser stands before the first line.
    static void StartMainParser(const std::wstring& text)
    {
        krw::CParserMgr& parsers = krw::CParserMgr::ResetInstance();
        std::shared_ptr<krw::Parser> main = krw::Parser::CreateWithContent(L"bench", text, 1);
        parsers.PushParser(main);
        main->setParserState(krw::ParserState::PARSE_CONT);
    }

private:
    fs::path _root;
    bool _started = false;
};

void BM_MainParserReadsBookmarkLines(benchmark::State& state)
{
    Engine engine;
    if (!engine.Started())
    {
        state.SkipWithError("the command manager did not start");
        return;
    }
    const std::wstring text = BookmarkScript();
    for (auto _ : state)
    {
        state.PauseTiming();
        Engine::StartMainParser(text);
        state.ResumeTiming();
        krw::CParserMgr::GetInstance().Continue(16.0);
    }
    if (krw::CParserMgr::GetInstance().MainParser()->readlineno < kLines)
        state.SkipWithError("the main parser did not read the whole script in one turn");
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_MainParserReadsBookmarkLines)->Unit(benchmark::kMillisecond);

} // namespace
