/*
 * Converts requested point-cloud files into cached chunk files on one worker thread, while callers
 * poll progress and fetch published chunks. A request puts a shared entry into a map by path and
 * into a queue; the worker takes the front entry, runs one step of its state machine and puts it
 * back at the end until it is complete, failed or dropped. The map has one lock, the queue with
 * the stop and busy flags another, and the two are taken one after the other, never nested.
 * Requests only queue work, so execute() must have started a worker for it to proceed.
 */
#include "Tarn/PointCloud/PointCloudStreamingManager.h"

#include "Tarn/Core/Logger.h"
#include "Tarn/PointCloud/JobSystem.h"
#include "Tarn/PointCloud/PointCloudImpl.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <csignal>
#include <filesystem>
#include <sys/types.h>
#include <unistd.h>

namespace Tarn {

namespace fs = std::filesystem;

namespace {

// The steady clock does not jump when the system time is set, so differences of these values are
// valid durations; a single value means nothing.
std::uint64_t NowMs() {
    return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count());
}

const char* FailureMessage(int code) {
    switch (code) {
    case StreamingFailure::UnsupportedFormat: return "[Streaming][{}] Unsupported file format.";
    case StreamingFailure::HeaderReadFailed: return "[Streaming][{}] The header file is invalid.";
    case StreamingFailure::InvalidPcdHeader: return "[Streaming][{}] Failed to call PCD file.";
    case StreamingFailure::InvalidPlyHeader: return "[Streaming][{}] Failed to call PLY file.";
    default: return "[Streaming][{}] Failed to set functions.";
    }
}

// Signal 0 delivers nothing: kill() then only checks that the process exists and may be signalled.
bool ProcessRunning(long pid) {
    if (::kill(pid_t(pid), 0) == 0) return true;
    return errno == EPERM; // alive, but not ours to signal
}

} // namespace

PointCloudStreamingManager& PointCloudStreamingManager::instance() {
    static PointCloudStreamingManager manager;
    return manager;
}

// A batch of 0 points would never move the position, and the file would alternate between Prepared
// and BatchConverted without end, hence the minimum of 1.
PointCloudStreamingManager::PointCloudStreamingManager(std::uint64_t batchPoints)
    : mBatchPoints(std::max<std::uint64_t>(batchPoints, 1)) {}

// The join waits for the step in progress, which still uses the members; destroying a joinable
// std::thread would also end the process.
PointCloudStreamingManager::~PointCloudStreamingManager() {
    releaseAll();
    if (mWorker.joinable()) mWorker.join();
}

// The returned shared pointer keeps the entry alive after the lock is gone, even if release()
// erases it from the map meanwhile.
PointCloudStreamingManager::Entry PointCloudStreamingManager::find(const std::string& path) {
    std::lock_guard<std::mutex> lock(mEntriesLock);
    auto it = mEntries.find(path);
    return it == mEntries.end() ? nullptr : it->second;
}

bool PointCloudStreamingManager::request(const std::string& path) {
    Entry entry;
    bool wasEmpty = false;
    {
        std::lock_guard<std::mutex> lock(mEntriesLock);
        wasEmpty = mEntries.empty();
        auto it = mEntries.find(path);
        if (it != mEntries.end()) {
            // A known file is only counted, even when it is Complete or Failed; it is converted
            // anew only after its last use was released.
            ++it->second->refCount;
            return false;
        }
        entry = std::make_shared<Internal>();
        entry->path = path;
        entry->refCount = 1;
        entry->state = Requested;
        mEntries.emplace(path, entry);
    }
    {
        std::lock_guard<std::mutex> lock(mQueueLock);
        // The first file after none cancels a stop that the worker has not carried out yet. With
        // other entries still in the map, as after releaseAll(), a pending stop stays in force.
        if (wasEmpty) mStopRequested = false;
        mQueue.push_back(entry);
        mBusy = true;
    }
    mQueueSignal.notify_one();
    return true;
}

