// The conversion stages of the streaming manager: bounding-box pass, chunk pass, publishing.
#include "Tarn/Core/Logger.h"
#include "Tarn/PointCloud/JobSystem.h"
#include "Tarn/PointCloud/PointBuffer.h"
#include "Tarn/PointCloud/PointCloudImpl.h"
#include "Tarn/PointCloud/PointCloudStreamingManager.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <locale>
#include <memory>
#include <mutex>
#include <numeric>
#include <random>
#include <span>
#include <sstream>
#include <unordered_map>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tarn {

namespace fs = std::filesystem;
using filament::math::float3;

namespace {

constexpr std::uint64_t kBinPoints = 65536;
// The bounding-box pass reads its slices in parallel; slices of this size give every thread
// several of them on files of fewer points than a batch holds, so none waits long for the last.
constexpr std::uint64_t kBoundsSlicePoints = 262144;
// Writer ranges per thread: enough that threads which drew small cells take more ranges.
constexpr std::size_t kRangesPerThread = 8;

// An open-addressing map from cell key to a dense index (0, 1, 2, ... in the order keys are
// first met); kOutsideGrid marks free slots, so it is never a key.
class CellIndex {
public:
    CellIndex() { resize(1024); }

    std::uint32_t indexOf(std::uint32_t key) {
        for (std::size_t i = position(key);; i = (i + 1) & mMask) {
            if (mSlots[i].key == key) return mSlots[i].index;
            if (mSlots[i].key == kOutsideGrid) {
                if (2 * (mKeys.size() + 1) > mSlots.size()) {
                    resize(mSlots.size() * 2);
                    return indexOf(key);
                }
                mSlots[i] = {key, std::uint32_t(mKeys.size())};
                mKeys.push_back(key);
                return mSlots[i].index;
            }
        }
    }
    /// The keys by index.
    const std::vector<std::uint32_t>& keys() const noexcept { return mKeys; }
    void clear() {
        if (mKeys.empty()) return;
        std::fill(mSlots.begin(), mSlots.end(), Slot{});
        mKeys.clear();
    }

private:
    struct Slot {
        std::uint32_t key = kOutsideGrid;
        std::uint32_t index = 0;
    };
    std::size_t position(std::uint32_t key) const noexcept {
        return std::size_t((key * 0x9E3779B1u) >> mShift);
    }
    void resize(std::size_t size) {
        mSlots.assign(size, Slot{});
        mMask = size - 1;
        mShift = 32 - unsigned(std::countr_zero(size));
        for (std::uint32_t i = 0; i < mKeys.size(); ++i) {
            std::size_t at = position(mKeys[i]);
            while (mSlots[at].key != kOutsideGrid) at = (at + 1) & mMask;
            mSlots[at] = {mKeys[i], i};
        }
    }
    std::vector<Slot> mSlots;
    std::vector<std::uint32_t> mKeys;
    std::size_t mMask = 0;
    unsigned mShift = 0;
};

// The points one bin of a batch holds of one cell: `count` points from `first` in the batch array.
struct Piece {
    std::uint32_t key;
    std::uint32_t count;
    std::uint64_t first;
};

// A cell of a batch: its points and the number of its new chunk file (kNoFolder when its folder
// could not be made, kFolderLater while the folder is not made yet).
constexpr std::uint32_t kNoFolder = 0xFFFFFFFFu;
constexpr std::uint32_t kFolderLater = 0xFFFFFFFEu;
struct BatchCell {
    CellPoints points;
    std::uint32_t number = kNoFolder;
};

// Runs `fn(worker)` on `workers` jobs of the pool (and the calling thread) and waits for all.
template <typename F> void OnWorkers(JobSystem& jobs, std::size_t workers, const F& fn) {
    jobs.parallelFor(workers, 1, [&fn](std::size_t b, std::size_t e) {
        for (std::size_t w = b; w < e; ++w) fn(w);
    });
}

std::uint64_t StageNowMs() {
    return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count());
}

struct PunctFacet : std::numpunct<char> {
    char do_decimal_point() const override { return '.'; }
    char do_thousands_sep() const override { return '\''; }
    std::string do_grouping() const override { return "\3"; }
};

bool FolderExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::string formatSeconds(double value, int decimals) {
    std::ostringstream out;
    out.imbue(std::locale(std::cout.getloc(), new PunctFacet));
    out.setf(std::ios::fixed);
    out.precision(decimals);
    out << value;
    return out.str();
}

