#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <math/vec4.h>

#include "Tarn/Scene/Node.h"

namespace Tarn::Format {

class ShapeObjectIterator;

/**
 * A shape layer: the points and lines of a shape file (shapefile, HDF5 shape mirror or SQLite
 * shape table, chosen by `ShapeObjectIterator::kindOf`) as white canvas geometry, one renderable
 * entity per asset of the file, each a transform child of the node placed at its asset's centre.
 * A file point (x, y, z) lies at (x, z, -y) in the node's space: the file's z is the engine's up.
 *
 * Lines and polygon rings are thinned for drawing (tolerance 0.05); each part of a record (a
 * line of a multi-line, a ring of a polygon) is drawn as a line of its own, rings closed. An
 * asset of a shape type the layer cannot draw (multi-points, for example) stays empty with a log
 * line. A file that cannot be read leaves the layer empty.
 *
 * Created with `create` or `createFromFile`; ended through its context. Main thread only.
 */
class ShapeFileNode : public Node {
public:
    static ShapeFileNode* create(Context& context);
    /// A layer with the file loaded (empty when the file cannot be read).
    static ShapeFileNode* createFromFile(Context& context, const std::string& path);
    ~ShapeFileNode() override;

    /// Loads a file, replacing what the layer showed.
    void loadShapeFile(const std::string& path);
    void loadShapeFile(const char* path) {
        loadShapeFile(std::string(path != nullptr ? path : ""));
    }

    /// Tints every asset: "color" (r, g, b, 1) and "opacity" a on each of its material instances.
    void setColor(const filament::math::float4& color);

    /// The renderable entities of the assets, in asset order.
    const utils::Entity* getContent() const override;
    std::size_t getContentCount() const override;
    void update(float deltaSeconds, SceneVisitor& visitor) override {}
    /// The entities' hash continued over a revision that every load and tint raises, so that
    /// the scene's change stamp tells a redraw is due.
    std::uint32_t getContentHash(std::uint32_t seed) const override;
    /// The box of every asset loaded (centre and half extents in the node's space).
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
