#pragma once

#include <cstddef>
#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

namespace Tarn {

/// Limits the address space of this process to what it holds now and `growth` bytes more: an
/// allocation beyond that fails. When the process's size cannot be read, the limit is `growth`
/// alone (which the process may already hold: it then allocates nothing more).
inline void LimitAddressSpace(std::size_t growth) {
    unsigned long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    const rlim_t ceiling = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + rlim_t(growth);
    rlimit space{ceiling, ceiling};
    ::setrlimit(RLIMIT_AS, &space);
}

} // namespace Tarn
