/*
 * Builds the managers a script needs, feeds the parser manager one tick at a time and tears
 * everything down again. Start creates the singletons and registers the test commands, whose
 * callbacks note lines, answer chosen results or move the fake clock. Tick first fixes whether a
 * frame is due, then lets the parser manager read on; a test command may make the frame due
 * halfway. A held fetch blocks the loader's worker on a promise until it is released.
 */
#include "support/ScriptRunner.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/TimeMgr.h"
#include "commands/Command.h"
#include "commands/CommandMgr.h"
#include "commands/ParseInfo.h"
#include "expr/VarParserMgr.h"
#include "foundation/Helper.h"
#include "foundation/StopRequest.h"
#include "gamestate/VNState.h"
#include "resources/NFilepath.h"
#include "resources/StreamLoadMgr.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "support/CommandFiles.h"
#include "support/SourceTree.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace krwtest {

using namespace krw;

namespace {

// Settings naming the sample game's command file, in its language.
constexpr std::string_view kSettings = R"(NovelTitle="Script runner" Width="1280" Height="720" CommandFile="commands.xml" lang="eng")";

// Falls back to CommandFile() when the sample cannot be read from the source tree.
std::string SampleCommandFile()
{
    // The sample game's file, so the scripts of the tests meet the words a game meets.
    if (std::optional<std::string> sample = ReadSourceFile("games/demo/Config/commands.xml"))
        return *sample;
    return CommandFile();
}

std::shared_ptr<Parser> SourceParser(const ParseInfo& info)
{
    return CParserMgr::GetInstance().GetParserByUniqueIdOrBase(info.source_parser_unique_id);
}

} // namespace

ScriptRunner::ScriptRunner()
{
    game.File("Config/commands.xml", SampleCommandFile());
}

ScriptRunner::~ScriptRunner()
{
    // The worker may still be waiting on the promise, so it is let go before anything is
    // destroyed.
    if (_heldFetch)
        ReleaseFetch();
    CParserMgr::DestroyInstance();
    CVarParserMgr::DestroyInstance();
    CCommandMgr::DestroyInstance();
    CoreMgr::DestroyInstance();
    CTimeMgr::DestroyInstance();
    // The loader goes after the managers, the reverse of Start, which makes it first.
    _loader.reset();
    // The line handler's module state outlives the engine: later tests start from none.
    ParseHandler::SetCurParseLine({}, {});
    // So does a stop request of t_stop.
    ClearStopRequest();
}

ScriptRunner& ScriptRunner::Script(std::string_view name, std::string_view text)
{
    game.Data("Scripts/" + std::string(name), text);
    return *this;
}

bool ScriptRunner::Start(std::wstring_view initialScript)
{
    game.Settings(kSettings, R"(InitialScript=")" + NHelper::toUtf8(initialScript) + R"(")");
    _loader.emplace(game);
    coreVars->runMode = app.runMode;
    CTimeMgr::CreateInstance(clock);
    CoreMgr::CreateInstance(&app, &clock);
    CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<VNState>());
    if (!CCommandMgr::CreateInstance().Init())
        return false;
    CVarParserMgr::CreateInstance();
    // Done after the command manager exists and before a parser can read a script that uses these
    // commands.
    AddTestCommands();
    CParserMgr& parsers = CParserMgr::CreateInstance();
    if (!parsers.Init(CoreHelper::SysVars(), std::wstring(initialScript)))
        return false;
    return parsers.MainParser()->setParserState(ParserState::PARSE_CONT);
}

void ScriptRunner::Tick(double deltaMs)
{
    // Set anew on each tick, so a frame made due in the middle of one tick does not carry into the
    // next.
    if (_frameDue)
        MakeFrameDue();
    else
        MakeFrameNotDue();
    CParserMgr::GetInstance().Continue(deltaMs);
}

void ScriptRunner::TickUntilSettled(int maxTicks, double deltaMs)
{
    for (int i = 0; i < maxTicks; ++i)
    {
        // The state is checked after the tick, so a positive maxTicks gives at least one tick;
        // running out of ticks ends the loop without a sign.
        Tick(deltaMs);
        const ParserState state = Main()->getParserState();
        if (state != ParserState::PARSE_CONT && state != ParserState::WAIT_CORE_UPDATE &&
            state != ParserState::PARALLEL_SCRIPT_YIELD)
            return;
    }
}

void ScriptRunner::MakeFrameDue()
{
    // Past the render lapse and the fixed step alike.
    CTimeMgr::GetInstance().ResetTimePoints();
    // The reset comes first, so the 50 ms count from now.
    clock.AdvanceMs(50.0);
}

void ScriptRunner::MakeFrameNotDue()
{
    // The fake clock stands still during a step, so nothing falls due by itself.
    CTimeMgr::GetInstance().ResetTimePoints();
}

void ScriptRunner::CountCommand()
{
    ++_commandsRun;
    // Counts down to a single frame: with 2, the first command leaves 1, the second reaches 0 and
    // makes the frame due, and later ones stop at the first test. The initial -1 never fires.
    if (_dueAfterCommands > 0 && --_dueAfterCommands == 0)
        MakeFrameDue();
}

