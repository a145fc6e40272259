// Resident memory of a benchmark process, shared by the benchmarks that print it.
#pragma once

#include <cstdio>

#include <malloc.h>

namespace TarnBench {

/// Resident memory of the process in bytes, after the allocator has returned its free pages.
inline long ResidentBytes() {
    malloc_trim(0);
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4096;
}

} // namespace TarnBench
