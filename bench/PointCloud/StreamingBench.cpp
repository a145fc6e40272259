// Streaming conversion of the shared 10,000,000-point PCD (and PLY) into the chunk cache on 1, 2
// and all hardware threads: points per second (median of five runs after a warm-up), minor page
// faults per run, the peak resident memory, and the point count and sums of x, y, z read back
// from the chunk files (to compare with what gen_cloud.py prints).

#include "Tarn/Core/Logger.h"
#include "Tarn/PointCloud/JobSystem.h"
#include "Tarn/PointCloud/PointCloudStreamingManager.h"
#include "Tarn/PointCloud/StreamingCache.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The conversion's log lines stay out of the timed runs.
class QuietLogger : public Tarn::Logger {
public:
    void Write(const char*) override {}
};

// The counter covers the whole process, worker threads included, and only grows, so a caller takes
// one reading before the work and one after and subtracts.
long MinorFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Each call builds its own job system and manager, so no run inherits threads or requests from the
// one before.
double ConvertSeconds(const std::string& path, unsigned threads) {
    Tarn::JobSystem jobs(threads);
    Tarn::PointCloudStreamingManager manager;
    // The clock starts once the threads and the manager exist, which leaves their construction out
    // of the result.
    const auto start = std::chrono::steady_clock::now();
    manager.request(path);
    manager.execute(jobs);
    manager.waitIdle();
    // Read after waitIdle and before release, so the time holds the conversion but not the removal
    // of its folder.
    const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    manager.release(path); // drops the conversion and its folder
    manager.waitIdle();
    return seconds;
}

// Converts the file once more, untimed, because ConvertSeconds drops its folder. The chunk files
// must be read before the release below.
void PrintSums(const std::string& path, unsigned threads) {
    Tarn::JobSystem jobs(threads);
    Tarn::PointCloudStreamingManager manager;
    manager.request(path);
    manager.execute(jobs);
    manager.waitIdle();
    std::uint64_t count = 0;
    double sum[3] = {0, 0, 0};
    std::vector<Tarn::PointRecord> points;
    // The folder has two levels: one directory per cell, with the chunk files inside it.
    for (const auto& cell : fs::directory_iterator(Tarn::StreamingCache::folderFor(path))) {
        for (const auto& chunk : fs::directory_iterator(cell.path())) {
            // The record count comes from the file size alone: 16,000 bytes at 16 bytes a record
            // give 1,000 points. The vector is reused, so its capacity carries over from chunk to
            // chunk.
            points.resize(fs::file_size(chunk.path()) / sizeof(Tarn::PointRecord));
            std::ifstream(chunk.path(), std::ios::binary)
                    .read(reinterpret_cast<char*>(points.data()),
                          std::streamsize(points.size() * 16));
            for (const auto& p : points) {
                sum[0] += p.x;
                sum[1] += p.y;
                sum[2] += p.z;
            }
            count += points.size();
        }
    }
    std::printf("INFO\tpointcloud\t%s\tstreaming\tpoints=%llu sum_x=%.6e sum_y=%.6e sum_z=%.6e\n",
                fs::path(path).filename().c_str(), static_cast<unsigned long long>(count), sum[0],
                sum[1], sum[2]);
    manager.release(path);
    manager.waitIdle();
}

} // namespace

int main() {
    const fs::path data(TARN_BENCH_DATA_DIR);
    const fs::path pcd = data / "cloud-10M.pcd", ply = data / "cloud-10M.ply";
    std::error_code ec;
    // On an error file_size returns the largest value of its type, which passes the size test, so
    // ec has to be checked as well.
    if (fs::file_size(pcd, ec) < 160000000 || ec) {
        fs::create_directories(data, ec);
        // The environment variable takes precedence over the directory compiled in.
        const std::string input = std::getenv("TARN_BENCH_INPUT_DIR")
                                          ? std::getenv("TARN_BENCH_INPUT_DIR")
                                          : TESSARY_BENCH_INPUT_DIR;
        const std::string command = "/usr/bin/python3 '" + input + "/gen_cloud.py' '" +
                                    pcd.string() + "' '" + ply.string() + "'";
        // Inputs that can't be generated end the program with status 0: the benchmark counts as
        // skipped, not failed.
        if (std::system(command.c_str()) != 0) {
            std::printf("INFO\tpointcloud\tcloud-10M\tinputs missing (gen_cloud.py in %s)\n",
                        input.c_str());
            return 0;
        }
    }
    Tarn::Logger::Install(new QuietLogger());
    // hardware_concurrency may return 0 when the count is unknown; at least one thread is used
    // then.
    const unsigned all = std::max(1u, std::thread::hardware_concurrency());
    double oneThread = 0.0;
    // One thread must come first, since its median is the base of every speed-up printed below.
    for (unsigned threads : {1u, 2u, all}) {
        ConvertSeconds(pcd.string(), threads); // warm-up
        constexpr int kRuns = 5;
        std::vector<double> runs;
        // Taken after the warm-up, so the average covers the five timed runs only.
        const long faultsBefore = MinorFaults();
        for (int i = 0; i < kRuns; ++i) runs.push_back(ConvertSeconds(pcd.string(), threads));
        const double faults = double(MinorFaults() - faultsBefore) / kRuns;
        std::sort(runs.begin(), runs.end());
        const double median = runs[kRuns / 2];
        if (threads == 1) oneThread = median;
        // Throughput is 10 million points over the time: a median of 0.5 s gives 20 Mpoints/s. The
        // slowest run gives the lowest rate, hence back before front.
        std::printf(
                "RESULT\tpointcloud\tcloud-10M-pcd\ttessary-streaming-%ut\t%d\t%.6f\t%.6f\t%.6f\tMpoints/s\t%.3f\t%.3f"
                "\t%.3f\t%.1f\t%.1f\n",
                threads, kRuns, median, runs.front(), runs.back(), 10.0 / median,
                10.0 / runs.back(), 10.0 / runs.front(),
                100.0 * (runs.back() - runs.front()) / median, faults);
        std::printf("INFO\tpointcloud\tcloud-10M-pcd\tspeed-up on %u threads over 1: %.2fx\n",
                    threads, oneThread / median);
        std::fflush(stdout);
    }
    PrintSums(pcd.string(), all);
    PrintSums(ply.string(), all);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in KiB. It is the high-water mark of the whole process, so the
    // PrintSums passes count too.
    std::printf("INFO\tpointcloud\tcloud-10M\tpeak resident memory %.1f MiB\n",
                double(usage.ru_maxrss) / 1024.0);
    return 0;
}
