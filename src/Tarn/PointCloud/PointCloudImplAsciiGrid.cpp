#include "Tarn/PointCloud/PointCloudImplAsciiGrid.h"

#include "Tarn/Core/Logger.h"
#include "Tarn/PointCloud/PointCloud.h"
#include "Tarn/PointCloud/PointCloudBodyReader.h"
#include "Tarn/PointCloud/PointCloudFileFormat.h"
#include "Tarn/PointCloud/PointCloudParallel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <random>

namespace Tarn {

using namespace filament::math;

namespace {

// Cells per axis of the dense index: the sections and one more for points on the upper bound.
// Sections stay at most 32 per axis (computeCellLayout), so an index fits in 16 bits.
struct DenseGrid {
    std::uint32_t nx, ny, nz;
    explicit DenseGrid(const PointCloudInfo& info)
        : nx(std::uint32_t(info.sections.x) + 1), ny(std::uint32_t(info.sections.y) + 1),
          nz(std::uint32_t(info.sections.z) + 1) {}
    std::size_t size() const { return std::size_t(nx) * ny * nz; }
    std::uint32_t key(std::uint32_t index) const {
        const std::uint32_t ix = index % nx, iy = (index / nx) % ny, iz = index / (nx * ny);
        return ix + iy * 1024u + iz * 1048576u;
    }
};

// The dense index of a point's cell: the arithmetic of cellKeyOf, inlined, its three indices
// clamped to the grid.
struct CellIndexer {
    float3 lo, unit;
    std::uint32_t last[3];
    std::uint32_t nx, nxy;
    CellIndexer(const PointCloudInfo& info, const DenseGrid& grid)
        : lo(info.bMin), unit(info.bUnit), last{grid.nx - 1, grid.ny - 1, grid.nz - 1}, nx(grid.nx),
          nxy(grid.nx * grid.ny) {}
    // Truncating a quotient that is not negative gives its floor, without a call to floor.
    static std::uint32_t axis(float p, float lo, float unit, std::uint32_t last) {
        float q = unit > 0.0f ? (p - lo) / unit : 0.0f;
        if (!(q >= 0.0f)) q = 0.0f;
        return std::min(static_cast<std::uint32_t>(std::min(q, 1023.0f)), last);
    }
    std::uint32_t operator()(const PointRecord& p) const {
        return axis(p.x, lo.x, unit.x, last[0]) + nx * axis(p.y, lo.y, unit.y, last[1]) +
               nxy * axis(p.z, lo.z, unit.z, last[2]);
    }
};

// Draws from 0 to bound - 1, every value equally likely: a draw times the bound, whose high
// word is the value; the few low words that would favour some values are drawn again. Bounds
// below 2^32 take each half of a 64-bit draw in turn.
class BoundedDraws {
public:
    explicit BoundedDraws(std::uint64_t seed) : mGenerator(seed) {}
    std::uint32_t below(std::uint32_t bound) {
        std::uint64_t product = std::uint64_t(next32()) * bound;
        if (std::uint32_t(product) < bound) {
            const std::uint32_t threshold = (0u - bound) % bound;
            while (std::uint32_t(product) < threshold) product = std::uint64_t(next32()) * bound;
        }
        return std::uint32_t(product >> 32);
    }
    std::uint64_t below64(std::uint64_t bound) {
        unsigned __int128 product = static_cast<unsigned __int128>(mGenerator()) * bound;
        if (std::uint64_t(product) < bound) {
            const std::uint64_t threshold = (0 - bound) % bound;
            while (std::uint64_t(product) < threshold) {
                product = static_cast<unsigned __int128>(mGenerator()) * bound;
            }
        }
        return std::uint64_t(product >> 64);
    }

private:
    std::uint32_t next32() {
        if (mHalf) {
            mHalf = false;
            return std::uint32_t(mWord >> 32);
        }
        mWord = mGenerator();
        mHalf = true;
        return std::uint32_t(mWord);
    }
    std::mt19937_64 mGenerator;
    std::uint64_t mWord = 0;
    bool mHalf = false;
};

// The uniform shuffle: for i = 1 .. count - 1 swap point i with a point drawn from 0 .. i.
void Shuffle(PointRecord* p, std::uint64_t count, BoundedDraws& draws) {
    const std::uint64_t narrow = std::min<std::uint64_t>(count, 0xFFFFFFFFull);
    for (std::uint64_t i = 1; i < narrow; ++i) {
        std::swap(p[i], p[draws.below(std::uint32_t(i + 1))]);
    }
    for (std::uint64_t i = std::max<std::uint64_t>(narrow, 1); i < count; ++i) {
        std::swap(p[i], p[draws.below64(i + 1)]);
    }
}

// Sorts the points into their cells where they lie and shuffles every cell; the array becomes
// the cells' block. False when memory runs out.
bool BuildCells(PointCloudImplAsciiGrid::Data& data, const PointCloudInfo& info,
                PointBuffer points) {
    const DenseGrid grid(info);
    if (grid.size() > 65536) return false; // computeCellLayout keeps far below
    const CellIndexer indexOf(info, grid);
    const std::size_t n = points.size();
    PointRecord* target = points.data();

    // The cell of every point, counted per cell.
    ByteBuffer indexBuffer(std::max<std::size_t>(n, 1) * sizeof(std::uint16_t));
    if (!indexBuffer.valid()) return false;
    auto* cellOf = reinterpret_cast<std::uint16_t*>(indexBuffer.data());
    const unsigned parts = n > 65536 ? PointCloudThreadCount() : 1;
    std::vector<std::vector<std::uint64_t>> histograms(parts,
                                                       std::vector<std::uint64_t>(grid.size(), 0));
    PointCloudParallelFor(n, parts, [&](std::size_t begin, std::size_t end, unsigned part) {
        std::uint64_t* h = histograms[part].data();
        for (std::size_t i = begin; i < end; ++i) {
            const std::uint32_t c = indexOf(target[i]);
            cellOf[i] = static_cast<std::uint16_t>(c);
            ++h[c];
        }
    });
    std::vector<std::uint64_t> cellStart(grid.size() + 1, 0);
    for (std::size_t c = 0; c < grid.size(); ++c) {
        std::uint64_t count = 0;
        for (unsigned p = 0; p < parts; ++p) count += histograms[p][c];
        cellStart[c + 1] = cellStart[c] + count;
    }

    // Every point is copied to the next free place of its cell in a second array: the reads run
    // in file order and no copy waits for another, where an exchange in place would wait for
    // the point it brings before it can place that one in turn. Each slice of the points takes
    // its own places in every cell (its cursors start where the slices before it end), so the
    // slices copy at the same time and a cell keeps the file's order.
    PointBuffer sorted(std::max<std::size_t>(n, 1));
    if (sorted.valid()) {
        sorted.shrink(n);
        std::vector<std::vector<std::uint64_t>> cursors(parts);
        for (unsigned p = 0; p < parts; ++p) cursors[p].resize(grid.size());
        for (std::size_t c = 0; c < grid.size(); ++c) {
            std::uint64_t at = cellStart[c];
            for (unsigned p = 0; p < parts; ++p) {
                cursors[p][c] = at;
                at += histograms[p][c];
            }
        }
        PointRecord* const out = sorted.data();
        PointCloudParallelFor(n, parts, [&](std::size_t begin, std::size_t end, unsigned part) {
            std::uint64_t* cursor = cursors[part].data();
            for (std::size_t i = begin; i < end; ++i) out[cursor[cellOf[i]]++] = target[i];
        });
        points = std::move(sorted); // the file's order goes back to the kept arrays
        target = points.data();
    } else {
        // Short of memory for a second array: every point moves to the next free place of its
        // cell, taking the point that lay there on to its own cell in turn; each exchange
        // settles one point for good.
        std::vector<std::uint64_t> next(cellStart.begin(), cellStart.end() - 1);
        for (std::size_t c = 0; c < grid.size(); ++c) {
            const std::uint64_t end = cellStart[c + 1];
            for (std::uint64_t i = next[c]; i < end; i = next[c]) {
                const std::uint16_t home = cellOf[i];
                if (home == c) {
                    ++next[c];
                    continue;
                }
                const std::uint64_t j = next[home]++;
                std::swap(target[i], target[j]);
                std::swap(cellOf[i], cellOf[j]);
            }
        }
    }
    indexBuffer = ByteBuffer();

    for (std::size_t c = 0; c < grid.size(); ++c) {
        const std::uint64_t count = cellStart[c + 1] - cellStart[c];
        if (count == 0) continue;
        const std::uint32_t key = grid.key(std::uint32_t(c));
        const Box box = cellBox(info, key);
        PointCloudCell cell;
        cell.id = std::int32_t(key + 1);
        cell.center = box.center;
        cell.halfExtent = box.halfExtent;
        cell.centerF = float3(box.center);
        cell.radius = static_cast<float>(length(box.halfExtent));
        cell.count = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, 2147483648ull));
        const double volume =
                std::abs(8.0 * box.halfExtent.x * box.halfExtent.y * box.halfExtent.z);
        cell.density = volume > 0.0 ? static_cast<float>(double(cell.count) / volume) : 0.0f;
        cell.points = target + cellStart[c];
        cell.loaded = count;
        data.cells.push_back(std::move(cell));
    }

