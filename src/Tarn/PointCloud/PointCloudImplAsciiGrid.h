#pragma once

#include "Tarn/PointCloud/PointBuffer.h"
#include "Tarn/PointCloud/PointCloudCell.h"
#include "Tarn/PointCloud/PointCloudCellDrawer.h"
#include "Tarn/PointCloud/PointCloudImpl.h"

#include <memory>
#include <vector>

namespace Tarn {

/**
 * The point cloud of a PCD or PLY file read whole into memory (text, binary and compressed
 * bodies). The load sorts the points into a grid of cells (computeCellLayout) and shuffles each
 * cell, so that any prefix of a cell is an even sample of it; each frame draws prefixes of the
 * visible cells, nearest first, within the point budget. Clones share the cells and their
 * visibility records. Main thread.
 */
class PointCloudImplAsciiGrid : public PointCloudImpl {
public:
    /// What the instances of one file share.
    struct Data {
        std::uint64_t pointCount = 0;
        PointBuffer block; // every cell's points, cell after cell
        std::vector<PointCloudCell> cells;
        std::vector<PointCloudVisibility> records; // one per cell
        std::vector<PointCloudVisibility*> recordPointers;
    };

    explicit PointCloudImplAsciiGrid(PointCloud& owner);
    ~PointCloudImplAsciiGrid() override;

    bool load(const std::string& path) override;
    PointCloudImpl* clone(PointCloud& owner) const override;
    void update(float deltaSeconds, SceneVisitor& visitor) override;
    const utils::Entity* entities() const override;
    std::size_t entityCount() const override;
    std::uint32_t contentHash(std::uint32_t seed) const override;

    /// The loaded data (null before a successful load).
    const Data* data() const noexcept { return mData.get(); }
    const PointCloudCellDrawer& drawer() const noexcept { return mDrawer; }

private:
    std::shared_ptr<Data> mData;
    PointCloudCellDrawer mDrawer;
};

} // namespace Tarn
