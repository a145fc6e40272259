/*
 * Draws a point cloud from chunk files that a shared manager is still writing. Loading or cloning
 * registers the path with the manager. Each update first gathers newly published chunks into the
 * table, and rebuilds the cells, records and record pointers from it when something changed. The
 * drawer then walks those pointers and calls back for the points of one cell at a time. The
 * pointers refer to the records and the records to the cells, so the three are rebuilt together
 * and in that order.
 */
#include "Tarn/PointCloud/PointCloudImplStreamingGrid.h"

#include "Tarn/Core/Logger.h"
#include "Tarn/PointCloud/JobSystem.h"
#include "Tarn/PointCloud/PointCloud.h"
#include "Tarn/PointCloud/PointCloudStatistics.h"
#include "Tarn/PointCloud/PointCloudStreamingManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace Tarn {

namespace {

double GridNowMs() {
    return std::chrono::duration<double, std::milli>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
}

} // namespace

PointCloudImplStreamingGrid::PointCloudImplStreamingGrid(PointCloud& owner)
    : PointCloudImpl(owner), mDrawer(owner) {}

PointCloudImplStreamingGrid::~PointCloudImplStreamingGrid() {
    mDrawer.reset();
    // Balances the request made by load or clone; an empty path means none was made.
    if (!mPath.empty()) PointCloudStreamingManager::instance().release(mPath);
}

bool PointCloudImplStreamingGrid::load(const std::string& path) {
    *mInfo = PointCloudInfo{};
    mDrawer.reset();
    if (!mPath.empty()) PointCloudStreamingManager::instance().release(mPath);
    mPath = path;
    mTable.clear();
    mCells.clear();
    mRecords.clear();
    mRecordPointers.clear();
    PointCloudStreamingManager& manager = PointCloudStreamingManager::instance();
    if (manager.request(path)) manager.execute(JobSystem::shared());
    return true;
}

// Copies only the path, so the clone's first update collects the published chunks from position 0.
// It adds its own request, which its destructor releases, but starts no worker.
PointCloudImpl* PointCloudImplStreamingGrid::clone(PointCloud& owner) const {
    auto* copy = new PointCloudImplStreamingGrid(owner);
    copy->mPath = mPath;
    if (!mPath.empty()) PointCloudStreamingManager::instance().request(mPath);
    return copy;
}

bool PointCloudImplStreamingGrid::collect() {
    PointCloudStreamingManager& manager = PointCloudStreamingManager::instance();
    manager.getInformation(mPath, *mInfo);
    const PointCloudStreamingManager::ChunkSnapshot snapshot = manager.getChunkSnapshot(mPath);
    bool grown = false;
    for (const auto& [key, count] : snapshot.counts) {
        std::vector<StreamingChunk>& list = mTable[key];
        // The list size is also the next position to copy: with 3 chunks held and a count of 5,
        // copying starts at position 3.
        if (list.size() >= count) continue;
        // Only records that still exist are copied (a stop may have emptied the table).
        for (StreamingChunk& chunk :
             PointCloudStreamingManager::copyChunks(snapshot, key, list.size(), count)) {
            list.push_back(chunk);
            grown = true;
        }
    }
    const float progress = manager.getProgress(mPath);
    // The finite check comes first because clamp would let a NaN through.
    const float scale = std::isfinite(progress) ? std::clamp(progress, 0.0f, 1.0f) : 0.0f;
    if (!grown && scale == mProgress && !mCells.empty()) return false;
    if (!grown && mTable.empty()) return false;
    mProgress = scale;
    if (mFolder.empty()) mFolder = StreamingCache::folderFor(mPath);

    // One drawer record per chunk; a chunk offers its share of the converted part of the file.
    mCells.clear();
    for (const auto& [key, list] : mTable) {
        for (std::size_t position = 0; position < list.size(); ++position) {
            const StreamingChunk& chunk = list[position];
            PointCloudCell& cell = mCells.emplace_back();
            cell.round = std::uint32_t(position);
            cell.id = std::int32_t(key) + 1;
            cell.center = chunk.center;
            cell.halfExtent = chunk.halfExtent;
            cell.centerF = chunk.centerF;
            cell.radius = chunk.radius;
            cell.density = chunk.density;
            // Rounds down, so 1001 points at progress 0.25 offer 250. Double keeps large counts
            // exact where float would round them.
            cell.count = std::uint32_t(std::floor(double(chunk.pointCount) * double(mProgress)));
            cell.name = mFolder + "/" + std::to_string(key) + "/" + std::to_string(chunk.index);
        }
    }
    // Sized in one go before any address is taken; growing the vector in the loop would leave
    // earlier pointers dangling.
    mRecords.assign(mCells.size(), PointCloudVisibility{});
    mRecordPointers.clear();
    for (std::size_t i = 0; i < mCells.size(); ++i) {
        mRecords[i].cell = &mCells[i];
        mRecordPointers.push_back(&mRecords[i]);
    }
    mDrawer.invalidate();
    return true;
}

// Reads the first points of a chunk file into the scratch buffer that all cells share, so a cell's
// points last only until the next call. An ordinary read returns 1; kStop is 2147483647, above the
// 1073741823 that update passes to the drawer.
std::uint32_t PointCloudImplStreamingGrid::provide(PointCloudCell& cell, std::uint32_t count) {
    constexpr std::uint32_t kStop = ~0u / 2;
    cell.points = nullptr;
    cell.loaded = 0;
    std::FILE* file = std::fopen(cell.name.c_str(), "rb");
    if (!file) {
        Logger::Instance().Log(LogLevel::Fatal, "file: does not exist, {}", cell.name);
        return kStop;
    }
    if (mScratch.size() < count) mScratch.resize(count);
    const std::size_t read = std::fread(mScratch.data(), sizeof(PointRecord), count, file);
    std::fclose(file);
    cell.points = mScratch.data();
    // May be less than count when the file is shorter.
    cell.loaded = read;
    mStatistics->bytesRead += read * sizeof(PointRecord);
    // The walk ends after the file that used up the frame's reading time.
    return GridNowMs() - mWalkStart > kReadMilliseconds ? kStop : 1;
}

void PointCloudImplStreamingGrid::update(float, SceneVisitor& visitor) {
    if (mPath.empty()) return;
    collect();
    // Taken after collect, so gathering chunks does not use up the reading time.
    mWalkStart = GridNowMs();
    mDrawer.update(
            visitor, mRecordPointers,
            [this](PointCloudCell& cell, std::uint32_t count) { return provide(cell, count); },
            ~0u / 4);
}

const utils::Entity* PointCloudImplStreamingGrid::entities() const {
    return static_cast<const utils::Entity*>(mOwner);
}

std::size_t PointCloudImplStreamingGrid::entityCount() const { return 1; }

std::uint32_t PointCloudImplStreamingGrid::contentHash(std::uint32_t seed) const {
    return mDrawer.contentHash(seed, 8);
}

// The pointers refer to the live cells and dangle after the next load or rebuild in collect.
std::vector<const PointCloudCell*> PointCloudImplStreamingGrid::chunks() const {
    std::vector<const PointCloudCell*> out;
    for (const PointCloudCell& cell : mCells) out.push_back(&cell);
    return out;
}

} // namespace Tarn