void PointCloudStreamingManager::execute(JobSystem& jobs) {
    if (mWorker.joinable() && !mFinished.load()) return;
    {
        std::lock_guard<std::mutex> lock(mQueueLock);
        // Must come before mFinished is reset: with both flags false, waitIdle() would return
        // before the new worker has looked at the queue.
        mBusy = true;
    }
    // The old thread has set mFinished and only has to return, so this is short; assigning to a
    // thread that is still joinable would end the process.
    if (mWorker.joinable()) mWorker.join();
    mFinished = false;
    // Only the address is kept, so the job system must outlive the worker.
    mJobs = &jobs;
    // Folders left by editors that ended without stopping (killed mid-conversion) go at once.
    if (const std::string root = StreamingCache::root(); !root.empty()) sweep(root);
    mWorker = std::thread([this] { workerLoop(); });
}

void PointCloudStreamingManager::release(const std::string& path) {
    bool stopAll = false;
    Entry idle;
    {
        std::lock_guard<std::mutex> lock(mEntriesLock);
        auto it = mEntries.find(path);
        if (it == mEntries.end()) return;
        if (it->second->refCount >= 2) {
            --it->second->refCount;
            return;
        }
        // The last use of this file: only its conversion ends; the worker discards it.
        it->second->refCount = 0;
        // Set before the state is read, so that one side always cleans up: either the state is
        // already final here, or the worker sees the flag after its step and discards the entry
        // itself.
        it->second->dropped = true;
        const std::uint8_t state = it->second->state.load();
        if (state == Complete || state == Failed) idle = it->second; // out of the worker's queue
        mEntries.erase(it);
        stopAll = mEntries.empty();
    }
    // Runs outside the map lock, since deleting a folder can take long and would hold up every
    // lookup.
    if (idle) discard(*idle);
    {
        std::lock_guard<std::mutex> lock(mQueueLock);
        if (stopAll) {
            mStopRequested = true;
            // Without a running worker nobody would clear the flag, and waitIdle() would block.
            mBusy = mWorker.joinable() && !mFinished.load();
        }
    }
    mQueueSignal.notify_one();
}

// The entries stay in the map with no uses until the worker's shutdown() takes them out.
void PointCloudStreamingManager::releaseAll() {
    {
        std::lock_guard<std::mutex> lock(mEntriesLock);
        for (auto& [path, entry] : mEntries) entry->refCount = 0;
    }
    {
        std::lock_guard<std::mutex> lock(mQueueLock);
        mStopRequested = true;
        mBusy = mWorker.joinable() && !mFinished.load();
    }
    mQueueSignal.notify_one();
}

float PointCloudStreamingManager::getProgress(const std::string& path) {
    Entry entry = find(path);
    if (!entry) return 0.0f;
    // Both values are byte offsets in the file, so a header of 200 bytes in a file of 1,000 counts
    // as 0.2 from the start, and half the points bring it to 0.6.
    return float(entry->position.load()) / float(entry->header.dataEnd);
}

void PointCloudStreamingManager::getInformation(const std::string& path, PointCloudInfo& info) {
    Entry entry = find(path);
    if (!entry || entry->state.load() < Prepared) return;
    info = entry->info;
    info.colored = entry->header.hasColor() ? 1u : 0u;
}

PointCloudStreamingManager::ChunkSnapshot
PointCloudStreamingManager::getChunkSnapshot(const std::string& path) {
    Entry entry = find(path);
    ChunkSnapshot snapshot;
    if (!entry) return snapshot;
    std::lock_guard<std::mutex> lock(entry->snapshotLock);
    if (entry->snapshots.empty()) return snapshot;
    // The counts are a copy and stay fixed while later batches append to the cell table, so a
    // caller can compare two snapshots to find the new positions.
    snapshot.counts = entry->snapshots.back();
    snapshot.cells = entry;
    return snapshot;
}

