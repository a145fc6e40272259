#pragma once

#include "Tarn/Scene/Node.h"

#include <memory>

namespace Tarn {

class Context;
class TileTree;
struct TilemapSourceInfo;

/**
 * The scene node that shows the raster base map. It owns one TileTree and its own copy of the
 * current source description; once per frame, while active, it lets the tree choose, load and
 * finish tiles and reports the entities of the finished, visible tiles as its content.
 *
 * Each tile is a quad with the context's "::unlit" material and the tile image as its texture
 * (the fallback texture when the image could not be had). Tile transforms are kept relative to
 * the context's world origin and renewed when it moves, so tiles far from the world origin keep
 * their place. Main thread only.
 */
class Tilemap : public Node {
public:
    /// A new layer without a description (its update does nothing until it gets one).
    static Tilemap* create(Context& context);

    explicit Tilemap(Context& context);
    ~Tilemap() override;

    /// Copies the description into the layer's own and hands it to the tree.
    void setSource(const TilemapSourceInfo& info, bool reload);
    void reload();
    /// Clamped to 0..1; returns the previous opacity.
    float setOpacity(float value);
    float getOpacity() const;
    /// The description the tree works from, or null before the layer got one.
    const TilemapSourceInfo* getInfo() const;
    TileTree& getTree();

    const utils::Entity* getContent() const override;
    std::size_t getContentCount() const override;
    void update(float deltaSeconds, SceneVisitor& visitor) override;
    /// The content entities and what they show: a tile that finished or an opacity change
    /// alters the hash although the entities may stay the same.
    std::uint32_t getContentHash(std::uint32_t seed) const override;
    Box getLocalBounds() const override;

private:
    struct Private;
    std::unique_ptr<Private> mPrivate;
};

} // namespace Tarn
