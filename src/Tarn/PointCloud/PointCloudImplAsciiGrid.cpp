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
struct DenseGrid {
    std::uint32_t nx, ny, nz;
    explicit DenseGrid(const PointCloudInfo& info)
        : nx(std::uint32_t(info.sections.x) + 1), ny(std::uint32_t(info.sections.y) + 1),
          nz(std::uint32_t(info.sections.z) + 1) {}
    std::size_t size() const { return std::size_t(nx) * ny * nz; }
    std::uint32_t index(std::uint32_t key) const {
        const std::uint32_t ix = std::min(key & 1023u, nx - 1),
                            iy = std::min((key >> 10) & 1023u, ny - 1),
                            iz = std::min((key >> 20) & 1023u, nz - 1);
        return ix + nx * (iy + ny * iz);
    }
    std::uint32_t key(std::uint32_t index) const {
        const std::uint32_t ix = index % nx, iy = (index / nx) % ny, iz = index / (nx * ny);
        return ix + iy * 1024u + iz * 1048576u;
    }
};

// Sorts the points into their cells (stable within a cell), then shuffles every cell.
void BuildCells(PointCloudImplAsciiGrid::Data& data, const PointCloudInfo& info,
                const PointBuffer& points) {
    const DenseGrid grid(info);
    const std::size_t n = points.size();
    const unsigned parts = n > 65536 ? PointCloudThreadCount() : 1;
    std::vector<std::vector<std::uint64_t>> histograms(parts,
                                                       std::vector<std::uint64_t>(grid.size(), 0));
    const PointRecord* source = points.data();
    PointCloudParallelFor(n, parts, [&](std::size_t begin, std::size_t end, unsigned part) {
        std::vector<std::uint64_t>& h = histograms[part];
        for (std::size_t i = begin; i < end; ++i) {
            ++h[grid.index(cellKeyOf(info, source[i].x, source[i].y, source[i].z))];
        }
    });
    // Offsets of every part inside every cell, cells in index order.
    std::vector<std::uint64_t> cellStart(grid.size() + 1, 0);
    for (std::size_t c = 0; c < grid.size(); ++c) {
        std::uint64_t count = 0;
        for (unsigned p = 0; p < parts; ++p) {
            const std::uint64_t h = histograms[p][c];
            histograms[p][c] = cellStart[c] + count;
            count += h;
        }
        cellStart[c + 1] = cellStart[c] + count;
    }
    data.block = PointBuffer(std::max<std::size_t>(n, 4));
    data.block.shrink(n);
    PointRecord* target = data.block.data();
    PointCloudParallelFor(n, parts, [&](std::size_t begin, std::size_t end, unsigned part) {
        std::vector<std::uint64_t>& next = histograms[part];
        for (std::size_t i = begin; i < end; ++i) {
            target[next[grid.index(cellKeyOf(info, source[i].x, source[i].y, source[i].z))]++] =
                    source[i];
        }
    });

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

    // A new seed at every load; each cell has a generator of its own so cells shuffle in
    // parallel: for i = 1 .. count - 1 swap point i with a point drawn from 0 .. i.
    std::random_device device;
    const std::uint64_t seed = (std::uint64_t(device()) << 32) ^ device();
    const unsigned shuffleParts = data.cells.size() > 16 ? PointCloudThreadCount() : 1;
    PointCloudParallelFor(
            data.cells.size(), shuffleParts, [&](std::size_t begin, std::size_t end, unsigned) {
                for (std::size_t c = begin; c < end; ++c) {
                    PointCloudCell& cell = data.cells[c];
                    std::mt19937_64 generator(seed + 0x9E3779B97F4A7C15ull * (c + 1));
                    PointRecord* p = target + (cell.points - target);
                    for (std::uint64_t i = 1; i < cell.loaded; ++i) {
                        const std::uint64_t j =
                                std::uniform_int_distribution<std::uint64_t>(0, i)(generator);
                        std::swap(p[i], p[j]);
                    }
                }
            });

    data.records.resize(data.cells.size());
    data.recordPointers.resize(data.cells.size());
    for (std::size_t c = 0; c < data.cells.size(); ++c) {
        data.records[c] = PointCloudVisibility{&data.cells[c], 0.0f, 0};
        data.recordPointers[c] = &data.records[c];
    }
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
    BuildCells(*data, *mInfo, body.points);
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