std::vector<StreamingChunk> PointCloudStreamingManager::copyChunks(const ChunkSnapshot& snapshot,
                                                                   std::uint32_t cellKey,
                                                                   std::uint64_t from,
                                                                   std::uint64_t to) {
    std::vector<StreamingChunk> out;
    if (!snapshot.cells) return out;
    std::lock_guard<std::mutex> lock(snapshot.cells->snapshotLock);
    auto it = snapshot.cells->cells.find(cellKey);
    if (it == snapshot.cells->cells.end()) return out;
    // The table may have grown or been emptied since the snapshot, so the range is cut to the
    // present size: positions 2 to 5 of a list of 4 give records 2 and 3. Records are copied
    // because the originals may be destroyed once the lock is released.
    const std::uint64_t end = std::min<std::uint64_t>(to, it->second.size());
    for (std::uint64_t k = from; k < end; ++k) out.push_back(*it->second[std::size_t(k)]);
    return out;
}

std::uint8_t PointCloudStreamingManager::stateOf(const std::string& path) {
    Entry entry = find(path);
    return entry ? entry->state.load() : 0;
}

void PointCloudStreamingManager::waitIdle() {
    std::unique_lock<std::mutex> lock(mQueueLock);
    // mFinished is tested too because a request after the worker has stopped sets mBusy with
    // nobody to clear it. If no worker was ever started, a queued file makes this block until
    // execute() is called and the work is done.
    mIdleSignal.wait(lock, [this] { return !mBusy || mFinished.load(); });
}

void PointCloudStreamingManager::workerLoop() {
    for (;;) {
        Entry entry;
        bool stop = false;
        bool idle = false;
        {
            std::lock_guard<std::mutex> lock(mQueueLock);
            idle = !mStopRequested && mQueue.empty();
        }
        // Freed without the lock, so that request() is not held up, and before mBusy is cleared
        // below. Only this thread takes entries out of the queue, so it cannot run empty between
        // the two checks.
        if (idle) mBuffers = ChunkBuffers();
        {
            std::unique_lock<std::mutex> lock(mQueueLock);
            for (;;) {
                if (mStopRequested || !mQueue.empty()) break;
                mBusy = false;
                mIdleSignal.notify_all();
                mQueueSignal.wait(lock);
            }
            // A pending stop does not skip the entry taken here: unless dropped, it gets one more
            // step before shutdown() runs.
            stop = mStopRequested;
            if (!mQueue.empty()) {
                entry = std::move(mQueue.front());
                mQueue.pop_front();
            }
        }
        if (entry && !entry->dropped) step(*entry);
        if (entry) {
            const std::uint8_t s = entry->state.load();
            // Read again after the step, as release() may have come while it ran; the folder is
            // removed only once the step no longer writes to it.
            if (entry->dropped) {
                discard(*entry);
            } else if (s != Complete && s != Failed) {
                std::lock_guard<std::mutex> lock(mQueueLock);
                mQueue.push_back(std::move(entry));
            }
        }
        if (stop && shutdown()) return;
    }
}

void PointCloudStreamingManager::discard(Internal& entry) {
    const std::string stem = StreamingCache::stemOf(entry.path);
    Logger::Instance().Log(LogLevel::Info, "[Streaming][{}] Be requested to stop", stem);
    {
        std::lock_guard<std::mutex> lock(entry.snapshotLock);
        entry.cells.clear();
        entry.snapshots.clear();
        entry.batches.clear();
    }
    // The cache folder of a dropped source is of no further use.
    if (entry.folder.empty()) return;
    StreamingCache::forget(entry.path, entry.folder);
    std::error_code ec;
    // The error code form ignores a failed removal; an exception leaving the worker thread would
    // end the process.
    fs::remove_all(entry.folder, ec);
}

