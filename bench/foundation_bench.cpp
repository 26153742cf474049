/*
 * Measures converting about 4 KB of mixed ASCII and Japanese text from UTF-8 to wide characters
 * and back. Both directions count the UTF-8 bytes, so their throughput figures can be compared
 * directly.
 */
#include "foundation/Helper.h"

#include <benchmark/benchmark.h>

namespace {

std::string MixedText4K()
{
    std::string unit = "Hello, world! \xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf ";
    std::string text;
    // Whole units only, so no multi-byte character is cut: a unit has 30 bytes, and 137 of them
    // make 4,110.
    while (text.size() < 4096)
        text += unit;
    return text;
}

void BM_FromUtf8(benchmark::State& state)
{
    const std::string text = MixedText4K();
    for (auto _ : state)
        benchmark::DoNotOptimize(NHelper::fromUtf8(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_FromUtf8);

void BM_ToUtf8(benchmark::State& state)
{
    const std::wstring text = NHelper::fromUtf8(MixedText4K());
    const size_t bytes = MixedText4K().size();
    for (auto _ : state)
        benchmark::DoNotOptimize(NHelper::toUtf8(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_ToUtf8);

} // namespace
