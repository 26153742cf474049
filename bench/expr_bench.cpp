// Evaluations per second of a typical condition (the parser keeps the text cut into tokens).

#include "expr/IVarResolver.h"
#include "expr/VarParser.h"

#include <benchmark/benchmark.h>

#include <unordered_map>

namespace {

// Variables from a small table; no functions; string texts stay as written.
class TableResolver : public Calc::IVarResolver
{
public:
    std::unordered_map<std::wstring, Calc::TokenPtr> variables;

    Calc::TokenPtr getVariableValue(const std::wstring& name, bool) override
    {
        auto found = variables.find(name);
        return found != variables.end() ? found->second : Calc::Token::CreateUndefined();
    }
    Calc::TokenPtr getFunctionEval(const std::wstring&, Calc::TokenDeque) override
    {
        return Calc::Token::CreateUndefined();
    }
    std::wstring ReplaceBraceExpressions(const std::wstring& text, bool) override { return text; }
    // As the variable manager: a text without "{{" comes back as it is.
    bool KeepsTextWithoutBraces() const override { return true; }
};

void EvaluateCondition(benchmark::State& state, const wchar_t* expression)
{
    TableResolver resolver;
    resolver.variables[L"a"] = Calc::Token::CreateNumber(1.5);
    resolver.variables[L"b"] = Calc::Token::CreateNumber(2);
    resolver.variables[L"c"] = Calc::Token::CreateTrue();
    Calc::VarParser parser(&resolver);
    if (parser.Parse(expression, false)->type != Calc::TokenType::BTRUE)
    {
        state.SkipWithError("the expression does not evaluate to true");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(parser.Parse(expression, false));
    state.SetItemsProcessed(state.iterations());
}

void BM_ParseCondition(benchmark::State& state) { EvaluateCondition(state, L"a + b * 2 == 7 && c"); }
BENCHMARK(BM_ParseCondition);

void BM_ParseGroupedCondition(benchmark::State& state)
{
    EvaluateCondition(state, L"(a + b) * 2 == 7 && (c || false) && (\"x\" + \"y\" == \"xy\")");
}
BENCHMARK(BM_ParseGroupedCondition);

} // namespace
