/*
 * Turns one octree node's bytes into drawable vertices in a single synchronous pass. The node's
 * byte range is read from the loader's container, cut to whole records, and each record becomes 16
 * bytes in `node.vertexData`, using the octree's layout to find position and colour. The outcome
 * is left in the node's `loaded`, `loading` and `failed` flags. The octree's layout, scale, offset
 * and minimum must therefore be set before a node is loaded.
 */
#include "Tarn/PointCloud/NodeLoadJob.h"

#include "Tarn/Core/Logger.h"
#include "Tarn/PointCloud/FileHandleStream.h"
#include "Tarn/PointCloud/NodeLoader.h"
#include "Tarn/PointCloud/PotreeOctree.h"

#include <algorithm>
#include <cstring>

namespace Tarn {

void NodeLoadJob::load(NodeLoader& loader, PotreeNode& node) {
    const PotreeOctree& octree = *node.octree;
    const PointAttributeLayout& layout = octree.layout;
    std::vector<std::uint8_t> bytes;
    // An empty node is no failure: `bytes` stays empty, no record is decoded, and the node still
    // ends up loaded with no vertices.
    if (node.byteSize <= 0) {
        Logger::Instance().Log(LogLevel::Warning,
                               "NodeLoadeJob::load() -> loaded node with 0 bytes: {}", node.name);
    } else {
        FileHandleStream stream(loader.container);
        if (!stream.open(node.name)) {
            Logger::Instance().Log(LogLevel::Warning,
                                   "NodeLoadJob::load() -> failed to open file : {}{}", loader.path,
                                   node.name);
            // `loading` is cleared here as well, since this return skips the end of the method;
            // `loaded` and `vertexData` keep their former values.
            node.loading = false;
            node.failed = true;
            return;
        }
        // No more is allocated than the stream holds past the offset.
        const std::uint64_t offset = std::uint64_t(std::max<std::int64_t>(node.byteOffset, 0));
        const std::uint64_t available = stream.size() > offset ? stream.size() - offset : 0;
        bytes.assign(std::size_t(std::min<std::uint64_t>(std::uint64_t(node.byteSize), available)),
                     0);
        // Shrinking to the count actually read keeps the zero filling after a short read from
        // being decoded as points.
        bytes.resize(std::size_t(
                stream.read(bytes.data(), node.byteOffset, std::int64_t(bytes.size()))));
    }

    const std::uint64_t recordSize = layout.recordSize;
    // The node's point count is only an upper limit: with 18-byte records and 100 bytes read, 5
    // records are decoded and the last 10 bytes ignored. A zero record size would divide by zero,
    // so it gives no records.
    const std::uint64_t records =
            recordSize == 0 ? 0
                            : std::min<std::uint64_t>(node.numPoints, bytes.size() / recordSize);
    node.vertexData.assign(std::size_t(records) * 16, 0);
    auto position = layout.entries.find(PointAttributeLayout::POSITION);
    auto color = layout.entries.find(PointAttributeLayout::COLOR);
    // The entry must also fit within the record, or the 12-byte copy could run past the last one.
    // Without a position the vertex keeps the zeros it was assigned.
    const bool hasPosition = (layout.flags & PointAttributeLayout::POSITION) &&
                             position != layout.entries.end() &&
                             position->second.byteOffset + 12 <= recordSize;
    const bool hasColor = (layout.flags & PointAttributeLayout::COLOR) &&
                          color != layout.entries.end() &&
                          color->second.byteOffset + 6 <= recordSize;
    const std::uint8_t level = std::uint8_t(node.level & 0xff);
    for (std::uint64_t k = 0; k < records; ++k) {
        const std::uint8_t* record = bytes.data() + k * recordSize;
        std::uint8_t* vertex = node.vertexData.data() + k * 16;
        if (hasPosition) {
            std::int32_t xyz[3];
            std::memcpy(xyz, record + position->second.byteOffset, 12);
            float out[3];
            for (int a = 0; a < 3; ++a) {
                // The sum stays in double until the minimum is subtracted, because large world
                // coordinates would lose their fine digits in a float. For example 1500 x 0.01 +
                // 100 - 110 gives 5.
                out[a] = float(double(xyz[a]) * octree.scale[a] + octree.offset[a] -
                               octree.boundingBoxMin[a]);
            }
            std::memcpy(vertex, out, 12);
        }
        if (hasColor) {
            std::uint16_t rgb[3];
            std::memcpy(rgb, record + color->second.byteOffset, 6);
            // The high byte maps 16 bits to 8, so 51456 (0xC900) becomes 201; a file holding
            // values of 0-255 here would come out black.
            for (int c = 0; c < 3; ++c) vertex[12 + c] = std::uint8_t(rgb[c] >> 8);
        } else {
            vertex[12] = vertex[13] = vertex[14] = 255;
        }
        vertex[15] = level;
    }
    node.loaded = true;
    node.loading = false;
}

} // namespace Tarn
