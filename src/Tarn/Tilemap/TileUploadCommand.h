#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Tarn {

class Tile;

/**
 * Loads one tile: the main thread starts the tile's GPU objects and vertex upload and queues the
 * fetch; a worker thread reads the tile image from the disk cache, downloading it first when its
 * file is missing, and decodes it; the main thread then hands the pixels to the tile's texture
 * and marks the tile uploaded (or failed).
 *
 * A command belongs to the tile generation it was bound at ("current" while they match); a
 * command whose tile changed meanwhile discards its pixels and finishes without touching the
 * tile, so a tile dropped while loading never shows a late image.
 *
 * Threads: `fetch` touches only the command and the fetch data copied at `bind`. The worker
 * publishes `pixels` and `pixelBytes`, then sets FETCHED or FETCH_FAILED with release order;
 * Filament's release callbacks (possibly on its driver thread) set TEXTURE_RELEASED and
 * VERTEX_RELEASED the same way; the main thread reads the flags with acquire order.
 *
 * Downloads are validated before they reach the cache: only a 200 reply whose body decodes to an
 * image of `tileSize` square is stored (written whole under a fresh name, then renamed), so a 404,
 * a broken transfer or a wrong image leaves no file and fails the tile. A cached file that no
 * longer decodes to such an image is removed and fails the tile too; a failed tile is drawn
 * with the fallback texture.
 */
class TileUploadCommand {
public:
    static constexpr std::int32_t STARTED = 0x1;
    static constexpr std::int32_t TEXTURE_RELEASED = 0x2;
    static constexpr std::int32_t VERTEX_RELEASED = 0x4;
    static constexpr std::int32_t FETCHED = 0x100;
    static constexpr std::int32_t FETCH_FAILED = 0x200;

    /// What a fetch needs, copied from the tile and its description at bind.
    struct FetchData {
        std::int32_t column = 0;
        std::int32_t row = 0;
        std::int32_t zoom = 0;
        std::int32_t tileSize = 512;
        std::string urlPattern;
        std::string cachePattern;
        std::array<std::int32_t, 3> order{2, 0, 1};
    };

    TileUploadCommand();
    ~TileUploadCommand();
    TileUploadCommand(const TileUploadCommand&) = delete;
    TileUploadCommand& operator=(const TileUploadCommand&) = delete;

    Tile* tile = nullptr;
    /// South-west (u 0, v 1), south-east (1, 1), north-west (0, 0), north-east (1, 0): x, y, z, u, v.
    float vertices[20] = {};
    unsigned char* pixels = nullptr;
    std::size_t pixelBytes = 0;
    std::int32_t generation = 0;
    std::atomic<std::int32_t> flags{0};
    FetchData fetchData;

    void bind(Tile* tile);
    /// One step of the upload on the main thread; true when the command is done.
    bool process();
    /// The worker task.
    void fetch();
    /// The pool's on-release hook.
    void reset();

    bool isCurrent() const;
    bool isStarted() const { return (flags.load(std::memory_order_acquire) & STARTED) != 0; }
    bool isReleased() const {
        const std::int32_t both = TEXTURE_RELEASED | VERTEX_RELEASED;
        return (flags.load(std::memory_order_acquire) & both) == both;
    }

    /// Time-out of one tile download.
    static constexpr int kDownloadTimeoutMs = 15000;

private:
    void setFlag(std::int32_t bit) { flags.fetch_or(bit, std::memory_order_acq_rel); }
    void clearFlag(std::int32_t bit) { flags.fetch_and(~bit, std::memory_order_acq_rel); }
    void freePixels();
};

} // namespace Tarn
