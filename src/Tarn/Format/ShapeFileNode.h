#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <math/vec3.h>
#include <math/vec4.h>

#include "Tarn/Scene/Node.h"

namespace Tarn::Coord {
struct CRS;
}

namespace Tarn::Format {

class ShapeObjectIterator;

/**
 * A shape layer: the points and lines of a shape file (shapefile, HDF5 shape mirror or SQLite
 * shape table, chosen by `ShapeObjectIterator::kindOf`) as white canvas geometry, one renderable
 * entity per asset of the file, each a transform child of the node placed at its asset's centre.
 * The layer lies in the project's frame (its `Placement`): a file point becomes the project point
 * (easting e, northing n, height h) less the project's origin, converted from the system the
 * file names (a shapefile's ".prj", the SRID of a SQLite table as its "spatial_ref_sys" records
 * it: the authority's code when PROJ knows it, else the WKT stored there) when that is another
 * one (HDF5 mirrors store none: their coordinates are the project's), and
 * lies at (e, h, -n): the file's z is the engine's up. The node's own transform carries the
 * first asset's centre in double precision; the assets' entities and vertices are placed in
 * single precision relative to it, so a layer far from the origin loses nothing.
 *
 * Lines and polygon rings are thinned for drawing with a tolerance relative to the layer's
 * extent (a millionth of it, at most 0.05 m); each part of a record (a
 * line of a multi-line, a ring of a polygon) is drawn as a line of its own, rings closed. An
 * asset of a shape type the layer cannot draw (multi-points, for example) stays empty with a log
 * line. A file that cannot be read leaves the layer empty.
 *
 * Created with `create` or `createFromFile`; ended through its context. Main thread only.
 */
class ShapeFileNode : public Node {
public:
    /// Where a layer goes: the project's coordinate system and origin.
    struct Placement {
        const Coord::CRS* crs = nullptr;     // the project's system (not owned); null: none
        filament::math::double3 origin{0.0}; // easting, northing, height in that system
        bool operator==(const Placement&) const = default;
    };

    static ShapeFileNode* create(Context& context);
    /// A layer with the file loaded (empty when the file cannot be read).
    static ShapeFileNode* createFromFile(Context& context, const std::string& path);
    /// The same, placed in a project's frame.
    static ShapeFileNode* createFromFile(Context& context, const std::string& path,
                                         const Placement& placement);
    ~ShapeFileNode() override;

    /// Loads a file, replacing what the layer showed.
    void loadShapeFile(const std::string& path);
    void loadShapeFile(const char* path) {
        loadShapeFile(std::string(path != nullptr ? path : ""));
    }

    /// The placement the next load uses.
    void setPlacement(const Placement& placement);
    const Placement& placement() const;
    /// The node's translation: the first asset's centre in the node's parent space.
    filament::math::double3 anchor() const;
    /// The thinning tolerance of the last load, in project units.
    double simplifyTolerance() const;
    /// Vertices of the last load that could not be converted into the project's system.
    std::size_t unconvertedVertexCount() const;
    /// Why the last load does not lie where the file's coordinates belong (the file's system
    /// cannot be converted into the project's, or the project has none; vertices left out),
    /// for the author; empty when it does.
    const std::string& placementNotice() const;

    /// Tints every asset: "color" (r, g, b, 1) and "opacity" a on each of its material instances.
    void setColor(const filament::math::float4& color);

    /// The renderable entities of the assets, in asset order.
    const utils::Entity* getContent() const override;
    std::size_t getContentCount() const override;
    void update(float deltaSeconds, SceneVisitor& visitor) override {}
    /// The entities' hash continued over a revision that every load and tint raises, so that
    /// the scene's change stamp tells a redraw is due.
    std::uint32_t getContentHash(std::uint32_t seed) const override;
    /// The box of every asset loaded (centre and half extents in the node's space, which the
    /// anchor moves from its parent's).
    Box getLocalBounds() const override;

    std::size_t assetCount() const;
    /// The number of canvas primitives (draw batches) of an asset's renderable.
    std::size_t primitiveCount(std::size_t asset) const;
    /// The line segments an asset draws (after thinning), closing segments of rings included.
    std::size_t lineSegmentCount(std::size_t asset) const;
    /// The material instances of an asset, which `setColor` tints.
    std::size_t materialInstanceCount(std::size_t asset) const;

protected:
    explicit ShapeFileNode(Context& context);

private:
    struct Impl;
    void loadShapeObjects(ShapeObjectIterator& reader, int asset);
    std::unique_ptr<Impl> mImpl;
};

} // namespace Tarn::Format
