/*
 * Runs the tile tree once per frame and turns its visible tiles into the flat entity list that
 * getContent returns. A description given to setSource is copied into Private, and the tree
 * receives the address of that copy; update and the bounds then ask the tree for it. The list is
 * rebuilt by update, so a pointer taken from getContent must not be kept across frames.
 */
#include "Tarn/Tilemap/Tilemap.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Core/Crc32.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Tilemap/Tile.h"
#include "Tarn/Tilemap/TileTree.h"
#include "Tarn/Tilemap/TilemapSourceInfo.h"

#include <vector>

namespace Tarn {

struct Tilemap::Private {
    explicit Private(Tilemap* owner) : owner(owner), tree(&owner->getContext(), nullptr) {}

    Tilemap* owner;
    // Declared before the tree, which is handed its address, so it is destroyed after the tree.
    TilemapSourceInfo info;
    TileTree tree;
    std::vector<utils::Entity> entities;
    filament::math::double3 origin{0.0};
};

Tilemap* Tilemap::create(Context& context) { return new Tilemap(context); }

Tilemap::Tilemap(Context& context) : Node(context), mPrivate(std::make_unique<Private>(this)) {}

Tilemap::~Tilemap() = default;

void Tilemap::setSource(const TilemapSourceInfo& info, bool reload) {
    // A caller may pass back the very object getInfo returned; there is nothing to copy then.
    if (&info != &mPrivate->info) mPrivate->info = info;
    mPrivate->tree.setSource(&mPrivate->info, reload);
}

void Tilemap::reload() { mPrivate->tree.reload(); }

float Tilemap::setOpacity(float value) { return mPrivate->tree.setOpacity(value); }

float Tilemap::getOpacity() const { return mPrivate->tree.getOpacity(); }

const TilemapSourceInfo* Tilemap::getInfo() const { return mPrivate->tree.getInfo(); }

TileTree& Tilemap::getTree() { return mPrivate->tree; }

const utils::Entity* Tilemap::getContent() const {
    return mPrivate->entities.empty() ? nullptr : mPrivate->entities.data();
}

std::size_t Tilemap::getContentCount() const { return mPrivate->entities.size(); }

void Tilemap::update(float, SceneVisitor& visitor) {
    Private& p = *mPrivate;
    const TilemapSourceInfo* info = p.tree.getInfo();
    if (!info || !info->isValid()) {
        p.entities.clear(); // tiles of an earlier description are not shown under an unusable one
        return;
    }
    p.tree.update(visitor.viewCache);
    const filament::math::double3 origin = mContext->getWorldOrigin();
    p.entities.clear();
    for (Tile* tile : p.tree.getVisibleTiles()) {
        // Only tiles placed for another world origin need a new transform.
        if (tile->transformOrigin != origin) tile->applyTransform();
        p.entities.push_back(tile->renderable.secondEntity);
    }
}

std::uint32_t Tilemap::getContentHash(std::uint32_t seed) const {
    const std::uint32_t revision = mPrivate->tree.getRevision();
    return computeCrc32(Node::getContentHash(seed), &revision, sizeof revision);
}

Box Tilemap::getLocalBounds() const {
    const TilemapSourceInfo* info = mPrivate->tree.getInfo();
    if (!info || !info->isValid()) return Box{};
    // Scene z is the negated northing: minY 100 and maxY 300 give a centre z of -200 and a half
    // extent of 100.
    return Box{{(info->minX + info->maxX) / 2.0, 0.0, -(info->minY + info->maxY) / 2.0},
               {(info->maxX - info->minX) / 2.0, 1e-8, (info->maxY - info->minY) / 2.0}};
}

} // namespace Tarn