    // A new seed at every load; one generator per thread, each shuffling whole cells.
    std::random_device device;
    const std::uint64_t seed = (std::uint64_t(device()) << 32) ^ device();
    const unsigned shuffleParts = n > 65536 && data.cells.size() > 16 ? PointCloudThreadCount() : 1;
    PointCloudParallelFor(data.cells.size(), shuffleParts,
                          [&](std::size_t begin, std::size_t end, unsigned part) {
                              BoundedDraws draws(seed + 0x9E3779B97F4A7C15ull * (part + 1));
                              for (std::size_t c = begin; c < end; ++c) {
                                  PointCloudCell& cell = data.cells[c];
                                  Shuffle(target + (cell.points - target), cell.loaded, draws);
                              }
                          });

    data.block = std::move(points);
    data.records.resize(data.cells.size());
    data.recordPointers.resize(data.cells.size());
    for (std::size_t c = 0; c < data.cells.size(); ++c) {
        data.records[c] = PointCloudVisibility{&data.cells[c], 0.0f, 0};
        data.recordPointers[c] = &data.records[c];
    }
    return true;
}

} // namespace

PointCloudImplAsciiGrid::PointCloudImplAsciiGrid(PointCloud& owner)
    : PointCloudImpl(owner), mDrawer(owner) {}