void binPoints(PointRecord* points, std::size_t first, std::size_t count,
               const PointCloudInfo& info,
               const PointCloudFileFormat::Header::Information::Color& color, std::uint32_t* keys) {
    const unsigned k = color.packed ? 0 : color.channelCount();
    const std::uint8_t order[4] = {color.redIndex(), color.greenIndex(), color.blueIndex(),
                                   color.alphaIndex()};
    const bool noAlpha = color.alphaIndex() == 255;
    for (std::size_t i = 0; i < count; ++i) {
        PointRecord& p = points[first + i];
        const float v[3] = {p.x, p.y, p.z};
        std::uint32_t index[3];
        bool inside = true;
        for (int a = 0; a < 3 && inside; ++a) {
            const float unit = info.bUnit[a];
            // A flat axis (cell size 0) has the single index 0.
            const float f = unit > 0.0f ? std::floor((v[a] - info.bMin[a]) / unit) : 0.0f;
            inside = f >= 0.0f && f <= float(info.sections[a]);
            index[a] = inside ? std::uint32_t(f) : 0;
        }
        if (!inside) {
            keys[i] = kOutsideGrid;
            continue;
        }
        const std::uint8_t in[4] = {p.color[0], p.color[1], p.color[2], p.color[3]};
        for (unsigned j = 0; j < k; ++j) p.color[j] = order[j] < 4 ? in[order[j]] : 255;
        if (color.packed) {
            // A packed word 0xAARRGGBB is stored little-endian: blue first.
            p.color[0] = in[2];
            p.color[2] = in[0];
        }
        if (noAlpha) p.color[3] = 255;
        keys[i] = index[0] | index[1] << 10 | index[2] << 20;
    }
}

namespace {

// A cell folder's number for its next chunk (the count of entries in it); the folder is made when
// missing. False when it cannot be made, above all when the source's folder is gone (the
// conversion was dropped).
bool PrepareCellFolder(const std::string& folder, std::uint32_t key, std::uint32_t& number) {
    const std::string cellFolder = folder + "/" + std::to_string(key);
    number = 0;
    if (::mkdir(cellFolder.c_str(), 0700) == 0) return true;
    if (errno != EEXIST || !FolderExists(cellFolder)) return false;
    std::error_code ec;
    for (fs::directory_iterator it(cellFolder, ec), end; !ec && it != end; it.increment(ec))
        ++number;
    number &= 0xFFFF;
    return !ec;
}

// Writes one cell's points (shuffled in place) as chunk file `number` of its folder.
bool WriteCellChunk(const std::string& folder, CellPoints& cell, std::uint32_t number,
                    CellWrite& write, std::random_device& device) {
    std::mt19937_64 engine{device()};
    std::shuffle(cell.points, cell.points + cell.count, engine);
    const std::string file = folder + "/" + std::to_string(cell.key) + "/" + std::to_string(number);
    const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) return false;
    const char* bytes = reinterpret_cast<const char*>(cell.points);
    std::size_t left = cell.count * sizeof(PointRecord);
    while (left > 0) {
        const ssize_t n = ::write(out, bytes, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes += n;
        left -= std::size_t(n);
    }
    if (::close(out) != 0 || left > 0) return false;
    write = CellWrite{cell.key, number, cell.count, true};
    return true;
}

} // namespace

void writeCellChunks(const std::string& folder, std::vector<CellPoints>& cells,
                     std::vector<CellWrite>& writes, std::size_t first, std::size_t count) {
    std::random_device device;
    for (std::size_t i = first; i < first + count; ++i) {
        std::uint32_t number = 0;
        if (!PrepareCellFolder(folder, cells[i].key, number) ||
            !WriteCellChunk(folder, cells[i], number, writes[i], device)) {
            return;
        }
    }
}

