#pragma once

#include "Tarn/PointCloud/PointBuffer.h"
#include "Tarn/PointCloud/PointCloudFileFormat.h"
#include "Tarn/PointCloud/PointCloudInfo.h"
#include "Tarn/PointCloud/StreamingCache.h"
#include "Tarn/PointCloud/StreamingChunk.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace Tarn {

class JobSystem;

/**
 * The process-wide converter of large binary PCD and PLY files into the streaming cache. A worker
 * thread serves the requested files round robin, one step per visit: the header and bounding-box
 * pass with the first batch, then one batch of at most 16,777,216 points per visit (written as one
 * chunk file per touched cell), each published at the next visit. The heavy work of a step runs
 * on a JobSystem. Public operations are for the main thread.
 *
 * Releasing the last use of a file drops only that file's conversion (and its cache folder); when
 * no file is in use any more the worker stops and sweeps the cache of ended processes.
 */
class PointCloudStreamingManager {
public:
    enum State : std::uint8_t {
        Created = 1,
        Requested = 2,
        Prepared = 4,
        BatchConverted = 8,
        LastBatchConverted = 16,
        Complete = 32,
        Failed = 64,
    };

    /// The conversion of one source file.
    struct Internal {
        std::string path;
        std::string folder; // its cache folder once the first batch is written
        PointCloudFileFormat::Header header{};
        std::atomic<std::uint64_t> position{0};
        PointCloudInfo info;
        StreamingCache::PointReader pointReader = nullptr;
        StreamingCache::BoundsReader boundsReader = nullptr;
        std::vector<std::vector<CellWrite>> batches;
        CellTable cells;
        std::vector<ChunkCounts> snapshots;
        std::mutex snapshotLock;
        std::uint64_t refCount = 0;
        std::uint64_t elapsedMs = 0;
        std::atomic<std::uint8_t> state{Created};
        std::uint8_t failure = StreamingFailure::NoFailure; // a StreamingFailure code
        std::atomic<bool> dropped{false};                   // its last use was released
    };

    /// The chunk counts of the last published batch and the entry holding the cell table (null
    /// before the first publish).
    struct ChunkSnapshot {
        ChunkCounts counts;
        std::shared_ptr<Internal> cells;
    };

    static PointCloudStreamingManager& instance();

    /// Points per batch: the editor's manager converts 16,777,216 at a time (256 MiB of points).
    static constexpr std::uint64_t kBatchPoints = 16777216;

    explicit PointCloudStreamingManager(std::uint64_t batchPoints = kBatchPoints);
    ~PointCloudStreamingManager();
    PointCloudStreamingManager(const PointCloudStreamingManager&) = delete;
    PointCloudStreamingManager& operator=(const PointCloudStreamingManager&) = delete;

    /// One more use of a file; true when it was new and got queued.
    bool request(const std::string& path);
    /// Starts the worker over the job system unless one runs, first sweeping the cache of ended
    /// processes.
    void execute(JobSystem& jobs);
    /// One use less; the last use drops the file, and when no file is used the worker stops.
    void release(const std::string& path);
    /// Ends every use and stops the worker.
    void releaseAll();

    /// Converted share of the file (position / data end); 0 for an unknown path.
    float getProgress(const std::string& path);
    /// Fills `info` once the bounding box is known; else leaves it unchanged.
    void getInformation(const std::string& path, PointCloudInfo& info);
    ChunkSnapshot getChunkSnapshot(const std::string& path);
    /// Copies of the chunk records at positions [from, to) of a cell that still exist.
    static std::vector<StreamingChunk> copyChunks(const ChunkSnapshot& snapshot,
                                                  std::uint32_t cellKey, std::uint64_t from,
                                                  std::uint64_t to);

    /// The state of a file's conversion, 0 for an unknown path.
    std::uint8_t stateOf(const std::string& path);
    /// Blocks until the worker has nothing left to do (every file complete, failed or dropped)
    /// or has stopped.
    void waitIdle();

    /**
     * Removes the folders of ended processes from the cache root (numeric names only, symbolic
     * links removed as links, a process we may not signal counts as running) and the root when
     * it is left empty; returns the number of folders kept.
     */
    static int sweep(const std::string& root);

    // The conversion stages, run by the worker.
    void getBoundingBox(Internal& entry, const std::string& path);
    void createChunks(Internal& entry, const std::string& path);
    static void publishChunks(Internal& entry);

private:
    using Entry = std::shared_ptr<Internal>;

    /// The arrays of the chunk pass. They are kept from batch to batch while the worker has files
    /// to convert (every fresh page costs a fault) and freed when it runs out of work.
    struct ChunkBuffers {
        PointBuffer batch; // the batch, bin after bin, each bin's points cell after cell
        std::vector<PointBuffer> points; // per job: the bin it reads, then the cell it writes
        std::vector<ByteBuffer> keys;    // per job: the cells of the bin's points
    };

    /// Makes the arrays of the chunk pass ready for batches of `points` points (pages faulted in).
    void reserveBuffers(std::uint64_t points);
    void workerLoop();
    void step(Internal& entry);
    bool shutdown();
    static void discard(Internal& entry);
    Entry find(const std::string& path);

    std::unordered_map<std::string, Entry> mEntries;
    std::mutex mEntriesLock;
    std::deque<Entry> mQueue;
    std::mutex mQueueLock;
    std::condition_variable mQueueSignal;
    std::condition_variable mIdleSignal;
    bool mBusy = false;
    JobSystem* mJobs = nullptr;
    std::uint64_t mBatchPoints;
    ChunkBuffers mBuffers; // the worker's own
    std::thread mWorker;
    std::atomic<bool> mFinished{false};
    bool mStopRequested = false;
};

/// Cell key of a point that lies outside the grid (real keys use 30 bits).
constexpr std::uint32_t kOutsideGrid = 0xFFFFFFFFu;

/// Gives each of the points [first, first + count) its cell key in `keys` (index i for point
/// first + i; kOutsideGrid for a point outside the info's grid) and rewrites its colour bytes to
/// red, green, blue, alpha (alpha 255 when the file has none).
void binPoints(PointRecord* points, std::size_t first, std::size_t count,
               const PointCloudInfo& info,
               const PointCloudFileFormat::Header::Information::Color& color, std::uint32_t* keys);

/// The points of one cell of a batch: `count` records from `points`.
struct CellPoints {
    std::uint32_t key = 0;
    PointRecord* points = nullptr;
    std::size_t count = 0;
};

/// Writes cells [first, first + count) as new chunk files (points shuffled in place) and fills
/// their records; stops at the first cell that cannot be written.
void writeCellChunks(const std::string& folder, std::vector<CellPoints>& cells,
                     std::vector<CellWrite>& writes, std::size_t first, std::size_t count);

/// Fixed notation with `decimals` digits and ' between groups of three ("1'234.50").
std::string formatSeconds(double value, int decimals);

} // namespace Tarn
