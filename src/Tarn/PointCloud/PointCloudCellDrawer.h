#pragma once

#include "Tarn/PointCloud/PointCloudCell.h"
#include "Tarn/PointCloud/PointRecord.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace filament {
class IndexBuffer;
class VertexBuffer;
} // namespace filament

namespace Tarn {

class PointCloud;
struct SceneVisitor;

/**
 * The drawing half that the grid point clouds share: one vertex buffer of up to `pointBudget`
 * points with an identity index buffer, drawn as points on the owner node's entity. The buffers
 * hold the budget or the points the records have, whichever is less (see `Capacity`), so that a
 * budget far above the data allocates nothing for points that cannot come. Each update picks
 * the visible cells (frustum and vertical clip range), nearest first, gives each its share of
 * the budget and appends prefixes of their points to the vertex buffer; a selection continues
 * over later frames until the budget is full or every visible cell is drawn. A new selection
 * starts when the view changed or the buffers were rebuilt.
 */
class PointCloudCellDrawer {
public:
    /// Makes `count` points of the cell available in `cell.points` (at least as many as can be
    /// read) and returns the number of disk reads that took.
    using Provide = std::function<std::uint32_t(PointCloudCell& cell, std::uint32_t count)>;

    explicit PointCloudCellDrawer(PointCloud& owner);
    ~PointCloudCellDrawer();

    PointCloudCellDrawer(const PointCloudCellDrawer&) = delete;
    PointCloudCellDrawer& operator=(const PointCloudCellDrawer&) = delete;

    /**
     * One frame over the records (the cells of the data). `provide` may be empty when every
     * cell holds all of its points; the fill stops after a record whose reads made the frame's
     * total exceed `maxReads`.
     */
    void update(SceneVisitor& visitor, const std::vector<PointCloudVisibility*>& records,
                const Provide& provide, std::uint32_t maxReads);

    /// Destroys the renderable, the buffers and the selection.
    void reset();

    /// Makes the next update start a new selection (the records changed).
    void invalidate() noexcept { mInvalid = true; }

    /// CRC-32 from the seed over the uploaded count (`countBytes` of it: 4 or 8), the last 32
    /// uploaded points, the load settings and the material parameters.
    std::uint32_t contentHash(std::uint32_t seed, std::size_t countBytes) const;

    std::uint64_t uploaded() const noexcept { return mUploaded; }
    std::size_t pendingCount() const noexcept { return mPending.size(); }
    filament::VertexBuffer* vertexBuffer() const noexcept { return mVertexBuffer; }

    /// Points the buffers hold for `total` points in the records: the least power of two from
    /// 65,536 up that holds them (data streaming in then rebuilds the buffers a few times only),
    /// never over the budget.
    static std::uint32_t Capacity(std::uint32_t budget, std::uint64_t total) noexcept;

private:
    bool ensureBuffers(std::uint32_t capacity);
    void select(SceneVisitor& visitor, const std::vector<PointCloudVisibility*>& records,
                std::uint32_t budget);
    void drawRenderable(bool reselected);
    void drawCellBoxes(SceneVisitor& visitor,
                       const std::vector<PointCloudVisibility*>& records) const;

    PointCloud& mOwner;
    filament::VertexBuffer* mVertexBuffer = nullptr;
    filament::IndexBuffer* mIndexBuffer = nullptr;
    std::vector<PointCloudVisibility*> mPending; // visible records not yet drawn, nearest first
    std::size_t mPendingFront = 0;
    std::vector<PointRecord> mStaging; // the points uploaded since the last selection
    std::uint64_t mUploaded = 0;
    bool mInvalid = false;
};

} // namespace Tarn