void PointCloudStreamingManager::getBoundingBox(Internal& entry, const std::string& path) {
    const std::uint64_t started = StageNowMs();
    const PointCloudFileFormat::Header& h = entry.header;
    const std::uint64_t stride = h.stride();
    const std::uint64_t slices = (h.pointCount + kBoundsSlicePoints - 1) / kBoundsSlicePoints;
    std::vector<StreamingCache::Bounds> bounds(std::size_t(slices), {float3(0.0f), float3(0.0f)});
    JobSystem::JobHandle parent = mJobs->create(nullptr);
    std::size_t slice = 0;
    for (std::uint64_t offset = h.dataBegin; offset < h.dataEnd && slice < bounds.size(); ++slice) {
        const std::uint64_t n = std::min((h.dataEnd - offset) / stride, kBoundsSlicePoints);
        if (n == 0) break;
        auto* out = &bounds[slice];
        const auto reader = entry.boundsReader;
        const std::uint16_t colorSize = h.colorSize;
        const auto skips = h.offset;
        mJobs->run(mJobs->create(parent, [out, reader, path, n, offset, colorSize, skips] {
            *out = reader(path, n, offset, colorSize, skips);
        }));
        offset += n * stride;
    }
    mJobs->runAndWait(parent);
    // No points: an empty box at the origin.
    float3 lo(0.0f), hi(0.0f);
    if (!bounds.empty()) {
        lo = bounds[0].first;
        hi = bounds[0].second;
        for (const auto& b : bounds) {
            lo = min(lo, b.first);
            hi = max(hi, b.second);
        }
    }
    if (!(lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z)) lo = hi = float3(0.0f);
    computeCellLayout(entry.info, h.pointCount, lo, hi);
    Logger::Instance().Log(LogLevel::Info,
                           "[Streaming][{}] The preparation is complete. elapsed time:{} sec",
                           StreamingCache::stemOf(path),
                           formatSeconds(double(StageNowMs() - started) / 1000.0, 3));
    entry.state = Prepared;
}

void PointCloudStreamingManager::reserveBuffers(std::uint64_t points) {
    ChunkBuffers& buffers = mBuffers;
    if (buffers.batch.size() < points) {
        buffers.batch = PointBuffer();
        buffers.batch = PointBuffer{std::size_t(points)};
        // One kernel call per job and slice: no fault per page, and the slices in parallel.
        PointBuffer& batch = buffers.batch;
        const std::size_t parts = mJobs->threadCount();
        const std::size_t slice = (batch.size() + parts - 1) / parts;
        OnWorkers(*mJobs, parts,
                  [&batch, slice](std::size_t w) { batch.populate(w * slice, slice); });
    }
    buffers.points.resize(std::max<std::size_t>(buffers.points.size(), mJobs->threadCount()));
    buffers.keys.resize(buffers.points.size());
    const std::size_t bin = std::size_t(std::min(kBinPoints, points));
    for (std::size_t w = 0; w < buffers.points.size(); ++w) {
        if (buffers.points[w].size() < bin) {
            buffers.points[w] = PointBuffer{bin};
            buffers.points[w].populate();
        }
        if (buffers.keys[w].size() < bin * sizeof(std::uint32_t)) {
            buffers.keys[w] = ByteBuffer{bin * sizeof(std::uint32_t)};
            buffers.keys[w].populate();
        }
    }
}

