/*
 * Times path construction, path evaluation and buffer encryption in isolation, with fixed inputs
 * and no engine set up first.
 */
#include "resources/Cipher.h"
#include "resources/NFilepath.h"

#include <benchmark/benchmark.h>

namespace {

void BM_NFilepathFromMixedCaseBackslashes(benchmark::State& state)
{
    // Built outside the loop, so the string's own allocation is not timed.
    const std::wstring text = L"Images\\Characters\\Alice_01.PNG"; // 30 characters
    for (auto _ : state)
        benchmark::DoNotOptimize(krw::NFilepath(text));
}
BENCHMARK(BM_NFilepathFromMixedCaseBackslashes);

void BM_EvalKrwPathQuotedRelative(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(krw::NFilepath::EvalKrwPath(L"Images/", L"\"bg.png\""));
}
BENCHMARK(BM_EvalKrwPathQuotedRelative);

// Same base folder as the relative case; the quoted text differs by its leading slash and folder.
void BM_EvalKrwPathTopForm(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(krw::NFilepath::EvalKrwPath(L"Images/", L"\"/Images/bg.png\""));
}
BENCHMARK(BM_EvalKrwPathTopForm);

void BM_CryptBuffer16MiB(benchmark::State& state)
{
    std::string bytes(16u << 20, 'x');
    const int64_t count = state.range(0);
    for (auto _ : state)
    {
        krw::crypt_buffer(bytes, count);
        benchmark::ClobberMemory();
    }
    // An argument of 100 is reported as 200 bytes per iteration, -1 as the whole 16,777,216.
    state.SetBytesProcessed(int64_t(state.iterations()) * (count < 0 ? int64_t(bytes.size()) : 2 * count));
}
BENCHMARK(BM_CryptBuffer16MiB)->Arg(100)->Arg(-1);

} // namespace
