#pragma once

#include "Tarn/Core/Box.h"
#include "Tarn/PointCloud/PointCloudInfo.h"

#include <utils/Entity.h>

#include <cstdint>
#include <string>
#include <vector>

namespace filament {
class Engine;
class Material;
} // namespace filament

namespace Tarn {

class Context;
class PointCloud;
struct PointCloudCell;
struct PointCloudLoadSettings;
struct PointCloudMaterialParameters;
struct PointCloudStatistics;
struct SceneVisitor;

/**
 * The part of a point-cloud node that reads files and feeds the GPU. The base holds the owning
 * node and its records, which an implementation writes directly.
 */
class PointCloudImpl {
public:
    explicit PointCloudImpl(PointCloud& owner);
    virtual ~PointCloudImpl();

    PointCloudImpl(const PointCloudImpl&) = delete;
    PointCloudImpl& operator=(const PointCloudImpl&) = delete;

    /// Reads the file; false (with a log line) when it cannot be shown.
    virtual bool load(const std::string& path);
    /// A new implementation bound to the new owner over the same data; null when none.
    virtual PointCloudImpl* clone(PointCloud& owner) const;
    /// The shared point-sprite material "point_cloud::point_sprite" of the owner's context.
    virtual filament::Material* material() const;
    virtual void update(float deltaSeconds, SceneVisitor& visitor);
    virtual const utils::Entity* entities() const;
    virtual std::size_t entityCount() const;
    /// CRC-32 from the seed over the entities, the load settings and the material parameters
    /// (the seed alone without entities).
    virtual std::uint32_t contentHash(std::uint32_t seed) const;
    /// The loaded point buffers (HDF5 grid); base: none.
    virtual std::vector<const PointCloudCell*> chunks() const;

    /**
     * The implementation for a file: a streaming grid for binary PCD and PLY files of at least
     * kStreamingFileSize bytes, a whole-file grid for other PCD and PLY bodies (text, binary and
     * compressed), else a Potree octree for a Potree container, else an HDF5 grid for a grid
     * file; null when nothing reads it.
     */
    static PointCloudImpl* create(PointCloud& owner, const std::string& path);

    /// Binary files from this size on are converted in the background and shown as they come.
    static constexpr std::uint64_t kStreamingFileSize = 128ull << 20;

    PointCloud& owner() const noexcept { return *mOwner; }

protected:
    filament::Engine* engine() const;
    Context& context() const;

    PointCloud* mOwner;
    PointCloudMaterialParameters* mParameters;
    PointCloudLoadSettings* mSettings;
    PointCloudStatistics* mStatistics;
    PointCloudInfo* mInfo;
};

/**
 * Fills the info's bounds, centre, radius, sections and cell size for `count` points inside
 * [min, max]: sections double along the longest axis (ties to the later axis; at most 32 per
 * axis) while more than 4096 points per cell remain, fewer than 32768 cells exist and the
 * extents' product (whole units) exceeds 10.
 */
void computeCellLayout(PointCloudInfo& info, std::uint64_t count, const filament::math::float3& min,
                       const filament::math::float3& max);

/// The box of a cell key (x in bits 0-9, y in 10-19, z in 20-29); indices beyond the sections
/// clamp onto the far edge.
Box cellBox(const PointCloudInfo& info, std::uint32_t key);

/// The cell key of a point; an axis whose cell size is 0 (a flat cloud) has index 0.
std::uint32_t cellKeyOf(const PointCloudInfo& info, float x, float y, float z);

} // namespace Tarn
