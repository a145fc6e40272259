#pragma once

#include "Tarn/PointCloud/PointCloudCell.h"
#include "Tarn/PointCloud/PointCloudCellDrawer.h"
#include "Tarn/PointCloud/PointCloudImpl.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarn {

/**
 * The point cloud of an HDF5 grid file: a table "sectionInfos" of 56-byte records (dataset name,
 * minimum and maximum corner, point count) and one dataset of 16-byte points per section. The
 * file stays open; each frame the visible sections are picked nearest first and only the prefix
 * of a section's dataset that its share of the point budget needs is read (all, a half or a
 * quarter of the section), at most `maxLoadsPerUpdate` + 1 reads a frame. Clones share the file
 * and the sections' caches. Main thread.
 */
class PointCloudImplGrid : public PointCloudImpl {
public:
    /// The open file and its sections, shared by the node that opened it and its clones.
    struct Data;

    explicit PointCloudImplGrid(PointCloud& owner);
    ~PointCloudImplGrid() override;

    /// True when the file opens as HDF5 and holds a dataset "sectionInfos".
    static bool isGridFile(const std::string& path);

    bool load(const std::string& path) override;
    PointCloudImpl* clone(PointCloud& owner) const override;
    void update(float deltaSeconds, SceneVisitor& visitor) override;
    const utils::Entity* entities() const override;
    std::size_t entityCount() const override;
    std::uint32_t contentHash(std::uint32_t seed) const override;
    std::vector<const PointCloudCell*> chunks() const override;

    const PointCloudCellDrawer& drawer() const noexcept { return mDrawer; }
    /// The sections (empty before a successful load).
    const std::vector<PointCloudCell>& sections() const;

private:
    void makeRecords();
    std::uint32_t provide(PointCloudCell& cell, std::uint32_t count);

    std::shared_ptr<Data> mData;
    std::vector<PointCloudVisibility> mRecords;
    std::vector<PointCloudVisibility*> mRecordPointers;
    PointCloudCellDrawer mDrawer;
};

} // namespace Tarn
