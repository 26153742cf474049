// The variable manager on the paths every script line takes: a condition over script
// variables, evaluated through the manager's lookup, brace substitution in a line, and a
// line with several brace and parenthesis expressions substituted as the line handler does.

#include "core/CoreMgr.h"
#include "expr/VarParserMgr.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"

#include <benchmark/benchmark.h>

namespace {

// A core with one game state whose global table holds a, b and c as DATA variables, and
// the variable manager; torn down with the scope.
class VarsEngine
{
public:
    VarsEngine()
    {
        krw::CoreMgr::CreateInstance(nullptr);
        auto state = std::make_shared<krw::VNState>();
        krw::SysVars::UserVars& vars = state->sysvars->variables.pushCurVal();
        vars[L"a"] = krw::VNVar(1.5f, krw::VNVarRange::DATA);
        vars[L"b"] = krw::VNVar(2, krw::VNVarRange::DATA);
        vars[L"c"] = krw::VNVar(true, krw::VNVarRange::DATA);
        krw::CoreMgr::GetInstance().GetVNStates().push_back(state);
        krw::CVarParserMgr::CreateInstance();
    }
    ~VarsEngine()
    {
        krw::CVarParserMgr::DestroyInstance();
        krw::CoreMgr::DestroyInstance();
    }

    krw::CVarParserMgr& Mgr() { return krw::CVarParserMgr::GetInstance(); }
};

void BM_ConditionOverVariables(benchmark::State& state)
{
    VarsEngine engine;
    Calc::VarParser& parser = engine.Mgr().GetVarParser();
    const wchar_t* expression = L"a + b * 2 == 7 && c";
    if (parser.Parse(expression, false)->type != Calc::TokenType::BTRUE)
    {
        state.SkipWithError("the expression does not evaluate to true");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(parser.Parse(expression, false));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConditionOverVariables);

void BM_ReplaceBraceExpressions(benchmark::State& state)
{
    VarsEngine engine;
    const std::wstring line = L"Speed {{a}} and {{b + 1}}";
    if (engine.Mgr().ReplaceBraceExpressions(line, true) != L"Speed 1.500000 and 3")
    {
        state.SkipWithError("unexpected substitution");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.Mgr().ReplaceBraceExpressions(line, true));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReplaceBraceExpressions);

void BM_LineWithSeveralExpressions(benchmark::State& state)
{
    VarsEngine engine;
    const std::wstring line = L"move hero (b * 10 + 4) (-b) ({{a}} * 2) (b > 1 && c) {{b - 1}} \"({{a}})\"";
    const auto substitute = [&engine](const std::wstring& text) {
        return engine.Mgr().ReplaceParenthesisExpressions(engine.Mgr().ReplaceBraceExpressions(text, true), true);
    };
    if (substitute(line) != L"move hero 24 -2 3.000000 true 1 \"({{a}})\"")
    {
        state.SkipWithError("unexpected substitution");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(substitute(line));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LineWithSeveralExpressions);

} // namespace
