// CRC-32: computeCrc32 against zlib's crc32 on the shared 64 MiB input, in one run.
//
// Prints one RESULT line per implementation and the CRC as INFO (see the shared benchmark
// README), then runs the Google Benchmark cases over smaller buffers.

#include "Tarn/Core/Crc32.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <vector>

namespace {

// The size has to stay a multiple of 8 for the generator's loop and of 2 MiB for Buffer's aligned
// allocation.
constexpr std::size_t kInputSize = 64u << 20;
// This value belongs to the bytes inputPath() generates; changing the seed, the generator or the
// size means changing it too.
constexpr std::uint32_t kExpectedCrc = 0xeaef436cu;

std::uint64_t splitmix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The input lives in the build tree; it is generated on first use.
std::filesystem::path inputPath() {
    std::filesystem::path path = std::filesystem::path(TARN_BENCH_DATA_DIR) / "crc32-64MiB.bin";
    std::error_code ec;
    // For an absent file this overload returns the largest uintmax_t instead of throwing, so the
    // comparison fails and the file is generated. Only the size is compared: after a change to the
    // generator, an old file of the same size would still be used until deleted.
    if (std::filesystem::file_size(path, ec) == kInputSize) return path;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::vector<unsigned char> bytes(kInputSize);
    std::uint64_t state = 1;
    for (std::size_t i = 0; i < kInputSize; i += 8) {
        std::uint64_t value = splitmix64(state);
        // The lowest byte goes first whatever the machine's byte order, so the file and its CRC
        // are the same everywhere: 0x0102030405060708 is stored starting with 0x08.
        for (int k = 0; k < 8; ++k) bytes[i + k] = static_cast<unsigned char>(value >> (8 * k));
    }
    // The temporary stream is closed at the end of this statement, so the data is flushed before
    // the caller opens the path.
    std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    return path;
}

struct Buffer {
    unsigned char* data = nullptr;
    std::size_t size = 0;
    explicit Buffer(std::size_t n) : size(n) {
        // aligned_alloc wants a size that is a multiple of the alignment; 64 MiB is 32 blocks of 2
        // MiB. The alignment lets the madvise request below cover the buffer with whole huge pages
        // where they are 2 MiB. The memory is uninitialised until the caller fills it.
        data = static_cast<unsigned char*>(std::aligned_alloc(2u << 20, n));
        ::madvise(data, n, MADV_HUGEPAGE);
    }
    ~Buffer() { std::free(data); }
};

long minorFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

template <typename F> void measure(const char* impl, const Buffer& input, F crc) {
    // The untimed first call keeps first-touch costs out of both the timings and the fault count,
    // which starts after it.
    crc(); // warm-up
    // With an odd count the median is a real sample: index 5 of the 11 sorted times.
    constexpr int kRuns = 11;
    std::vector<double> seconds;
    long faultsBefore = minorFaults();
    std::uint32_t value = 0;
    for (int i = 0; i < kRuns; ++i) {
        auto start = std::chrono::steady_clock::now();
        value = crc();
        auto end = std::chrono::steady_clock::now();
        seconds.push_back(std::chrono::duration<double>(end - start).count());
    }
    double faults = double(minorFaults() - faultsBefore) / kRuns;
    std::sort(seconds.begin(), seconds.end());
    double median = seconds[kRuns / 2], min = seconds.front(), max = seconds.back();
    double gb = double(input.size) / 1e9;
    // Rates reverse the order of times: the longest run gives the lowest rate, so gb / max comes
    // before gb / min. With 0.0671 GB of input, a median of 0.01 s prints as 6.711 GB/s.
    std::printf(
            "RESULT\tcrc32\tcrc32-64MiB\t%s\t%d\t%.6f\t%.6f\t%.6f\tGB/s\t%.3f\t%.3f\t%.3f\t%.1f\t%.1f\n",
            impl, kRuns, median, min, max, gb / median, gb / max, gb / min,
            100.0 * (max - min) / median, faults);
    std::printf("INFO\tcrc32\tcrc32-64MiB\t%s\tcrc=%08" PRIx32 "\t%s\n", impl, value,
                value == kExpectedCrc ? "ok" : "MISMATCH");
}

int runComparison() {
    std::filesystem::path path = inputPath();
    Buffer input(kInputSize);
    std::ifstream(path, std::ios::binary)
            .read(reinterpret_cast<char*>(input.data), static_cast<std::streamsize>(input.size));

    auto routines = Tarn::Impl::availableCrc32Routines();
    std::printf("INFO\tcrc32\tcrc32-64MiB\ttessary-crc32\troutine=%s\n", routines.back().name);
    measure("tessary-crc32", input, [&] { return Tarn::computeCrc32(0, input.data, input.size); });
    measure("zlib-crc32", input,
            [&] { return static_cast<std::uint32_t>(crc32_z(0, input.data, input.size)); });
    // Only computeCrc32 decides the exit status; a wrong zlib value shows up just as MISMATCH in
    // its INFO line.
    return Tarn::computeCrc32(0, input.data, input.size) == kExpectedCrc ? 0 : 1;
}

void BM_computeCrc32(benchmark::State& state) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(state.range(0)), 0x5a);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Tarn::computeCrc32(0, bytes.data(), bytes.size()));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_zlibCrc32(benchmark::State& state) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(state.range(0)), 0x5a);
    for (auto _ : state) {
        benchmark::DoNotOptimize(crc32_z(0, bytes.data(), bytes.size()));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Both functions get the same sizes, 16 bytes to 1 MiB, so their rows compare directly.
BENCHMARK(BM_computeCrc32)->Arg(16)->Arg(64)->Arg(256)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_zlibCrc32)->Arg(16)->Arg(64)->Arg(256)->Arg(4096)->Arg(1 << 20);

} // namespace

int main(int argc, char** argv) {
    // The comparison runs before the arguments are parsed, so a benchmark filter does not skip it.
    // Its status is kept and returned after the Google Benchmark cases have run.
    int status = runComparison();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return status;
}
