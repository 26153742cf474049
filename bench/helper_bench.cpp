/*
 * Times three string helpers, each on one fixed input: the number check, the removal of quotes and
 * the trimming of a script line.
 */
#include "foundation/Helper.h"

#include <benchmark/benchmark.h>

namespace {

void BM_CheckStringIsNumber(benchmark::State& state)
{
    const std::wstring word = L"-12345.678";
    for (auto _ : state)
    {
        // Makes the compiler treat the text as used in each pass.
        benchmark::DoNotOptimize(word.data());
        benchmark::DoNotOptimize(NHelper::checkStringIsNumber(word));
    }
}
BENCHMARK(BM_CheckStringIsNumber);

void BM_UnquoteString(benchmark::State& state)
{
    const std::wstring word = L"\"a quoted \\\"name\\\" of a sprite\"";
    for (auto _ : state)
        benchmark::DoNotOptimize(NHelper::unquoteString(word));
}
BENCHMARK(BM_UnquoteString);

void BM_TrimScriptLine(benchmark::State& state)
{
    // Unicode blanks stand at both ends, a byte order mark in front and an ideographic space
    // behind, so trimming only ASCII blanks would not be enough.
    const std::wstring line = L"\uFEFF\t  sprite bg \"images/bg.png\" 0 0 \u3000\r";
    for (auto _ : state)
        benchmark::DoNotOptimize(NHelper::trim(line));
}
BENCHMARK(BM_TrimScriptLine);

} // namespace
