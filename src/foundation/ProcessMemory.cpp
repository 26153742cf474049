/*
 * Reads the resident page count from procfs and converts it to MiB, answering no value when a step
 * fails.
 */
#include "foundation/ProcessMemory.h"

#include <cstdio>

#include <unistd.h>

namespace krw {

std::optional<double> ResidentMemoryMiB()
{
    // statm: total program size, then resident size, in pages.
    std::FILE* const statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return std::nullopt;
    unsigned long long size = 0;
    unsigned long long resident = 0;
    const bool read = std::fscanf(statm, "%llu %llu", &size, &resident) == 2;
    std::fclose(statm);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (!read || pageSize <= 0)
        return std::nullopt;
    // Converted to double before multiplying: 2560 pages of 4096 bytes give 10.0.
    return double(resident) * double(pageSize) / (1024.0 * 1024.0);
}

} // namespace krw