// Each visit moves an entry along Requested, Prepared, BatchConverted, then back to Prepared, or
// through LastBatchConverted to Complete. The first visit also converts the first batch, so
// 40,000,000 points in batches of 16,777,216 need three batches and six visits, each batch being
// published on the visit after it.
void PointCloudStreamingManager::step(Internal& entry) {
    const std::string& path = entry.path;
    switch (entry.state.load()) {
    case Requested: {
        const std::uint64_t started = NowMs();
        PointCloudFileFormat::Header header{};
        const int status = StreamingCache::readSourceHeader(path, header);
        if (status != StreamingFailure::NoFailure) {
            entry.failure = std::uint8_t(status);
            entry.state = Failed;
            Logger::Instance().Log(LogLevel::Fatal, FailureMessage(status),
                                   StreamingCache::stemOf(path));
            return;
        }
        entry.header = header;
        entry.position = header.dataBegin;
        if (!StreamingCache::chooseSourceReaders(header, entry.boundsReader, entry.pointReader)) {
            entry.failure = StreamingFailure::NoReaders;
            entry.state = Failed;
            Logger::Instance().Log(LogLevel::Fatal, FailureMessage(StreamingFailure::NoReaders),
                                   StreamingCache::stemOf(path));
            return;
        }
        // Counts the header only; createChunks() adds the time of each batch, and the bounding-box
        // pass is logged on its own.
        entry.elapsedMs = NowMs() - started;
        // The arrays of the chunk pass get their pages while the bounding-box pass reads.
        JobSystem::JobHandle arrays = mJobs->create(nullptr);
        const std::uint64_t points = std::min(header.pointCount, mBatchPoints);
        mJobs->run(mJobs->create(arrays, [this, points] { reserveBuffers(points); }));
        getBoundingBox(entry, path);
        // createChunks() calls reserveBuffers() on the same arrays, so the job that prepares them
        // must have ended first.
        mJobs->runAndWait(arrays);
        createChunks(entry, path);
        return;
    }
    case Prepared: createChunks(entry, path); return;
    case BatchConverted:
    case LastBatchConverted: publishChunks(entry); return;
    default: return;
    }
}

int PointCloudStreamingManager::sweep(const std::string& root) {
    int kept = 0;
    std::error_code ec;
    std::vector<fs::path> ended;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        long pid = 0;
        const auto [rest, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
        // Zero and negative numbers would make kill() address process groups, and a number above
        // INT_MAX would change in the cast to pid_t.
        if (error != std::errc() || rest == name.data() || pid <= 0 || pid > INT_MAX) continue;
        if (ProcessRunning(pid)) {
            ++kept;
        } else {
            // Collected first and deleted after the loop, so the directory does not change while
            // it is being read.
            ended.push_back(it->path());
        }
    }
    // remove_all deletes a symbolic link itself and never what it points to.
    for (const fs::path& path : ended) fs::remove_all(path, ec);
    if (kept == 0) fs::remove(root, ec); // only when nothing else is left in it
    return kept;
}

bool PointCloudStreamingManager::shutdown() {
    std::vector<Entry> entries;
    {
        std::lock_guard<std::mutex> lock(mEntriesLock);
        for (auto& [path, entry] : mEntries) entries.push_back(entry);
        mEntries.clear();
    }
    {
        std::lock_guard<std::mutex> lock(mQueueLock);
        for (auto it = mQueue.begin(); it != mQueue.end();) {
            // Leaves in the queue only files requested after the map was emptied above; they
            // belong to the next round.
            if ((*it)->dropped || std::find(entries.begin(), entries.end(), *it) != entries.end()) {
                if ((*it)->dropped) entries.push_back(*it);
                it = mQueue.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (Entry& entry : entries) {
        Logger::Instance().Log(LogLevel::Info, "[Streaming][{}] Be requested to stop",
                               StreamingCache::stemOf(entry->path));
        std::lock_guard<std::mutex> lock(entry->snapshotLock);
        entry->cells.clear();
        entry->snapshots.clear();
        entry->batches.clear();
    }
    if (const std::string root = StreamingCache::root(); !root.empty()) sweep(root);
    mBuffers = ChunkBuffers();
    std::lock_guard<std::mutex> lock(mQueueLock);
    // A file requested while the stop ran starts the next round instead of being lost.
    if (!mQueue.empty() && !mStopRequested) return false;
    mQueue.clear();
    // Set under the queue lock together with mBusy, so a thread in waitIdle() cannot miss the
    // change. A request arriving later stays queued until the next execute().
    mFinished = true;
    mBusy = false;
    mIdleSignal.notify_all();
    return true;
}

} // namespace Tarn
