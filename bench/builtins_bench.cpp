// Built-in functions called from expressions through the expression manager, as a script's
// line calls them: math in a condition, a push onto a long list variable, a hash map read
// from a cached JSON file, and a substring of a long text.

#include "BenchSupport.h"

#include "core/CoreMgr.h"
#include "expr/VarParserMgr.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "resources/StreamLoadMgr.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <string>

namespace {

// A core with one game state, the stream loader on a throw-away game folder and the
// expression manager; torn down with the scope.
class BuiltinsEngine
{
public:
    BuiltinsEngine() : _game("builtins")
    {
        krw::CStreamLoadMgr::CreateInstance();
        _game.InitStreamLoader();
        krw::CoreMgr::CreateInstance(&_app);
        krw::CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<krw::VNState>());
        krw::CVarParserMgr::CreateInstance();
    }
    ~BuiltinsEngine()
    {
        krw::CVarParserMgr::DestroyInstance();
        krw::CoreMgr::DestroyInstance();
        krw::CStreamLoadMgr::DestroyInstance();
    }

    Calc::VarParser& Parser() { return krw::CVarParserMgr::GetInstance().GetVarParser(); }
    void SetVar(const std::wstring& name, Calc::TokenPtr value)
    {
        krw::VNVar var;
        var.range = krw::VNVarRange::DATA;
        var.value = std::move(value);
        krw::CoreMgr::GetInstance().GetVNStates().back()->sysvars->variables.pushCurVal()[name] = std::move(var);
    }
    void DataFile(const std::string& relative, const std::string& bytes)
    {
        krwbench::WriteFile(_game.GameDir() / "Data" / relative, bytes);
    }

private:
    krwbench::BenchApp _app;
    krwbench::BenchGame _game;
};

void BM_MathInExpression(benchmark::State& state)
{
    BuiltinsEngine engine;
    engine.SetVar(L"x", Calc::Token::CreateNumber(0.5));
    engine.SetVar(L"a", Calc::Token::CreateNumber(4));
    engine.SetVar(L"b", Calc::Token::CreateNumber(2.5));
    const wchar_t* expression = L"krMath::sin(x) + krMin(a, b, 3)";
    if (engine.Parser().Parse(expression, false)->type != Calc::TokenType::FLOAT)
    {
        state.SkipWithError("the expression does not evaluate to a number");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.Parser().Parse(expression, false));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MathInExpression);

// The list variable keeps its 10,000 elements: each timed push is followed by a plain
// pop_back of the element it added (a few nanoseconds).
void BM_ListPushBackOnLongList(benchmark::State& state)
{
    BuiltinsEngine engine;
    auto list = std::make_shared<Calc::ListToken>();
    for (int i = 0; i < 10000; ++i)
        list->elements.push_back(Calc::Token::CreateNumber(i));
    engine.SetVar(L"l", list);
    const wchar_t* expression = L"krListPushBack(l, 1)";
    if (engine.Parser().Parse(expression, false) != list || list->elements.size() != 10001)
    {
        state.SkipWithError("the push does not reach the variable's list");
        return;
    }
    list->elements.pop_back();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(engine.Parser().Parse(expression, false));
        list->elements.pop_back();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ListPushBackOnLongList);

// About 1 MB of records: numbers, texts, a nested list and a flag each.
std::string MegabyteOfJson()
{
    std::string json = "{\"records\": [";
    for (int i = 0; json.size() < 1'000'000; ++i)
        json += fmt::format("{}{{\"id\": {}, \"name\": \"item number {}\", \"price\": {}.25, \"tags\": [\"a\", "
                            "\"b\", {}], \"rare\": {}, \"note\": null}}",
                            i ? ", " : "", i, i, i % 1000, i % 7, i % 3 == 0 ? "true" : "false");
    return json + "]}";
}

void BM_HashMapFromCachedJson(benchmark::State& state)
{
    BuiltinsEngine engine;
    const std::string json = MegabyteOfJson();
    engine.DataFile("Maps/big.json", json);
    const wchar_t* expression = L"krCreateVarHashMapFromJson(\"Maps/big.json\")";
    // The first call reads the file into the loader's cache; the timed ones are served from it.
    if (engine.Parser().Parse(expression, false)->type != Calc::TokenType::HASH_MAP)
    {
        state.SkipWithError("the file does not read as a hash map");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.Parser().Parse(expression, false));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(json.size()));
}
BENCHMARK(BM_HashMapFromCachedJson)->Unit(benchmark::kMillisecond);

void BM_SubstringOfLongText(benchmark::State& state)
{
    BuiltinsEngine engine;
    std::wstring text;
    for (int i = 0; i < 1000; ++i)
        text += static_cast<wchar_t>(L'a' + i % 26);
    engine.SetVar(L"s", Calc::Token::CreateString(text));
    const wchar_t* expression = L"krSubstring(s, 100, 500)";
    if (engine.Parser().Parse(expression, false)->literal != L"\"" + text.substr(100, 500) + L"\"")
    {
        state.SkipWithError("unexpected substring");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.Parser().Parse(expression, false));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SubstringOfLongText);

} // namespace
