#pragma once

#include "Tarn/Scene/RenderableHolder.h"

#include <math/vec3.h>

#include <cstdint>
#include <string>

namespace Tarn {

class Context;
class TileTree;
struct TileFootprint;

/**
 * One raster tile of a tile tree: its address, its box in the scene, its state bits and its GPU
 * objects (entity, texture, material instance of "::unlit" and vertex buffer; the index buffer is
 * the context's shared quad). Tiles are pooled by their tree; the GPU objects are made on the
 * first upload and kept while the tile is reused.
 *
 * State: free -> placed (walk) -> requested (walk) -> loading (upload start) -> uploaded
 * (upload end) -> shown (finalize); a release resets it to free. The generation grows with every
 * change of state that invalidates a running upload. Main thread only.
 */
class Tile {
public:
    static constexpr std::int32_t FREE = 0x1;
    static constexpr std::int32_t PLACED = 0x2;
    static constexpr std::int32_t REQUESTED = 0x4;
    static constexpr std::int32_t LOADING = 0x8;
    static constexpr std::int32_t SHOWN = 0x10;
    static constexpr std::int32_t RESOURCES = 0x100;
    static constexpr std::int32_t UPLOADED = 0x800;
    static constexpr std::int32_t FAILED = 0x1000;

    Tile(Context* context, TileTree* tree);
    ~Tile();
    Tile(const Tile&) = delete;
    Tile& operator=(const Tile&) = delete;

    Context* context;
    TileTree* tree;
    std::int32_t column = 0;
    std::int32_t row = 0;
    std::int32_t zoom = 0;
    std::int32_t generation = 0;
    RenderableHolder renderable;
    double centre[3] = {};
    double halfExtent[3] = {};
    /// South-west, south-east, north-west, north-east as offsets from the centre.
    double corners[4][3] = {};
    std::int32_t flags = FREE;
    bool visible = false;
    double distance2 = 0.0;
    /// The world origin the entity's transform was last computed for.
    filament::math::double3 transformOrigin{0.0};

    /// Sets the address from a quadkey ("0" to "3" a level) and the box from the tree's
    /// description; false (nothing changed) for any other character.
    bool setQuadKey(const std::string& key);
    /// The same from the numbers; false when column or row lies outside 0 to 2^zoom - 1.
    bool setTile(std::int32_t column, std::int32_t row, std::int32_t zoom);
    /// The quadkey of the address; false when column or row is out of range.
    bool getQuadKey(std::string& out) const;

    /// Only a placed tile can be requested: it becomes requested and its generation grows.
    bool markRequested();
    /// The pool's on-release hook: a free tile that keeps only its GPU objects.
    void reset();
    /// When loading and uploaded: builds the renderable and shows the tile; true when it did.
    bool finalize();
    /// Recomputes `distance2` and `visible` against the footprint.
    void updateVisibility(const TileFootprint& footprint);

    /// Makes the GPU objects that do not exist yet (main thread, at upload start).
    void createResources();
    /// Drops a texture of another size than `size` square (a new source may use another tile
    /// size), so that createResources makes a fitting one.
    void ensureTextureSize(std::int32_t size);
    /// Sets the material's opacity parameter (when the tile has a material instance).
    void setOpacity(float opacity);
    /// Points the entity's transform at the centre relative to the context's world origin.
    void applyTransform();

    bool isFree() const { return flags & FREE; }
    bool isPlaced() const { return flags & PLACED; }
    bool isRequested() const { return flags & REQUESTED; }
    bool isLoading() const { return flags & LOADING; }
    bool isShown() const { return flags & SHOWN; }
    bool hasResources() const { return flags & RESOURCES; }
    bool isUploaded() const { return flags & UPLOADED; }
    bool isFailed() const { return flags & FAILED; }

    /// How many times GPU objects were made for this tile (tests and statistics).
    std::int32_t resourceBuilds = 0;

private:
    void buildRenderable();
};

} // namespace Tarn
