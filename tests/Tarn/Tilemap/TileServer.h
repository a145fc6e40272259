#pragma once

// A loopback tile service for tests and benchmarks: TileJSON documents and generated PNG tiles
// over plain HTTP on 127.0.0.1, counting what it serves.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>

namespace Tarn::Testing {

class TileServer {
public:
    using Rgb = std::array<std::uint8_t, 3>;

    /// Serves "/tiles/{z}/{x}/{y}.png" as size x size images and documents under "/tilejson/" and
    /// "/styles/" (named by their path without the leading '/' and the query).
    explicit TileServer(int tileSize);
    ~TileServer();
    TileServer(const TileServer&) = delete;
    TileServer& operator=(const TileServer&) = delete;

    /// "http://127.0.0.1:PORT".
    std::string address() const;
    /// A TileJSON document whose tile address is this server's tile route.
    std::string tileJson(const std::string& extra = {}) const;

    /// Answers "/<name>" with the status and body.
    void setDocument(const std::string& name, int status, std::string body);
    /// Tiles for which this returns true are answered with 404.
    void setMissing(std::function<bool(int z, int x, int y)> missing);
    /// Each tile reply waits this long first.
    void setDelay(std::chrono::milliseconds delay) { mDelayMs = static_cast<int>(delay.count()); }
    /// Each tile reply waits as many milliseconds as this returns for it (instead of setDelay's).
    void setDelayFor(std::function<int(int z, int x, int y)> delay);
    /// The size of the served images (a wrong size for the client's tile size is a fault case).
    void setImageSize(int size) { mImageSize = size; }
    /// The first rows of every image (its north edge) are white: shows which way up a tile is.
    void setNorthBand(int rows) { mNorthBand = rows; }

    int tileRequests() const { return mTileRequests.load(); }
    int documentRequests(const std::string& name) const;
    /// The most tile requests that were being answered at the same time.
    int maxConcurrent() const { return mMaxConcurrent.load(); }
    /// The most requests any one tile got.
    int maxRequestsPerTile() const;
    void resetCounters();

    /// The colour of a tile: red, green, blue or yellow by the low bits of column and row.
    static Rgb colorOf(int z, int x, int y);
    /// A PNG of size x size in one colour, its first `northBand` rows white.
    static std::string png(int size, Rgb color, int northBand = 0);

private:
    struct Server;
    std::unique_ptr<Server> mServer;
    std::thread mThread;
    int mPort = 0;
    std::atomic<int> mDelayMs{0};
    std::atomic<int> mImageSize;
    std::atomic<int> mNorthBand{0};
    std::atomic<int> mTileRequests{0};
    std::atomic<int> mActive{0};
    std::atomic<int> mMaxConcurrent{0};
    mutable std::mutex mLock;
    std::map<std::string, std::pair<int, std::string>> mDocuments;
    std::map<std::string, int> mDocumentRequests;
    std::map<std::string, int> mTileRequestsByPath;
    std::function<bool(int, int, int)> mMissing;
    std::function<int(int, int, int)> mDelayFor;
    std::map<std::tuple<int, Rgb, int>, std::string> mPngCache;
};

} // namespace Tarn::Testing
