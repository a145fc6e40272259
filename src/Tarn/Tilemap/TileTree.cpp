/*
 * Walks the quadtree below the anchor to find the visible tiles of one zoom and feeds them to
 * pooled upload commands. A changed view or a pending reload rebuilds the load list; every update
 * with a valid source also starts waiting tiles while slots are free, steps the running commands
 * and rebuilds the visible list from the tile map. Tiles belong to their pool, while the map, the
 * lists and the commands hold plain pointers, so a tile must leave the map when it is released.
 */
#include "Tarn/Tilemap/TileTree.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/ScreenViewCache.h"
#include "Tarn/Tilemap/ObjectPool.h"
#include "Tarn/Tilemap/Tile.h"
#include "Tarn/Tilemap/TileCache.h"
#include "Tarn/Tilemap/TileFootprint.h"
#include "Tarn/Tilemap/TileUploadCommand.h"
#include "Tarn/Tilemap/TileWorkerPool.h"
#include "Tarn/Tilemap/TilemapSourceInfo.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

namespace Tarn {

namespace {
constexpr std::int32_t kDeepestZoom = 30;
} // namespace

struct TileTree::Internal {
    Internal(Context* context, TileTree* tree)
        : tiles({[context, tree] { return new Tile(context, tree); }, nullptr,
                 [](Tile* tile) { tile->reset(); }, [](Tile* tile) { delete tile; }},
                128),
          commands({[] { return new TileUploadCommand(); }, nullptr,
                    [](TileUploadCommand* command) { command->reset(); },
                    [](TileUploadCommand* command) { delete command; }},
                   16) {}

