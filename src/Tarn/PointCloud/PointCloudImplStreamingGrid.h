#pragma once

#include "Tarn/PointCloud/PointCloudCell.h"
#include "Tarn/PointCloud/PointCloudCellDrawer.h"
#include "Tarn/PointCloud/PointCloudImpl.h"
#include "Tarn/PointCloud/StreamingChunk.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace Tarn {

/**
 * The point cloud of a large binary PCD or PLY file, shown while the process-wide streaming
 * manager converts it into chunk files. Each frame it takes the chunks the manager has published
 * since the last frame, and the drawer reads prefixes of the visible chunks' files (nearest
 * first, each in proportion to the converted share of the file) for at most about 4 ms, so the
 * cloud grows over the frames. Clones share the conversion but collect chunks by themselves.
 * Main thread.
 */
class PointCloudImplStreamingGrid : public PointCloudImpl {
public:
    explicit PointCloudImplStreamingGrid(PointCloud& owner);
    ~PointCloudImplStreamingGrid() override;

    /// Registers the file with the manager and starts its worker; never fails (a conversion
    /// failure is logged by the manager and leaves the cloud empty).
    bool load(const std::string& path) override;
    PointCloudImpl* clone(PointCloud& owner) const override;
    void update(float deltaSeconds, SceneVisitor& visitor) override;
    const utils::Entity* entities() const override;
    std::size_t entityCount() const override;
    std::uint32_t contentHash(std::uint32_t seed) const override;
    std::vector<const PointCloudCell*> chunks() const override;

    const PointCloudCellDrawer& drawer() const noexcept { return mDrawer; }
    /// Chunks known to this cloud.
    std::size_t chunkCount() const noexcept { return mCells.size(); }

    /// File reading time allowed per frame.
    static constexpr double kReadMilliseconds = 4.0;

private:
    bool collect();
    std::uint32_t provide(PointCloudCell& cell, std::uint32_t count);

    std::string mPath;
    std::string mFolder;
    std::map<std::uint32_t, std::vector<StreamingChunk>> mTable; // own copies, by cell key
    std::deque<PointCloudCell> mCells;                           // one per chunk, cell after cell
    std::vector<PointCloudVisibility> mRecords;
    std::vector<PointCloudVisibility*> mRecordPointers;
    std::vector<PointRecord> mScratch; // the chunk prefix being handed to the drawer
    float mProgress = 1.0f;
    double mWalkStart = 0.0;
    PointCloudCellDrawer mDrawer;
};

} // namespace Tarn
