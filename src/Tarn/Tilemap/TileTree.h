#pragma once

#include "Tarn/Scene/ViewState.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Tarn {

class Context;
class Tile;
struct ScreenViewCache;
struct TilemapSourceInfo;

/**
 * Decides once per frame which raster tiles of the current description the camera needs, hands
 * the wanted tiles to the loading machinery nearest first (at most eight loading at once), and
 * keeps the list of finished tiles that the tile-map layer shows.
 *
 * The selection is a quadtree walk from the four children of the description's anchor tile (or of
 * the whole world): a tile is split while it is visible and coarser than the zoom the camera
 * distance asks for. Visibility is tested against the view's footprint on the ground. Tiles and
 * upload commands are pooled; tiles keep their GPU objects while reused. The selection runs only
 * when the view changed or a reload was asked for.
 *
 * Main thread only; the worker pool's threads only fetch and decode tile images.
 */
class TileTree {
public:
    static constexpr std::size_t kMaxInFlight = 8;
    static constexpr unsigned kWorkerCount = 8;

    TileTree(Context* context, TilemapSourceInfo* info);
    /// Stops the workers (their queued fetches finish), waits for the renderer's releases, then
    /// destroys the pools.
    ~TileTree();
    TileTree(const TileTree&) = delete;
    TileTree& operator=(const TileTree&) = delete;

    /**
     * The per-frame step: the selection when `changed` or a reload is pending, then dispatch,
     * upload steps and the visible list. `distance` is the camera manipulator's distance; when it
     * is not positive the camera's height over the ground stands in for it, and without either
     * the description's maximum zoom is asked for. Nothing happens without a valid description.
     */
    void update(const ViewState& view, double distance, bool changed);
    /// The same from a scene visitor's view cache.
    void update(const ScreenViewCache& cache);

    /// A different description, or a true reload, makes the next update start over.
    void setSource(TilemapSourceInfo* info, bool reload);
    void reload() { mReload = true; }
    /// Clamps to 0..1; a change is applied to the visible tiles at the next update. Returns the
    /// previous opacity.
    float setOpacity(float value);
    float getOpacity() const { return mOpacity; }
    bool isOpacityDirty() const { return mOpacityDirty; }
    TilemapSourceInfo* getInfo() const { return mInfo; }
    Context* getContext() const { return mContext; }
    const std::vector<Tile*>& getVisibleTiles() const;
    /// Tiles waiting to be dispatched (nearest last).
    const std::vector<Tile*>& getLoadList() const;
    std::size_t getInFlightCount() const;
    /// The tiles kept for quadkeys (wanted at the current leaf zoom).
    std::size_t getTileCount() const;
    std::vector<Tile*> getTiles() const;
    std::int32_t getTargetZoom() const { return mTargetZoom; }
    /// Changes whenever what the visible tiles show changed (a tile finished, the opacity was
    /// applied), also where the list of visible tiles stayed the same.
    std::uint32_t getRevision() const { return mRevision; }
    /// The zoom the last selection requested tiles at.
    std::int32_t getLeafZoom() const { return mLeafZoom; }

    /// Hands a task to the worker pool; false when it was dropped.
    bool enqueue(std::function<void()> task);

    /// The zoom the formula asks for at a camera distance over a world of the given width;
    /// `fallback` when the distance is not positive or the result not finite.
    static std::int32_t zoomForDistance(double worldWidth, double distance, std::int32_t fallback);

private:
    struct Internal;
    void select(bool dropAll);
    void checkCache();

    Context* mContext;
    TilemapSourceInfo* mInfo;
    std::unique_ptr<Internal> mInternal;
    std::int32_t mTargetZoom = -1;
    std::int32_t mLeafZoom = -1;
    std::uint32_t mRevision = 0;
    float mOpacity = 1.0f;
    bool mOpacityDirty = false;
    bool mReload = true;
};

} // namespace Tarn
