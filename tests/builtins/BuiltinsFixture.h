#pragma once
// The engine pieces the built-in functions read, made in-process: a core on an application
// whose 1280 x 720 window has a display scaling of 2, one game state, the input manager,
// the stream loader on a temporary game folder and the expression manager with its real
// table. Expressions go through VarParser::Parse as a script's would.
//
//   BuiltinsFixture f;
//   f.SetVar(L"l", f.Eval(L"krCreateVarList(0)").value);
//   Evaluation e = f.Eval(L"krListPushBack(l, 1)");   // e.value, e.errors (in order)
//   Show(e.value)                                        // "[1]"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "expr/Token.h"
#include "expr/VNVar.h"
#include "expr/VarParserMgr.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "input/InputMgr.h"
#include "platform/MyApp.h"
#include "support/GameFolder.h"
#include "support/LogCapture.h"
#include "support/RecordingApp.h"
#include "support/ScopedCoreVars.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace builtintest {

// A window of 1280 x 720 on a display that scales by 2, sized as the application object
// sizes its own.
class ScaledApp : public krwtest::RecordingApp
{
public:
    CoreMath::Vector2<int> GetWindowSize() override { return {1280, 720}; }
    CoreMath::Vector2<int> GetWindowSizeUnscaled() override
    {
        return CoreApp::MyApp::UnscaledWindowSize(GetWindowSize(), {2.0f, 2.0f});
    }
};

// The value as the tables write it: INTEGER 3, FLOAT 3.0 / 0.5 / nan (shortest exact
// digits), STRING "a" (the literal), true / false, [a, b] for a list, {k: v, ...} in key order for a hash
// map, every other kind its type word.
inline std::wstring Show(const Calc::TokenPtr& token)
{
    using Calc::TokenType;
    if (!token)
        return L"<null>";
    switch (token->type)
    {
    case TokenType::INTEGER: return fmt::format(L"{}", Calc::TruncateToInt32(token->number));
    case TokenType::FLOAT:
    {
        if (std::isnan(token->number))
            return L"nan"; // whatever its sign bit
        std::wstring text = fmt::format(L"{}", token->number);
        if (text.find_first_of(L".en") == std::wstring::npos)
            text += L".0";
        return text;
    }
    case TokenType::STRING:
    case TokenType::BTRUE:
    case TokenType::BFALSE: return token->literal;
    case TokenType::LIST:
    {
        std::wstring text = L"[";
        const auto& list = static_cast<const Calc::ListToken&>(*token);
        for (size_t i = 0; i < list.elements.size(); ++i)
            text += (i ? L", " : L"") + Show(list.elements[i]);
        return text + L"]";
    }
    case TokenType::HASH_MAP:
    {
        const auto& map = static_cast<const Calc::HashMapToken&>(*token);
        std::vector<std::wstring> keys;
        for (const auto& entry : map.entries)
            keys.push_back(entry.first);
        std::sort(keys.begin(), keys.end());
        std::wstring text = L"{";
        for (size_t i = 0; i < keys.size(); ++i)
            text += (i ? L", " : L"") + keys[i] + L": " + Show(map.entries.at(keys[i]));
        return text + L"}";
    }
    default: return Calc::Token::GetTypeString(token->type);
    }
}

struct Evaluation
{
    Calc::TokenPtr value;
    std::vector<std::wstring> errors; // the parser's error information, in order
};

// One row of a family's table: the expression, its value as Show writes it (the type is
// part of it: "2" is INTEGER, "2.0" FLOAT, "INVALID" a failed call), and the error
// information in order.
struct Row
{
    std::wstring expression;
    std::wstring value;
    std::vector<std::wstring> errors = {};
};

class BuiltinsFixture
{
public:
    BuiltinsFixture()
    {
        krw::ForgetReportedDataChecks();
        krw::CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<krw::VNState>());
        krw::CInputMgr::CreateInstance();
        krw::CVarParserMgr::CreateInstance();
    }
    ~BuiltinsFixture()
    {
        krw::CVarParserMgr::DestroyInstance();
        krw::CInputMgr::DestroyInstance();
        _loader.reset();
        krw::ForgetReportedDataChecks();
    }
    BuiltinsFixture(const BuiltinsFixture&) = delete;
    BuiltinsFixture& operator=(const BuiltinsFixture&) = delete;

    krw::CVarParserMgr& Mgr() { return krw::CVarParserMgr::GetInstance(); }
    krw::SysVars& Sys() { return krw::CoreHelper::SysVars(); }

    Evaluation Eval(const std::wstring& expression)
    {
        Calc::VarParser& parser = Mgr().GetVarParser();
        Calc::TokenPtr value = parser.Parse(expression, true);
        return {std::move(value), parser.GetErrorInfos()};
    }

    // A global variable holding the token itself (not a copy).
    void SetVar(const std::wstring& name, Calc::TokenPtr value)
    {
        krw::VNVar var;
        var.range = krw::VNVarRange::DATA;
        var.value = std::move(value);
        Sys().variables.pushCurVal()[name] = std::move(var);
    }
    Calc::TokenPtr Var(const std::wstring& name) { return Sys().variables.getCurVal().at(name).value; }

    // A file under the game's Data/ folder; the loader starts on the folder at the first one.
    void DataFile(std::string_view relative, std::string_view bytes)
    {
        game.Data(relative, bytes);
        if (!_loader)
            _loader.emplace(game);
    }

    // Every row of a table through Eval, each checked on its own.
    void Check(const std::vector<Row>& rows)
    {
        for (const Row& row : rows)
        {
            SCOPED_TRACE(NHelper::toUtf8(row.expression));
            const Evaluation e = Eval(row.expression);
            EXPECT_EQ(Show(e.value), row.value);
            EXPECT_EQ(e.errors, row.errors);
        }
    }

    krwtest::ScopedCoreVars coreVars;
    krwtest::LogCapture log;
    krwtest::GameFolder game;

private:
    ScaledApp _app;
    krwtest::ScopedCore _core{_app};
    std::optional<krwtest::LoaderSession> _loader;
};

} // namespace builtintest
