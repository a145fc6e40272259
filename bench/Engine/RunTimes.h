#pragma once

// Times of the runs of one benchmark case and its RESULT line (see the shared benchmark README),
// for the scene benchmarks: each run times some iterations of a step over a number of nodes, and
// the rates are in million nodes a second. Header only: the benchmarks link no library of their
// own.

#include <sys/resource.h>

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

    /// Times `iterations` calls of step as one run.
    template <typename F> void run(int iterations, F&& step) {
        const long faults = minorFaults();
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < iterations; ++k) step();
        const auto end = std::chrono::steady_clock::now();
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

    double median() const {
        std::vector<double> s = mSeconds;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    }
    double nanosecondsPerNode() const { return median() * 1e9 / mNodes; }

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
        std::printf("INFO\tscene\t%s\t%s\tns_per_node=%.2f\tms=%.3f\n", mCase, mImpl,
                    nanosecondsPerNode(), med * 1e3);
        std::fflush(stdout);
    }

private:
    static long minorFaults() {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return usage.ru_minflt;
    }

    const char* mCase;
    const char* mImpl;
    double mNodes;
    std::vector<double> mSeconds;
    long mFaults = 0;
};