void ScriptRunner::HoldFetch()
{
    if (_heldFetch)
        return;
    // A file of its own each time (a cached one would not need a fetch), in a resource
    // folder (other paths bypass the cache and are never fetched).
    const std::string name = "Images/held_fetch_" + std::to_string(++_holdCount) + ".png";
    game.Data(name, "held");
    _heldFetch.emplace();
    // The job holds its own shared_future, so the state it waits on outlives the reset of
    // _heldFetch in ReleaseFetch.
    std::shared_future<void> released = _heldFetch->get_future().share();
    CStreamLoadMgr::GetInstance().TriggerFetchResource_IfNeeded(
        NFilepath(NHelper::fromUtf8(name)), [released] { released.wait(); }, LIFETIME_DEFAULT,
        CStreamLoadMgr::PATH_DATA_DIR);
    // The fetch counts as in flight from the trigger on.
    if (CStreamLoadMgr::GetInstance().IsFetchIdle())
        throw std::runtime_error("the held fetch did not start");
}

void ScriptRunner::ReleaseFetch()
{
    if (!_heldFetch)
        return;
    // The value must be set before the reset; the loop then waits without a limit for the loader
    // to finish.
    _heldFetch->set_value();
    _heldFetch.reset();
    while (!CStreamLoadMgr::GetInstance().IsFetchIdle())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

CParserMgr& ScriptRunner::Parsers() { return CParserMgr::GetInstance(); }

std::shared_ptr<Parser> ScriptRunner::Main() { return CParserMgr::GetInstance().MainParser(); }

SysVars& ScriptRunner::Sys() { return CoreHelper::SysVars(); }

void ScriptRunner::AddTestCommands()
{
    createCommand(
        L"t_rec",
        [this](const ParseInfo& info) {
            CountCommand();
            _recorded.push_back(info.line);
            return CMD_OK;
        },
        {}, -1, -1, 0);
    // The tokens include the command's name, so token 1 is the first argument and the minimum of 2
    // makes sure it is there.
    createCommand(
        L"t_result",
        [this](const ParseInfo& info) {
            CountCommand();
            return static_cast<CommandResult>(std::stoi(info.tokens.at(1)));
        },
        {}, 2, -1, 0);
    createCommand(
        L"t_once",
        [this](const ParseInfo& info) {
            CountCommand();
            // insert reports true only for a line not yet seen. The key is the whole line text, so
            // two equal t_once lines in different places share one first run.
            if (_onceRun.insert(info.line).second)
                return static_cast<CommandResult>(std::stoi(info.tokens.at(1)));
            return CMD_OK;
        },
        {}, 2, -1, 0);
    createCommand(
        L"t_delay",
        [this](const ParseInfo& info) {
            CountCommand();
            if (std::shared_ptr<Parser> parser = SourceParser(info))
                parser->SetScriptDelay(std::stoi(info.tokens.at(1)));
            return CMD_OK;
        },
        {}, 2, 2, 0);
    createCommand(
        L"t_spend",
        [this](const ParseInfo& info) {
            CountCommand();
            // The clock counts nanoseconds: t_spend 250 adds 250000.
            clock.now += std::stoll(info.tokens.at(1)) * 1000;
            return CMD_OK;
        },
        {}, 2, 2, 0);
    createCommand(
        L"t_stop",
        [this](const ParseInfo&) {
            CountCommand();
            RequestStop();
            return CMD_OK;
        },
        {}, -1, -1, 0);
    createCommand(
        L"t_call",
        [this](const ParseInfo& info) {
            CountCommand();
            CParserMgr& parsers = CParserMgr::GetInstance();
            const std::shared_ptr<Parser> caller = SourceParser(info);
            const bool parallel = info.tokens.size() > 2 && info.tokens[2] == L"parallel";
            const NFilepath path = NFilepath::EvalKrwPath(L"Scripts/", info.tokens.at(1));
            const std::wstring id = Parser::MakeCustomId(path, {}, {});
            // Both checks come before the parser is made, so a refused call pushes nothing.
            if (!caller || !parsers.CanLoadScript(id))
                return CMD_FAILED_HANDLED;
            std::shared_ptr<Parser> called =
                Parser::Create(id, path, parallel ? Parser::kScriptTypeParallel : Parser::kScriptTypeOrdinary);
            if (!called || !parsers.PushParser(called))
                return CMD_ERROR;
            called->starting_point = id;
            // The link runs both ways: the called script knows its caller, and the caller waits on
            // the called script's id. A parallel script gets neither, so its caller reads on.
            if (!parallel)
            {
                called->source_script_id = caller->unique_id;
                caller->waiting_for_branch_script_ids.insert(called->unique_id);
            }
            called->setParserState(ParserState::PARSE_CONT);
            return CMD_OK;
        },
        {}, 2, 3, 0);
}

} // namespace krwtest
