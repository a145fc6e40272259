#pragma once

#include <algorithm>
#include <cstddef>
#include <sched.h>
#include <thread>
#include <vector>

namespace Tarn {

/// The number of threads the point-cloud loaders split large loops over (1 to 8): the cores the
/// calling thread may run on, so that a process held to one core (taskset, a container's CPU
/// set) loads on one thread instead of taking turns with seven more.
inline unsigned PointCloudThreadCount() {
    unsigned n = std::thread::hardware_concurrency();
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        n = unsigned(CPU_COUNT(&allowed));
    }
    return std::clamp(n, 1u, 8u);
}

/**
 * Runs fn(begin, end, part) over `parts` contiguous slices of [0, count) on their own threads
 * (the calling thread takes the last) and waits for all of them.
 */
template <typename F> void PointCloudParallelFor(std::size_t count, unsigned parts, const F& fn) {
    parts = std::max(1u, parts);
    if (parts == 1 || count < 2 * std::size_t(parts)) {
        fn(std::size_t(0), count, 0u);
        return;
    }
    std::vector<std::thread> threads;
    threads.reserve(parts - 1);
    const std::size_t step = (count + parts - 1) / parts;
    for (unsigned p = 0; p + 1 < parts; ++p) {
        const std::size_t begin = std::min(count, p * step), end = std::min(count, begin + step);
        threads.emplace_back([&fn, begin, end, p] { fn(begin, end, p); });
    }
    const std::size_t begin = std::min(count, (parts - 1) * step);
    fn(begin, count, parts - 1);
    for (std::thread& t : threads) t.join();
}

} // namespace Tarn
