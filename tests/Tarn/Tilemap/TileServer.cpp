/*
 * Runs an HTTP server on a free loopback port that answers tile requests with generated PNGs and
 * document requests from a table the test fills. The constructor registers both routes, binds the
 * port, starts the listening thread and returns once the server is running; the destructor stops
 * the server and joins that thread. Handlers run on pool threads while the test changes settings,
 * so maps and callbacks are guarded by mLock and plain numbers are atomics.
 */
#include "TileServer.h"

#include <httplib.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <vector>

namespace Tarn::Testing {

struct TileServer::Server {
    httplib::Server http;
};

TileServer::TileServer(int tileSize) : mServer(std::make_unique<Server>()), mImageSize(tileSize) {
    httplib::Server& http = mServer->http;
    // More threads than the client may use, so that its own limit is what the counter sees.
    http.new_task_queue = [] { return new httplib::ThreadPool(24); };
    http.Get(R"(/tiles/(\d+)/(\d+)/(\d+)\.png)",
             [this](const httplib::Request& request, httplib::Response& response) {
                 const int z = std::stoi(request.matches[1]);
                 const int x = std::stoi(request.matches[2]);
                 const int y = std::stoi(request.matches[3]);
                 ++mTileRequests;
                 {
                     std::lock_guard lock(mLock);
                     ++mTileRequestsByPath[request.path];
                 }
                 const int active = ++mActive;
                 int seen = mMaxConcurrent.load();
                 // Raises the maximum without a lock. A failed exchange reloads seen, and the loop
                 // ends once another thread has stored as much: with active 3 and seen 1 it writes
                 // 3, and a thread holding 2 then finds 3 and stops.
                 while (active > seen && !mMaxConcurrent.compare_exchange_weak(seen, active)) {
                 }
                 bool missing = false;
                 int delay = mDelayMs.load();
                 {
                     // Both callbacks run under mLock, which is not recursive, so they must not
                     // call setters that take it. The lock is released before the sleep; otherwise
                     // delayed replies would run one after another.
                     std::lock_guard lock(mLock);
                     missing = mMissing && mMissing(z, x, y);
                     if (mDelayFor) delay = mDelayFor(z, x, y);
                 }
                 if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                 if (missing) {
                     response.status = 404;
                     response.set_content("no such tile", "text/plain");
                 } else {
                     const Rgb color = colorOf(z, x, y);
                     std::string body;
                     {
                         std::lock_guard lock(mLock);
                         const int size = mImageSize.load(), band = mNorthBand.load();
                         // The key holds all that shapes the image. The first request for a key
                         // inserts an empty string and encodes into it under the lock; later ones
                         // copy the result.
                         std::string& cached = mPngCache[{size, color, band}];
                         if (cached.empty()) cached = png(size, color, band);
                         body = cached;
                     }
                     response.set_content(body, "image/png");
                 }
                 // Lowered before httplib sends the reply, so a client that waits for a reply
                 // before its next request is not counted twice.
                 --mActive;
             });
    http.Get(R"(/((tilejson|styles)/.+))",
             [this](const httplib::Request& request, httplib::Response& response) {
                 std::lock_guard lock(mLock);
                 // Group 1 is the path without its slash: "/tilejson/t" gives "tilejson/t", the
                 // form of name setDocument expects.
                 const std::string name = request.matches[1];
                 ++mDocumentRequests[name];
                 const auto it = mDocuments.find(name);
                 if (it == mDocuments.end()) {
                     response.status = 404;
                     return;
                 }
                 response.status = it->second.first;
                 response.set_content(it->second.second, "application/json");
             });
    mPort = http.bind_to_any_port("127.0.0.1");
    mThread = std::thread([this] { mServer->http.listen_after_bind(); });
    while (!mServer->http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TileServer::~TileServer() {
    mServer->http.stop();
    if (mThread.joinable()) mThread.join();
}

std::string TileServer::address() const { return "http://127.0.0.1:" + std::to_string(mPort); }

std::string TileServer::tileJson(const std::string& extra) const {
    // extra goes in verbatim after the tiles array, so a non-empty one must start with a comma.
    return R"({"tilejson":"2.2.0","format":"png","tiles":[")" + address() +
           R"(/tiles/{z}/{x}/{y}.png"])" + extra + "}";
}

void TileServer::setDocument(const std::string& name, int status, std::string body) {
    std::lock_guard lock(mLock);
    mDocuments[name] = {status, std::move(body)};
}

void TileServer::setMissing(std::function<bool(int, int, int)> missing) {
    std::lock_guard lock(mLock);
    mMissing = std::move(missing);
}

void TileServer::setDelayFor(std::function<int(int, int, int)> delay) {
    std::lock_guard lock(mLock);
    mDelayFor = std::move(delay);
}

int TileServer::documentRequests(const std::string& name) const {
    std::lock_guard lock(mLock);
    const auto it = mDocumentRequests.find(name);
    return it == mDocumentRequests.end() ? 0 : it->second;
}

int TileServer::maxRequestsPerTile() const {
    std::lock_guard lock(mLock);
    int most = 0;
    for (const auto& [path, count] : mTileRequestsByPath) most = std::max(most, count);
    return most;
}

void TileServer::resetCounters() {
    // mActive is left alone: handlers still running will lower it, and a zero here would turn it
    // negative.
    mTileRequests = 0;
    mMaxConcurrent = 0;
    std::lock_guard lock(mLock);
    mDocumentRequests.clear();
    mTileRequestsByPath.clear();
}

TileServer::Rgb TileServer::colorOf(int, int x, int y) {
    static constexpr Rgb kColors[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    // Column 5, row 2 gives 1 + 0 = 1, green; column 2, row 3 gives 0 + 2 = 2, blue. The zoom
    // plays no part.
    return kColors[(x & 1) + 2 * (y & 1)];
}

std::string TileServer::png(int size, Rgb color, int northBand) {
    std::vector<std::uint8_t> pixels(std::size_t(size) * size * 3);
    // The band in bytes: 2 rows of a 16 pixel image are 2 * 16 * 3 = 96. A negative count becomes
    // 0.
    const std::size_t band = std::size_t(std::max(northBand, 0)) * std::size_t(size) * 3;
    for (std::size_t i = 0; i < pixels.size(); i += 3) {
        const Rgb c = i < band ? Rgb{255, 255, 255} : color;
        pixels[i] = c[0];
        pixels[i + 1] = c[1];
        pixels[i + 2] = c[2];
    }
    std::string out;
    stbi_write_png_to_func(
            [](void* context, void* data, int count) {
                static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                           std::size_t(count));
            },
            &out, size, size, 3, pixels.data(), size * 3);
    return out;
}

} // namespace Tarn::Testing
