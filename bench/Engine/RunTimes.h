#pragma once

// Times of the runs of one benchmark case and its RESULT line (see the shared benchmark README),
// for the scene benchmarks: each run times some iterations of a step over a number of nodes, and
// the rates are in million nodes a second. Header only: the benchmarks link no library of their
// own.

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

class RunTimes {
public:
    /// A case of `nodes` nodes per iteration.
    RunTimes(const char* caseName, const char* impl, double nodes)
        : mCase(caseName), mImpl(impl), mNodes(nodes) {}

    /// Times `iterations` calls of step as one run, on the clock and in the thread's processor
    /// time (which leaves out the time other processes held the core).
    template <typename F> void run(int iterations, F&& step) {
        const long faults = minorFaults();
        const double cpuStart = threadSeconds();
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < iterations; ++k) step();
        const auto end = std::chrono::steady_clock::now();
        mCpuSeconds.push_back((threadSeconds() - cpuStart) / iterations);
        mFaults += minorFaults() - faults;
        mSeconds.push_back(std::chrono::duration<double>(end - start).count() / iterations);
    }

    /// What a scene benchmark runs, from its command line: --no-results leaves out the RESULT
    /// runs, --results-only the Google benchmarks. Takes both out of argv.
    struct Options {
        bool results = true;
        bool benchmarks = true;
    };
    static Options takeOptions(int& argc, char** argv) {
        Options options;
        int kept = 1;
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "--no-results") == 0) {
                options.results = false;
            } else if (std::strcmp(argv[i], "--results-only") == 0) {
                options.benchmarks = false;
            } else {
                argv[kept++] = argv[i];
            }
        }
        argc = kept;
        return options;
    }

    /// The seconds of one iteration in each run, in the order of the runs.
    const std::vector<double>& seconds() const noexcept { return mSeconds; }

    double median() const { return medianOf(mSeconds); }
    double nanosecondsPerNode() const { return median() * 1e9 / mNodes; }
    /// The median of the runs' processor time per iteration.
    double cpuMedian() const { return medianOf(mCpuSeconds); }
    double cpuNanosecondsPerNode() const { return cpuMedian() * 1e9 / mNodes; }

    /// The RESULT line (times are those of one iteration), then an INFO line with the time per
    /// node.
    void print() const {
        if (mSeconds.empty()) return;
        const double med = median();
        const double min = *std::min_element(mSeconds.begin(), mSeconds.end());
        const double max = *std::max_element(mSeconds.begin(), mSeconds.end());
        const double rate = mNodes / 1e6;
        std::printf(
                "RESULT\tscene\t%s\t%s\t%zu\t%.9f\t%.9f\t%.9f\tMnode/s\t%.3f\t%.3f\t%.3f\t%.1f\t"
                "%.1f\n",
                mCase, mImpl, mSeconds.size(), med, min, max, rate / med, rate / max, rate / min,
                100.0 * (max - min) / med, double(mFaults) / mSeconds.size());
        std::printf("INFO\tscene\t%s\t%s\tns_per_node=%.2f\tms=%.3f\tcpu_ns_per_node=%.2f\n", mCase,
                    mImpl, nanosecondsPerNode(), med * 1e3, cpuNanosecondsPerNode());
        std::fflush(stdout);
    }

private:
    static double medianOf(std::vector<double> s) {
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    }
    static double threadSeconds() {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }
    static long minorFaults() {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return usage.ru_minflt;
    }

    const char* mCase;
    const char* mImpl;
    double mNodes;
    std::vector<double> mSeconds;
    std::vector<double> mCpuSeconds;
    long mFaults = 0;
};
