// Dialogue lines, with the engine pieces a line needs (a game state with its backlog, the
// expression manager, a parser manager with its main parser, the object manager):
//  - the escapes of a 200-character line holding four escapes, without string macros and
//    with ten string macros (their patterns compiled on first use and kept);
//  - a new-page line of 60 characters shown in a 1000 x 200 textbox of DejaVu Sans at
//    28 px, the layout included (glyphs already cached).

#include "BenchSupport.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "commands/entity/CmdHandlerText.h"
#include "components/Node.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "expr/VarParserMgr.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "objects/NRoot.h"
#include "objects/ObjMgr.h"
#include "resources/NStream.h"
#include "resources/StreamLoadMgr.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "text/Font.h"
#include "text/NTextbox.h"

#include <benchmark/benchmark.h>
#include <fmt/xchar.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace krw;

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class Engine
{
public:
    Engine() : _game("text_lines")
    {
        CStreamLoadMgr::CreateInstance();
        _game.InitStreamLoader();
        CoreHelper::CoreVars().runMode = 1;
        CoreHelper::CoreVars().core_thread_id = std::this_thread::get_id();
        CoreMgr::CreateInstance(&_app);
        CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<VNState>());
        CVarParserMgr::CreateInstance();
        CObjMgr::CreateInstance();
        CParserMgr::CreateInstance();
        main = krwbench::ScriptEngine::StartMainParser(L"\"a line\n");
    }
    ~Engine()
    {
        CParserMgr::DestroyInstance();
        CObjMgr::DestroyInstance();
        CVarParserMgr::DestroyInstance();
        CoreMgr::GetInstance().GetVNStates().clear();
        CoreMgr::DestroyInstance();
        CStreamLoadMgr::DestroyInstance();
        CoreHelper::CoreVars(true);
    }

    std::shared_ptr<Parser> main;

private:
    krwbench::BenchApp _app;
    krwbench::BenchGame _game;
};

std::shared_ptr<Font> OpenFont()
{
    std::ifstream file(kDejaVuSans, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto font = std::make_shared<Font>();
    if (!font->loadFromStream(NStream::Create(NFilepath(L"/fonts/dejavusans.ttf"), std::move(bytes), L"")))
        return nullptr;
    return font;
}

// 200 characters of words with a line break, a literal bracket pair and a continue flag.
std::wstring EscapedLine()
{
    std::wstring line = L"\"She said \\<quietly\\> that the evening light fades.\\n";
    const std::wstring words = L"The quick brown fox jumps over the lazy dog. ";
    while (line.size() < 196)
        line += words;
    line.resize(196);
    return line + L"\\c\"";
}

void ApplyEscapes(benchmark::State& state, int macros)
{
    Engine engine;
    MacroTable& table = CoreHelper::SysVars().stringMacros.pushCurVal();
    for (int i = 0; i < macros; ++i)
        table.Set(fmt::format(L"name{}", i), {fmt::format(L"Name {}", i), L""});
    const ParseInfo info(L"\"x");
    const std::wstring line = EscapedLine();
    size_t length = 0;
    for (auto _ : state)
        length += ApplyTextEscapes(info, line).text.size();
    benchmark::DoNotOptimize(length);
    state.counters["chars"] = double(line.size());
}

void BM_ApplyTextEscapes(benchmark::State& state) { ApplyEscapes(state, 0); }
BENCHMARK(BM_ApplyTextEscapes)->Unit(benchmark::kMicrosecond);

void BM_ApplyTextEscapesWithTenMacros(benchmark::State& state) { ApplyEscapes(state, 10); }
BENCHMARK(BM_ApplyTextEscapesWithTenMacros)->Unit(benchmark::kMicrosecond);

void BM_ExecuteLine(benchmark::State& state)
{
    Engine engine;
    const std::shared_ptr<Font> font = OpenFont();
    if (!font)
    {
        state.SkipWithError("DejaVu Sans could not be opened");
        return;
    }
    auto textbox = std::make_shared<NTextbox>(NType::textbox, L"tb", 1000, 200);
    sTextbox& textState = textbox->GetState(NStateGetMethod::PUSH);
    textState.face_settings.setFont(font);
    textState.face_settings.setCharacterSize(28);
    CoreHelper::Entities().pRoot->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>()->AddChild(textbox);
    CoreHelper::SysVars().curUseTextareaName.setCurVal(L"tb");
    CoreHelper::SysVars().textAutoWait.setCurVal(TextAutoWaitMethod::none);

    const ParseInfo info(L"\"Sixty characters of dialogue, shown as a new page each time.");
    // The first line rasterises the glyphs.
    CommandResult result = NCommands::Execute_line(info);
    for (auto _ : state)
        result = CommandResult(result | NCommands::Execute_line(info));
    if (result != CMD_OK || textbox->GetState().text.size() != 60)
        state.SkipWithError("the line was not shown");
    state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_ExecuteLine)->Unit(benchmark::kMicrosecond);

} // namespace
