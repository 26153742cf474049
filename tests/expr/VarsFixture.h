#pragma once
// The engine pieces the variable manager reads, made in-process: a core with one game
// state (system variables, entity record), the variable manager, and optionally a parser
// manager whose main parser runs a small script from a temporary game folder.
//
//   VarsFixture vars;                        // core, game state, CVarParserMgr
//   vars.Global(L"x") = krw::VNVar(5, krw::VNVarRange::DATA);
//   vars.Mgr().ReplaceBraceExpressions(L"{{x}}", true);   // "5"
//   vars.StartMainParser();                  // CParserMgr with the main parser on the stack

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "expr/VarParserMgr.h"
#include "foundation/DataCheck.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "support/FailedCheckRecorder.h"
#include "support/GameFolder.h"
#include "support/LogCapture.h"
#include "support/RecordingApp.h"

#include <memory>
#include <optional>
#include <string>

namespace exprtest {

class VarsFixture
{
public:
    VarsFixture()
    {
        krw::ForgetReportedDataChecks();
        krw::CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<krw::VNState>());
        krw::CVarParserMgr::CreateInstance();
    }
    ~VarsFixture()
    {
        krw::CParserMgr::DestroyInstance();
        _loader.reset();
        krw::CVarParserMgr::DestroyInstance();
        krw::ForgetReportedDataChecks();
    }
    VarsFixture(const VarsFixture&) = delete;
    VarsFixture& operator=(const VarsFixture&) = delete;

    krw::CVarParserMgr& Mgr() { return krw::CVarParserMgr::GetInstance(); }
    krw::SysVars& Sys() { return krw::CoreHelper::SysVars(); }
    // The global table as readers see it, and an entry of it as writers take it.
    krw::SysVars::UserVars& Globals() { return Sys().variables.getCurVal(); }
    krw::VNVar& Global(const std::wstring& name) { return Sys().variables.pushCurVal()[name]; }

    // Creates the parser manager with Scripts/main.txt as its main parser (stack index 0,
    // the current parser; no turn running). Null when the script cannot be had.
    std::shared_ptr<krw::Parser> StartMainParser(const std::string& script = "line one\nline two\n")
    {
        _game.Data("Scripts/main.txt", script);
        _loader.emplace(_game);
        krw::CParserMgr::CreateInstance();
        if (!krw::CParserMgr::GetInstance().Init(Sys(), L"main.txt"))
            return nullptr;
        return krw::CParserMgr::GetInstance().MainParser();
    }

    krwtest::LogCapture log;
    krwtest::FailedCheckRecorder failedChecks;

private:
    krwtest::RecordingApp _app;
    krwtest::ScopedCore _core{_app};
    krwtest::GameFolder _game;
    std::optional<krwtest::LoaderSession> _loader;
};

} // namespace exprtest
