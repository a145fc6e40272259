// The conversion stages of the streaming manager: bounding-box pass, chunk pass, publishing.
#include "Tarn/Logger.h"
#include "Tarn/PointCloud/JobSystem.h"
#include "Tarn/PointCloud/PointBuffer.h"
#include "Tarn/PointCloud/PointCloudImpl.h"
#include "Tarn/PointCloud/PointCloudStreamingManager.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <locale>
#include <random>
#include <span>
#include <sstream>
#include <sys/stat.h>

namespace Tarn {

namespace fs = std::filesystem;
using filament::math::float3;

namespace {

constexpr std::uint64_t kBatchPoints = 16777216;
constexpr std::uint64_t kBinPoints = 65536;
// The bounding-box pass reads its slices in parallel; slices of this size keep every thread busy
// on files of fewer points than a batch holds.
constexpr std::uint64_t kBoundsSlicePoints = 1048576;

// One bin of a batch: its points (a part of the batch array), each point's place in the bin's cell
// list, and per cell of that list the key, the point count and (during the scatter) where its next
// point goes.
struct Bin {
    PointRecord* points = nullptr;
    std::size_t count = 0;
    std::uint32_t* slots = nullptr;
    std::vector<std::uint32_t> keys;
    std::vector<std::uint64_t> counts;
    std::vector<std::uint64_t> cursors;
};

std::uint64_t NowMs() {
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

void binPoints(PointRecord* points, std::size_t first, std::size_t count, const PointCloudInfo& info,
        const PointCloudFileFormat::Header::Information::Color& color, std::uint32_t* keys) {
    const unsigned k = color.packed ? 0 : color.channelCount();
    const std::uint8_t order[4] = {color.redIndex(), color.greenIndex(), color.blueIndex(), color.alphaIndex()};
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

void writeCellChunks(const std::string& folder, std::vector<CellPoints>& cells, std::vector<CellWrite>& writes,
        std::size_t first, std::size_t count) {
    for (std::size_t i = first; i < first + count; ++i) {
        CellPoints& cell = cells[i];
        const std::string cellFolder = folder + "/" + std::to_string(cell.key);
        if (!FolderExists(folder)) return;
        std::uint32_t number = 0;
        if (!FolderExists(cellFolder)) {
            if (::mkdir(cellFolder.c_str(), 0700) != 0) return;
        } else {
            std::error_code ec;
            for (fs::directory_iterator it(cellFolder, ec), end; !ec && it != end; it.increment(ec)) ++number;
            if (ec) return;
            number &= 0xFFFF;
        }
        std::mt19937_64 engine{std::random_device{}()};
        std::shuffle(cell.points, cell.points + cell.count, engine);
        const std::string file = cellFolder + "/" + std::to_string(number);
        std::FILE* out = std::fopen(file.c_str(), "wb");
        if (!out) return;
        const bool ok = std::fwrite(cell.points, sizeof(PointRecord), cell.count, out) == cell.count;
        if (std::fclose(out) != 0 || !ok) return;
        writes[i] = CellWrite{cell.key, number, cell.count, true};
    }
}

void PointCloudStreamingManager::getBoundingBox(Internal& entry, const std::string& path) {
    const std::uint64_t started = NowMs();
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
    Logger::Instance().Log(2, "[Streaming][{}] The preparation is complete. elapsed time:{} sec",
            StreamingCache::stemOf(path), formatSeconds(double(NowMs() - started) / 1000.0, 3));
    entry.state = Prepared;
}

void PointCloudStreamingManager::createChunks(Internal& entry, const std::string& path) {
    const PointCloudFileFormat::Header& h = entry.header;
    const std::uint64_t stride = h.stride();
    const std::uint64_t start = entry.position.load();
    const std::uint64_t c = std::min((h.dataEnd - start) / stride, kBatchPoints);
    entry.batches.emplace_back();
    std::vector<CellWrite>& writes = entry.batches.back();
    entry.folder = StreamingCache::folderFor(path);

    const std::uint64_t t0 = NowMs();
    // Each bin of 65,536 points is read, binned and counted by a job of its own; the cells then get
    // their places in one array, bin after bin, and the bins copy their points there in parallel.
    // A cell's points so end up in bin order without a serial merge.
    const std::size_t binCount = std::size_t((c + kBinPoints - 1) / kBinPoints);
    std::vector<Bin> bins(binCount);
    PointBuffer batch{std::size_t(c)};
    ByteBuffer slots{std::size_t(c) * sizeof(std::uint32_t)};
    std::atomic<bool> readFailed{c > 0 && (!batch.valid() || !slots.valid())};
    const PointCloudInfo& info = entry.info;
    const auto reader = entry.pointReader;
    {
        JobSystem::JobHandle parent = mJobs->create(nullptr);
        for (std::size_t k = 0; k < binCount && !readFailed; ++k) {
            mJobs->run(mJobs->create(parent, [&, k] {
                Bin& bin = bins[k];
                const std::uint64_t first = std::uint64_t(k) * kBinPoints;
                bin.count = std::size_t(std::min(kBinPoints, c - first));
                bin.points = batch.data() + first;
                if (!reader(path, bin.count, start + first * stride, h.colorSize, h.offset, bin.points)) {
                    readFailed = true;
                    return;
                }
                bin.slots = reinterpret_cast<std::uint32_t*>(slots.data()) + first;
                binPoints(bin.points, 0, bin.count, info, h.color, bin.slots);
                std::unordered_map<std::uint32_t, std::uint32_t> slotOfKey(64);
                for (std::uint32_t& slot : std::span(bin.slots, bin.count)) {
                    if (slot == kOutsideGrid) continue;
                    auto [it, added] = slotOfKey.try_emplace(slot, std::uint32_t(bin.keys.size()));
                    if (added) {
                        bin.keys.push_back(slot);
                        bin.counts.push_back(0);
                    }
                    ++bin.counts[it->second];
                    slot = it->second;
                }
            }));
        }
        mJobs->runAndWait(parent);
    }
    std::vector<CellPoints> cells;
    PointBuffer sorted;
    if (readFailed) {
        Logger::Instance().Log(4, "[Streaming][{}] The points could not be read.", StreamingCache::stemOf(path));
    } else if (c > 0) {
        // Cells in the order the bins first meet them; each gets a range of the sorted array.
        std::unordered_map<std::uint32_t, std::size_t> cellOfKey(16);
        cellOfKey.max_load_factor(0.5f);
        std::vector<std::uint64_t> totals;
        for (const Bin& bin : bins) {
            for (std::size_t j = 0; j < bin.keys.size(); ++j) {
                auto [it, added] = cellOfKey.try_emplace(bin.keys[j], cells.size());
                if (added) {
                    cells.push_back(CellPoints{bin.keys[j], nullptr, 0});
                    totals.push_back(0);
                }
                totals[it->second] += bin.counts[j];
            }
        }
        std::vector<std::uint64_t> next(cells.size());
        std::uint64_t kept = 0;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            next[i] = kept;
            kept += totals[i];
        }
        sorted = PointBuffer(std::size_t(std::max<std::uint64_t>(kept, 1)));
        if (!sorted.valid()) {
            Logger::Instance().Log(4, "[Streaming][{}] The points could not be read.", StreamingCache::stemOf(path));
            cells.clear();
        } else {
            for (std::size_t i = 0; i < cells.size(); ++i) {
                cells[i].points = sorted.data() + next[i];
                cells[i].count = std::size_t(totals[i]);
            }
            for (Bin& bin : bins) {
                bin.cursors.resize(bin.keys.size());
                for (std::size_t j = 0; j < bin.keys.size(); ++j) {
                    std::uint64_t& cursor = next[cellOfKey[bin.keys[j]]];
                    bin.cursors[j] = cursor;
                    cursor += bin.counts[j];
                }
            }
            PointRecord* target = sorted.data();
            mJobs->parallelFor(binCount, 1, [&bins, target](std::size_t b, std::size_t e) {
                for (std::size_t k = b; k < e; ++k) {
                    Bin& bin = bins[k];
                    for (std::size_t i = 0; i < bin.count; ++i) {
                        const std::uint32_t slot = bin.slots[i];
                        if (slot != kOutsideGrid) target[bin.cursors[slot]++] = bin.points[i];
                    }
                    bin = Bin();
                }
            });
        }
    }
    bins.clear();
    batch = PointBuffer();
    slots = ByteBuffer();
    const std::size_t n = cells.size();
    writes.assign(n, CellWrite{});
    if (!entry.folder.empty()) {
        if (n <= 64) {
            writeCellChunks(entry.folder, cells, writes, 0, n);
        } else {
            const std::size_t grain = n > 1024 ? 256 : n > 512 ? 128 : n > 256 ? 64 : 16;
            const std::string& folder = entry.folder;
            mJobs->parallelFor(n, grain, [&folder, &cells, &writes](std::size_t b, std::size_t e) {
                writeCellChunks(folder, cells, writes, b, e - b);
            });
        }
    }
    cells.clear();

    const std::uint64_t reached = start + stride * c;
    entry.position = reached;
    entry.state = reached >= h.dataEnd ? LastBatchConverted : BatchConverted;
    const float f = float(reached) / float(h.dataEnd);
    const int w = int(std::floor(100.0f * f));
    const int hundredths = int(std::floor(10000.0f * f)) - 100 * w;
    std::error_code ec;
    if (fs::exists(path, ec) && !ec) {
        const std::uint64_t b = NowMs() - t0;
        entry.elapsedMs += b;
        Logger::Instance().Log(2, "[Streaming][{}] The data has been processed, reaching {}.{:02}%, ({} sec / {} sec)",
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
            const float volume = float(std::abs(8.0 * box.halfExtent.x * box.halfExtent.y * box.halfExtent.z));
            chunk->density = float(write.pointCount) / (volume > 0.0f ? std::min(volume, 1.0f) : 1.0f);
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