void PointCloudStreamingManager::createChunks(Internal& entry, const std::string& path) {
    const PointCloudFileFormat::Header& h = entry.header;
    const std::uint64_t stride = h.stride();
    const std::uint64_t start = entry.position.load();
    const std::uint64_t c = std::min((h.dataEnd - start) / stride, mBatchPoints);
    entry.folder = StreamingCache::folderFor(path);
    if (entry.folder.empty()) {
        // Nothing could be written or drawn: the conversion ends here instead of running on.
        entry.failure = StreamingFailure::NoCacheFolder;
        entry.state = Failed;
        Logger::Instance().Log(LogLevel::Fatal, "[Streaming][{}] The cache folder cannot be made.",
                               StreamingCache::stemOf(path));
        return;
    }
    entry.batches.emplace_back();
    std::vector<CellWrite>& writes = entry.batches.back();

    const std::uint64_t t0 = StageNowMs();
    // Jobs take bins of 65,536 points in turn: each reads its bin into a buffer of its own, gives
    // every point its cell and copies the bin's points, cell after cell, into the bin's place in
    // the batch array. The cells' pieces are then gathered cell by cell by the writer jobs, so no
    // thread ever walks the whole batch alone.
    const std::size_t binCount = std::size_t((c + kBinPoints - 1) / kBinPoints);
    const std::size_t workers =
            std::max<std::size_t>(1, std::min<std::size_t>(mJobs->threadCount(), binCount));
    reserveBuffers(c);
    ChunkBuffers& buffers = mBuffers;
    PointBuffer& batch = buffers.batch;
    std::vector<std::vector<Piece>> pieces(binCount);
    std::atomic<bool> failed{c > 0 && !batch.valid()};
    std::atomic<std::size_t> nextBin{0};
    // The cells met so far with their point counts. The job that meets a cell first makes its
    // folder while the others go on reading: the file system makes folders of one parent one at
    // a time, so they are best made beside other work.
    std::mutex cellsLock;
    CellIndex cellIndex;
    std::vector<std::uint64_t> totals;
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> folders(
            workers); // (key, number)
    const std::string& folder = entry.folder;
    const PointCloudInfo& info = entry.info;
    const auto reader = entry.pointReader;
    if (!failed && binCount > 0) {
        OnWorkers(*mJobs, workers, [&](std::size_t w) {
            PointBuffer& points = buffers.points[w];
            auto* keys = reinterpret_cast<std::uint32_t*>(buffers.keys[w].data());
            std::vector<std::uint32_t> counts, order, fresh;
            CellIndex binIndex;
            if (!points.valid() || !keys) failed = true;
            for (std::size_t k; !failed && (k = nextBin++) < binCount;) {
                const std::uint64_t first = std::uint64_t(k) * kBinPoints;
                const std::size_t n = std::size_t(std::min(kBinPoints, c - first));
                if (!reader(path, n, start + first * stride, h.colorSize, h.offset,
                            points.data())) {
                    failed = true;
                    return;
                }
                binPoints(points.data(), 0, n, info, h.color, keys);
                binIndex.clear();
                counts.clear();
                for (std::uint32_t& key : std::span(keys, n)) {
                    if (key == kOutsideGrid) continue;
                    key = binIndex.indexOf(key);
                    if (key == counts.size()) counts.push_back(0);
                    ++counts[key];
                }
                // The bin's cells in key order, so that writers walk every bin's pieces forward.
                const std::vector<std::uint32_t>& cellKeys = binIndex.keys();
                order.resize(cellKeys.size());
                std::iota(order.begin(), order.end(), 0u);
                std::sort(order.begin(), order.end(),
                          [&cellKeys](std::uint32_t l, std::uint32_t r) {
                              return cellKeys[l] < cellKeys[r];
                          });
                std::vector<Piece>& bin = pieces[k];
                bin.reserve(order.size());
                std::uint64_t next = first;
                for (const std::uint32_t cell : order) {
                    bin.push_back(Piece{cellKeys[cell], counts[cell], next});
                    counts[cell] =
                            std::uint32_t(next - first); // now where the cell's next point goes
                    next += bin.back().count;
                }
                PointRecord* target = batch.data() + first;
                for (std::size_t i = 0; i < n; ++i) {
                    if (keys[i] != kOutsideGrid) target[counts[keys[i]]++] = points.data()[i];
                }
                fresh.clear();
                {
                    std::lock_guard<std::mutex> lock(cellsLock);
                    for (const Piece& piece : bin) {
                        const std::uint32_t cell = cellIndex.indexOf(piece.key);
                        if (cell == totals.size()) {
                            totals.push_back(0);
                            fresh.push_back(piece.key);
                        }
                        totals[cell] += piece.count;
                    }
                }
                for (const std::uint32_t key : fresh) {
                    // Once every bin is taken, the writers make the folders still missing, so
                    // that this pass does not wait for them.
                    std::uint32_t number = kFolderLater;
                    if (nextBin.load(std::memory_order_relaxed) < binCount &&
                        (folder.empty() || !PrepareCellFolder(folder, key, number))) {
                        number = kNoFolder;
                    }
                    folders[w].emplace_back(key, number);
                }
            }
        });
    }
    // Every cell of the batch in key order, with its point count and chunk number.
    std::vector<BatchCell> cells;
    if (failed) {
        Logger::Instance().Log(LogLevel::Fatal, "[Streaming][{}] The points could not be read.",
                               StreamingCache::stemOf(path));
    } else {
        cells.resize(totals.size());
        for (std::size_t i = 0; i < totals.size(); ++i) {
            cells[i].points = CellPoints{cellIndex.keys()[i], nullptr, std::size_t(totals[i])};
        }
        for (const auto& made : folders) {
            for (const auto& [key, number] : made) cells[cellIndex.indexOf(key)].number = number;
        }
        std::sort(cells.begin(), cells.end(), [](const BatchCell& l, const BatchCell& r) {
            return l.points.key < r.points.key;
        });
    }
    const std::size_t n = cells.size();
    writes.assign(n, CellWrite{});
    if (!entry.folder.empty() && n > 0) {
        // Writer ranges hold about the same number of points; a batch of at most 64 cells is
        // written on this thread.
        std::vector<std::size_t> ranges{0};
        if (n > 64) {
            std::uint64_t kept = 0;
            for (const BatchCell& cell : cells) kept += cell.points.count;
            const std::uint64_t share =
                    std::max<std::uint64_t>(1, kept / (mJobs->threadCount() * kRangesPerThread));
            std::uint64_t sum = 0;
            for (std::size_t i = 0; i + 1 < n; ++i) {
                sum += cells[i].points.count;
                if (sum >= share) {
                    ranges.push_back(i + 1);
                    sum = 0;
                }
            }
        }
        ranges.push_back(n);
        std::atomic<std::size_t> nextRange{0};
        const auto writeRanges = [&](std::size_t w) {
            PointBuffer& gathered = buffers.points[w];
            std::vector<std::size_t> cursor(pieces.size());
            std::random_device device;
            for (std::size_t r; (r = nextRange++) + 1 < ranges.size();) {
                const std::uint32_t firstKey = cells[ranges[r]].points.key;
                for (std::size_t k = 0; k < pieces.size(); ++k) {
                    cursor[k] = std::size_t(std::lower_bound(pieces[k].begin(), pieces[k].end(),
                                                             firstKey,
                                                             [](const Piece& p, std::uint32_t key) {
                                                                 return p.key < key;
                                                             }) -
                                            pieces[k].begin());
                }
                for (std::size_t i = ranges[r]; i < ranges[r + 1]; ++i) {
                    CellPoints& cell = cells[i].points;
                    if (cells[i].number == kFolderLater &&
                        !PrepareCellFolder(folder, cell.key, cells[i].number)) {
                        cells[i].number = kNoFolder;
                    }
                    // A cell that cannot be written ends its range (the source's folder is gone).
                    if (cells[i].number == kNoFolder) break;
                    if (gathered.size() < cell.count) {
                        gathered = PointBuffer();
                        gathered = PointBuffer{std::max<std::size_t>(cell.count, kBinPoints)};
                        if (!gathered.valid()) break;
                    }
                    std::size_t at = 0;
                    for (std::size_t k = 0; k < pieces.size(); ++k) {
                        if (cursor[k] == pieces[k].size() || pieces[k][cursor[k]].key != cell.key)
                            continue;
                        const Piece& piece = pieces[k][cursor[k]++];
                        std::memcpy(gathered.data() + at, batch.data() + piece.first,
                                    piece.count * sizeof(PointRecord));
                        at += piece.count;
                    }
                    cell.points = gathered.data();
                    if (!WriteCellChunk(folder, cell, cells[i].number, writes[i], device)) break;
                }
            }
        };
        if (ranges.size() == 2) {
            writeRanges(0);
        } else {
            OnWorkers(*mJobs, std::min<std::size_t>(mJobs->threadCount(), ranges.size() - 1),
                      writeRanges);
        }
    }
    cells.clear();
    pieces.clear();

    const std::uint64_t reached = start + stride * c;
    entry.position = reached;
    entry.state = reached >= h.dataEnd ? LastBatchConverted : BatchConverted;
    const float f = float(reached) / float(h.dataEnd);
    const int w = int(std::floor(100.0f * f));
    const int hundredths = int(std::floor(10000.0f * f)) - 100 * w;
    std::error_code ec;
    if (fs::exists(path, ec) && !ec) {
        const std::uint64_t b = StageNowMs() - t0;
        entry.elapsedMs += b;
        Logger::Instance().Log(
                LogLevel::Info,
                "[Streaming][{}] The data has been processed, reaching {}.{:02}%, ({} sec / {} sec)",
                StreamingCache::stemOf(path), w, hundredths, formatSeconds(double(b) / 1000.0, 2),
                formatSeconds(double(entry.elapsedMs) / 1000.0, 2));
    }
}