PointCloudImplAsciiGrid::~PointCloudImplAsciiGrid() = default;

bool PointCloudImplAsciiGrid::load(const std::string& path) {
    mDrawer.reset();
    mData.reset();
    *mInfo = PointCloudInfo{};
    if (!PointCloudFileFormat::isSupported(path)) return false;
    const auto started = std::chrono::steady_clock::now();

    PointCloudFileFormat::Header header{};
    std::vector<PointCloudFileFormat::Field> fields;
    try {
        const bool pcd = std::filesystem::path(path).extension() == ".pcd";
        const bool ok = pcd ? PointCloudFileFormat::readPcdHeader(path, header, &fields)
                            : PointCloudFileFormat::readPlyHeader(path, header, &fields);
        if (!ok) return false;
    } catch (const std::exception&) {
        Logger::Instance().Log(LogLevel::Fatal, "pcd file error while reading header");
        return false;
    }

    PointCloudBodyReader::Result body;
    if (!PointCloudBodyReader::read(path, header, fields, body)) return false;

    auto data = std::make_shared<Data>();
    data->pointCount = body.points.size();
    computeCellLayout(*mInfo, data->pointCount, body.min, body.max);
    mInfo->colored = header.hasColor() ? 1 : 0;
    if (!BuildCells(*data, *mInfo, std::move(body.points))) {
        Logger::Instance().Log(
                LogLevel::Fatal,
                "PointCloudImplAsciiGrid::load() -> not enough memory for the cells of {} points : {}",
                data->pointCount, path);
        *mInfo = PointCloudInfo{};
        return false;
    }
    mData = std::move(data);

    const char* format = header.dataKind == PointCloudFileFormat::DATA_ASCII ? "ascii"
                         : header.dataKind == PointCloudFileFormat::DATA_BINARY
                                 ? "binary"
                                 : "binary_compressed(pcd)";
    Logger::Instance().Log(LogLevel::Info, "data format: {}", format);
    const double elapsed =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                    .count();
    Logger::Instance().Log(LogLevel::Info, "load was finished, elapsed time:{} sec",
                           elapsed * 0.001);
    return true;
}

PointCloudImpl* PointCloudImplAsciiGrid::clone(PointCloud& owner) const {
    auto* copy = new PointCloudImplAsciiGrid(owner);
    copy->mData = mData;
    return copy;
}

void PointCloudImplAsciiGrid::update(float, SceneVisitor& visitor) {
    if (!mData) return;
    mDrawer.update(visitor, mData->recordPointers, {}, ~0u);
    mStatistics->bytesRead = mDrawer.uploaded() * sizeof(PointRecord);
}

const utils::Entity* PointCloudImplAsciiGrid::entities() const {
    return static_cast<const utils::Entity*>(mOwner);
}

std::size_t PointCloudImplAsciiGrid::entityCount() const { return 1; }

std::uint32_t PointCloudImplAsciiGrid::contentHash(std::uint32_t seed) const {
    return mDrawer.contentHash(seed, 8);
}

} // namespace Tarn
