#pragma once

#include "Tarn/PointCloud/PointCloudImpl.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarn {

class PotreeOctree;
struct PotreeNode;

/**
 * The point cloud of a Potree 2.0 octree in an HDF5 container. `load` reads the metadata and
 * the first hierarchy chunk and loads the root's points; each update walks the octree from the
 * root, largest on screen first, keeps the nodes inside the frustum and the vertical clip
 * range, loads up to `maxLoadsPerUpdate` nodes and uploads four times as many, stops at the
 * point budget, releases the GPU buffers of nodes not reached for 120 updates, writes the
 * visible-node texture that the material sizes points by, and draws one primitive per visible
 * node. Clones share the nodes, their buffers and the index buffer with the implementation
 * that loaded them, and must not outlive it. Main thread.
 */
class PointCloudImplPotree : public PointCloudImpl {
public:
    /// Most visible nodes a frame draws (texels of the visible-node texture).
    static constexpr std::size_t MAX_VISIBLE_NODES = 1024;
    /// Most points drawn of one node (the shared index buffer).
    static constexpr std::uint32_t MAX_NODE_POINTS = 0x100000;

    explicit PointCloudImplPotree(PointCloud& owner);
    ~PointCloudImplPotree() override;

    /// True when the path is a Potree container (a ".h5" HDF5 file with the links
    /// "metadata.json", "hierarchy.bin" and "r").
    static bool isPotree(const std::string& path);

    /// False when the metadata cannot be read; the cloud then shows nothing.
    bool load(const std::string& path) override;
    /// Shows an octree built in memory, whose loaded nodes hold their decoded vertex data;
    /// nothing is read from a file. False when this implementation already has data.
    bool loadOctree(std::unique_ptr<PotreeOctree> octree);
    PointCloudImpl* clone(PointCloud& owner) const override;
    /// "point_cloud::point_sprite_potree" of the owner's context.
    filament::Material* material() const override;
    void update(float deltaSeconds, SceneVisitor& visitor) override;
    const utils::Entity* entities() const override;
    std::size_t entityCount() const override;
    std::uint32_t contentHash(std::uint32_t seed) const override;

    /// The shared octree; null before a successful load.
    const PotreeOctree* octree() const;
    /// The nodes drawn by the last update, in walk order.
    const std::vector<PotreeNode*>& visibleNodes() const;
    /// The CPU copy of the visible-node texture (1024 RGBA8 texels).
    const std::vector<std::uint32_t>& visibleNodeTexels() const;
    /// One packed RGBA8 colour per octree level (red in the low byte).
    const std::vector<std::uint32_t>& levelColors() const;

    struct State;

private:
    void setUpInstance();
    void createIndexBuffer();

    std::unique_ptr<State> mState;
};

/// The texels of the visible-node texture for nodes sorted by id: per parent, the bit of each
/// visible child in byte 0 and the distance to its first visible child in bytes 1-2.
void writeVisibleNodeTexels(const std::vector<PotreeNode*>& sortedNodes,
                            std::vector<std::uint32_t>& texels);

/// The per-level colours of an octree `depth` levels deep, from red to purple.
std::vector<std::uint32_t> potreeLevelColors(std::int32_t depth);

} // namespace Tarn
