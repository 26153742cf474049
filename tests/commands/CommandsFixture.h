#pragma once
// Small engines for the command tests.
//
//   RecordingCommands table;       // a command manager holding every table row, each with a
//                                  // handler that records its ParseInfo and answers `result`
//   ExecuteLine(ParseInfo(L"bg0 a b"));   table.calls.back().member == "bg"
//
//   GameState state;               // a core with one game state (system variables)
//   ScriptParser parser(state);    // + a parser manager whose main parser runs a script
//
//   ConfiguredGame game(settings, commandFile);   // game folder, loader, CCommandMgr::Init

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "commands/Command.h"
#include "commands/CommandMgr.h"
#include "commands/CommandTable.h"
#include "commands/ParseInfo.h"
#include "foundation/DataCheck.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "support/CommandFiles.h"
#include "support/FailedCheckRecorder.h"
#include "support/GameFolder.h"
#include "support/LogCapture.h"
#include "support/RecordingApp.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cmdtest {

// A command manager created (not initialised) for the scope; checks reported once per
// cause start afresh.
class CommandMgrScope
{
public:
    CommandMgrScope()
    {
        krw::ForgetReportedDataChecks();
        krw::CCommandMgr::CreateInstance();
    }
    ~CommandMgrScope()
    {
        krw::CCommandMgr::DestroyInstance();
        krw::ForgetReportedDataChecks();
    }
    CommandMgrScope(const CommandMgrScope&) = delete;
    CommandMgrScope& operator=(const CommandMgrScope&) = delete;

    krw::CCommandMgr::Data& Data() { return krw::CCommandMgr::GetInstance().GetData(); }
};

// Every row of the table registered as the table registers it, but with handlers that
// record what they were given.
class RecordingCommands : public CommandMgrScope
{
public:
    struct Call
    {
        std::string member;
        krw::ParseInfo info;
    };

    RecordingCommands()
    {
        for (const krw::CommandRow& row : krw::kCommandRows)
        {
            std::vector<std::wstring> variants;
            if (!row.suffix.empty())
                variants.emplace_back(row.suffix);
            const std::string member(row.member);
            krw::createCommand(
                std::wstring(row.name),
                [this, member](const krw::ParseInfo& info) {
                    calls.push_back({member, info});
                    return result;
                },
                variants, row.minTokens, row.maxTokens, row.isPrefix);
        }
    }

    std::vector<Call> calls;
    krw::CommandResult result = krw::CMD_OK;
};

// A core with one game state, so the system variables exist.
class GameState
{
public:
    GameState() { krw::CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<krw::VNState>()); }
    GameState(const GameState&) = delete;
    GameState& operator=(const GameState&) = delete;

    krw::SysVars& Sys() { return krw::CoreHelper::SysVars(); }

private:
    krwtest::RecordingApp _app;
    krwtest::ScopedCore _core{_app};
};

// The parser manager with its main parser on a one-line script (unique id 0), in PARSE_CONT.
class ScriptParser
{
public:
    explicit ScriptParser(GameState& state)
    {
        _game.Data("Scripts/main.txt", "hello\n");
        _loader.emplace(_game);
        krw::CParserMgr::CreateInstance();
        if (krw::CParserMgr::GetInstance().Init(state.Sys(), L"main.txt"))
        {
            main = krw::CParserMgr::GetInstance().MainParser();
            main->setParserState(krw::ParserState::PARSE_CONT);
        }
    }
    ~ScriptParser()
    {
        krw::CParserMgr::DestroyInstance();
        _loader.reset();
    }
    ScriptParser(const ScriptParser&) = delete;
    ScriptParser& operator=(const ScriptParser&) = delete;

    std::shared_ptr<krw::Parser> main;

private:
    krwtest::GameFolder _game;
    std::optional<krwtest::LoaderSession> _loader;
};

// A game folder with the given Settings attributes and, unless empty, Config/commands.xml;
// the loader started on it and the command manager initialised. The log is captured from
// the start.
class ConfiguredGame
{
public:
    ConfiguredGame(std::string_view settings, std::string_view commandFile)
    {
        krw::ForgetReportedDataChecks();
        game.Settings(settings);
        if (!commandFile.empty())
            game.File("Config/commands.xml", commandFile);
        _loader.emplace(game);
        krw::CCommandMgr::CreateInstance();
        initialised = krw::CCommandMgr::GetInstance().Init();
    }
    ~ConfiguredGame()
    {
        krw::CCommandMgr::DestroyInstance();
        _loader.reset();
        krw::ForgetReportedDataChecks();
    }
    ConfiguredGame(const ConfiguredGame&) = delete;
    ConfiguredGame& operator=(const ConfiguredGame&) = delete;

    krw::CCommandMgr& Mgr() { return krw::CCommandMgr::GetInstance(); }
    krw::CommandTable& Table() { return *Mgr().Commands(); }
    // The command the name map gives for a name, or null.
    std::shared_ptr<krw::NCommand> Named(const std::wstring& name)
    {
        const auto& names = Mgr().GetData().cmdNameMap;
        const auto found = names.find(name);
        return found == names.end() ? nullptr : found->second;
    }

    krwtest::LogCapture log;
    krwtest::FailedCheckRecorder failedChecks;
    krwtest::GameFolder game;
    bool initialised = false;

private:
    std::optional<krwtest::LoaderSession> _loader;
};

} // namespace cmdtest