void PointCloudStreamingManager::publishChunks(Internal& entry) {
    std::lock_guard<std::mutex> lock(entry.snapshotLock);
    for (std::vector<CellWrite>& batch : entry.batches) {
        for (const CellWrite& write : batch) {
            if (!write.written) continue; // a cell the writer never reached has no file
            auto chunk = std::make_unique<StreamingChunk>();
            const Box box = cellBox(entry.info, write.cellKey);
            chunk->index = write.index;
            chunk->pointCount = write.pointCount;
            chunk->center = box.center;
            chunk->halfExtent = box.halfExtent;
            chunk->centerF = filament::math::float3(box.center);
            chunk->radius = float(length(box.halfExtent));
            const float volume =
                    float(std::abs(8.0 * box.halfExtent.x * box.halfExtent.y * box.halfExtent.z));
            chunk->density =
                    float(write.pointCount) / (volume > 0.0f ? std::min(volume, 1.0f) : 1.0f);
            entry.cells[write.cellKey].push_back(std::move(chunk));
        }
    }
    entry.batches.clear();
    ChunkCounts counts(16);
    counts.max_load_factor(0.5f);
    for (const auto& [key, list] : entry.cells) counts[key] = list.size();
    entry.snapshots.push_back(std::move(counts));
    entry.state = entry.state.load() == LastBatchConverted ? Complete : Prepared;
}

} // namespace Tarn