    ObjectPool<Tile> tiles;
    ObjectPool<TileUploadCommand> commands;
    TileFootprint footprint;
    std::unordered_map<std::string, Tile*> tileMap;
    std::vector<TileUploadCommand*> inFlight;
    TileWorkerPool workers;
};

TileTree::TileTree(Context* context, TilemapSourceInfo* info)
    : mContext(context), mInfo(info), mInternal(std::make_unique<Internal>(context, this)) {
    mInternal->workers.start(kWorkerCount);
    checkCache();
}

TileTree::~TileTree() {
    // Queued fetches write into commands, so the workers stop before the wait, and the pools go
    // only after both.
    mInternal->workers.stop();
    // Commands still waiting for the renderer's release callbacks must outlive them.
    if (!mInternal->inFlight.empty() && mContext && mContext->getEngine()) mContext->flushAndWait();
    mInternal.reset();
}

std::int32_t TileTree::zoomForDistance(double worldWidth, double distance, std::int32_t fallback) {
    constexpr double kPi = 3.14159265358979323846;
    if (!(distance > 0.0) || !std::isfinite(distance)) return fallback;
    // A 45 degree opening sees a span of 2 * tan(22.5 degrees) * distance; the result is the
    // deepest zoom whose tiles are still at least an eighth of that span wide. Width 40000000 and
    // distance 1000 give 40000000 / 103.55, whose log2 is about 18.56, so zoom 18. Halving the
    // distance adds one.
    const double zoom =
            std::floor(std::log2(worldWidth / (2.0 * std::tan(kPi / 8.0) * distance / 8.0)));
    if (!std::isfinite(zoom)) return fallback;
    return static_cast<std::int32_t>(std::clamp(zoom, 0.0, double(kDeepestZoom)));
}

void TileTree::setSource(TilemapSourceInfo* info, bool reload) {
    // The flag is raised here but not lowered, so an earlier reload request survives a call with
    // the same source.
    if (info != mInfo || reload) mReload = true;
    mInfo = info;
    checkCache();
}

void TileTree::checkCache() {
    // The cache folder of the source is measured, and trimmed when over its limit, before the
    // first tiles of the source are fetched (the workers take tasks in order).
    if (mInfo != nullptr && !mInfo->cachePattern.empty()) {
        // The pattern is copied into the task, since the source may change before a worker runs
        // it. Zero bytes make the call measure the folder without counting anything.
        mInternal->workers.enqueue(
                [pattern = mInfo->cachePattern] { TileCache::noteWritten(pattern, 0); });
    }
}

float TileTree::setOpacity(float value) {
    const float previous = mOpacity;
    const float clamped = std::clamp(value, 0.0f, 1.0f);
    if (clamped != mOpacity) {
        mOpacity = clamped;
        mOpacityDirty = true;
    }
    return previous;
}

const std::vector<Tile*>& TileTree::getVisibleTiles() const {
    return mInternal->footprint.visibleList;
}

const std::vector<Tile*>& TileTree::getLoadList() const { return mInternal->footprint.loadList; }

std::size_t TileTree::getInFlightCount() const { return mInternal->inFlight.size(); }

std::size_t TileTree::getTileCount() const { return mInternal->tileMap.size(); }

std::vector<Tile*> TileTree::getTiles() const {
    std::vector<Tile*> tiles;
    tiles.reserve(mInternal->tileMap.size());
    for (const auto& [key, tile] : mInternal->tileMap) tiles.push_back(tile);
    return tiles;
}

bool TileTree::enqueue(std::function<void()> task) {
    return mInternal->workers.enqueue(std::move(task));
}

void TileTree::update(const ScreenViewCache& cache) {
    update(cache.viewState, cache.distance, cache.changed);
}

// Rebuilds the load list in two passes: first the kept tiles are tested again, then the walk adds
// those that are missing. Afterwards the map holds only visible tiles of the leaf zoom, and the
// visible list is empty until update refills it.
void TileTree::select(bool dropAll) {
    Internal& in = *mInternal;
    TileFootprint& fp = in.footprint;
    const std::int32_t anchorLevel = static_cast<std::int32_t>(mInfo->anchor.size());
    fp.key = mInfo->anchor;
    fp.stack.clear();
    for (char digit : {'3', '2', '1', '0'}) fp.stack.emplace_back(digit, anchorLevel);
    fp.loadList.clear();
    fp.visibleList.clear();

    // The deepest zoom is never coarser than the first level of the walk: a leaf above it would
    // never be reached and the walk would split without end.
    mLeafZoom = std::clamp(std::min(mTargetZoom, mInfo->maxZoom), anchorLevel + 1, kDeepestZoom);

    if (dropAll) {
        for (auto& [key, tile] : in.tileMap) in.tiles.release(tile);
        in.tileMap.clear();
    } else {
        for (auto it = in.tileMap.begin(); it != in.tileMap.end();) {
            Tile* tile = it->second;
            tile->updateVisibility(fp);
            if (tile->visible && tile->zoom == mLeafZoom) {
                // The list was emptied above, so a kept tile that is still waiting has to be put
                // back or it would not be dispatched.
                if (tile->isRequested()) fp.loadList.push_back(tile);
                ++it;
            } else {
                in.tiles.release(tile);
                it = in.tileMap.erase(it);
            }
        }
    }

    while (!fp.stack.empty()) {
        const auto [digit, level] = fp.stack.back();
        fp.stack.pop_back();
        // One string serves the whole depth-first walk: cutting it to the level drops the digits
        // of the branch just left. With the key at 0213, digit 3 at level 1 gives 03.
        fp.key.resize(static_cast<std::size_t>(level) + 1);
        fp.key[static_cast<std::size_t>(level)] = digit;
        Tile* tile = nullptr;
        bool isNew = false;
        if (auto found = in.tileMap.find(fp.key); found != in.tileMap.end()) {
            tile = found->second;
        } else {
            tile = in.tiles.acquire();
            if (!tile) continue;
            if (!tile->setQuadKey(fp.key)) {
                in.tiles.release(tile);
                continue;
            }
            tile->updateVisibility(fp);
            isNew = true;
        }
        if (tile->visible && tile->zoom == mLeafZoom) {
            if (isNew) in.tileMap.emplace(fp.key, tile);
            if (tile->markRequested()) fp.loadList.push_back(tile);
        } else if (tile->visible && tile->zoom < mLeafZoom) {
            // Tiles above the leaf zoom are borrowed just for the visibility test and go straight
            // back to the pool; their four children take their place on the stack.
            if (isNew) in.tiles.release(tile);
            for (char child : {'3', '2', '1', '0'}) fp.stack.emplace_back(child, level + 1);
        } else if (isNew) {
            in.tiles.release(tile);
        }
    }
    // Farthest first, because update takes tiles from the back.
    std::stable_sort(fp.loadList.begin(), fp.loadList.end(),
                     [](const Tile* a, const Tile* b) { return a->distance2 > b->distance2; });
}

void TileTree::update(const ViewState& view, double distance, bool changed) {
    if (!mInfo || !mInfo->isValid()) return;
    Internal& in = *mInternal;
    TileFootprint& fp = in.footprint;
    bool dropAll = false;
    // Cleared only once a valid source is there, so a reload asked for earlier stays pending.
    if (mReload) {
        mReload = false;
        changed = true;
        dropAll = true;
    }
    fp.update(view);
    if (changed) {
        const double height = std::abs(view.origin.y);
        mTargetZoom = zoomForDistance(mInfo->maxX - mInfo->minX, distance > 0.0 ? distance : height,
                                      mInfo->maxZoom);
        select(dropAll);
    }

    while (!fp.loadList.empty() && in.inFlight.size() < kMaxInFlight) {
        Tile* tile = fp.loadList.back();
        fp.loadList.pop_back();
        TileUploadCommand* command = in.commands.acquire();
        if (!command) break;
        command->bind(tile);
        in.inFlight.push_back(command);
    }

    // The index stays put after an erase, as the next command moves into the freed place. A
    // started command is kept until it is done, since the worker and the renderer's callbacks
    // still hold its address.
    for (std::size_t i = 0; i < in.inFlight.size();) {
        TileUploadCommand* command = in.inFlight[i];
        const bool done = command->process();
        if (done || !command->tile || !command->isStarted()) {
            in.inFlight.erase(in.inFlight.begin() + static_cast<std::ptrdiff_t>(i));
            in.commands.release(command);
        } else {
            ++i;
        }
    }

    // The list is rebuilt in full after the upload steps and the opacity follows it, so tiles
    // first shown in this update get the new value too.
    fp.visibleList.clear();
    for (auto& [key, tile] : in.tileMap) {
        if (tile->finalize()) ++mRevision;
        if (tile->isShown()) fp.visibleList.push_back(tile);
    }
    if (mOpacityDirty) {
        mOpacityDirty = false;
        ++mRevision;
        for (Tile* tile : fp.visibleList) tile->setOpacity(mOpacity);
    }
}

} // namespace Tarn
