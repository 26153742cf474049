// The libFuzzer side of one target: hands every input to the fuzz entry named by
// KIRROW_FUZZ_TARGET (fuzz/CMakeLists.txt builds this file once per entry).

#include "FuzzEntries.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const krwfuzz::Entry& TargetEntry()
{
    static const krwfuzz::Entry* s_entry = [] {
        const krwfuzz::Entry* entry = krwfuzz::FindEntry(KIRROW_FUZZ_TARGET);
        if (!entry)
        {
            std::fprintf(stderr, "no fuzz entry named %s\n", KIRROW_FUZZ_TARGET);
            std::abort();
        }
        return entry;
    }();
    return *s_entry;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TargetEntry().feed({data, size});
    return 0;
}
