#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace filament {
class Engine;
class Fence;
} // namespace filament

namespace Tarn {

/**
 * What one drawing costs the renderer on this machine: the renderer thread's time from a fence
 * put before the drawing's commands to one put after them (Filament 1.9 gives no GPU times).
 * On a software renderer the renderer thread draws, or waits for the rasterizer, before it
 * passes a command that reads what was drawn, so the time is the drawing's own when the
 * commands between the fences end with such a read.
 *
 * A thread of the meter's own waits on the fences and notes when each passed; the main thread
 * puts the fences in (`begin`, `end`), takes the finished measures in (`collect`, also called by
 * `cost`) and destroys the fences. The cost is the median of the last `kKept` measures (the
 * lower of the middle two of an even count), none before the second: one alone may be a first
 * drawing's, which builds its materials on the way. Main thread, apart from the meter's own
 * thread.
 */
class FrameCostMeter {
public:
    using Duration = std::chrono::microseconds;

    explicit FrameCostMeter(filament::Engine& engine);
    ~FrameCostMeter();
    FrameCostMeter(const FrameCostMeter&) = delete;
    FrameCostMeter& operator=(const FrameCostMeter&) = delete;

    /// Before the drawing's commands.
    void begin();
    /// After them (ignored without a begin before it).
    void end();
    /// Takes the measures that finished since the last call.
    void collect();
    /// The median of the last measures, or the fixed cost; none before the second measure.
    std::optional<Duration> cost();
    /// Measures taken in so far.
    std::size_t measureCount() const noexcept { return mCount; }

    /// A cost that stands for the measured one whatever the drawings cost (a machine of that
    /// speed, for tests); none gives the measured cost back.
    void setFixedCost(std::optional<Duration> fixed) noexcept { mFixed = fixed; }

    static constexpr std::size_t kKept = 5;

private:
    struct Pair {
        filament::Fence* begin = nullptr;
        filament::Fence* end = nullptr;
    };
    struct Finished {
        Pair fences;
        std::optional<Duration> measure; // none when the meter stopped before both passed
    };

    void watch();
    /// Waits for the fence on the meter's thread until it passes (true) or the meter stops.
    bool waitFor(filament::Fence* fence);

    filament::Engine& mEngine;
    filament::Fence* mOpen = nullptr; // begun, not ended
    std::deque<Duration> mMeasures;   // the last kKept
    std::size_t mCount = 0;
    std::optional<Duration> mFixed;

    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<Pair> mWaiting;       // for the thread
    std::vector<Finished> mFinished; // for the main thread
    bool mStop = false;
    std::thread mThread; // started with the first measure
};

} // namespace Tarn
