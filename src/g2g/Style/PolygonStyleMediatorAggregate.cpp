/*
 * Merges the buffers of many polygons record by record, so that a whole layer becomes one mesh
 * with one primitive per entry of the style. Calls to add gather the data, and emitAll sends it
 * through the emission steps of the base class and empties it again. Merging works because a style
 * returns the same list of buffers for each polygon, so equal positions can be joined. The pending
 * count decides whether gathered records are live: at zero they are replaced by the next merge and
 * not written.
 */
#include "g2g/Style/PolygonStyleMediatorAggregate.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <ostream>

#include "g2g/ConverterLog.h"
#include "g2g/Style/MakeLayerMediator.h"
#include "g2g/Style/MakePolygonStyle.h"

namespace g2g::Style {

PolygonStyleMediatorAggregate::PolygonStyleMediatorAggregate(GltfModifier document,
                                                             std::unique_ptr<PolygonStyle> style)
    : PolygonStyleMediator(document, std::move(style)) {
    // Works on the member, because the parameter has already been moved into the base class.
    init();
}

// Only reports the loss and writes nothing, so emitAll has to be called before destruction.
PolygonStyleMediatorAggregate::~PolygonStyleMediatorAggregate() {
    ConverterLog& log = GetConverterLog();
    if (mPendingCount > 0 && log.level() >= 3) {
        log << "[[NOTICE]] "
            << "@~PolygonStyleMediatorAggregate(): destroyed with some polygons not flushed. "
            << std::endl;
    }
}

void PolygonStyleMediatorAggregate::init() {
    if (!mStyle) {
        return;
    }
    const std::vector<AccessorRecord> accessors = mStyle->accessors();
    ConverterLog& log = GetConverterLog();
    // Follows each primitive through its accessors to the buffers behind them. For PolygonVolume
    // this gives 1 to 0 and 2 to 0, as top and sides share the positions. If two primitives use
    // one index buffer with different positions, the later one wins.
    for (const PrimitiveRecord& primitive : mStyle->primitives()) {
        const std::int32_t indices = accessors[static_cast<std::size_t>(primitive.indices)].buffer;
        const std::int32_t positions =
                accessors[static_cast<std::size_t>(primitive.position)].buffer;
        if (mIndexSources.count(indices) != 0 && log.level() >= 4) {
            log << "[[DEBUG]] "
                << "@PolygonStyleMediatorAggregate::init(): Potential Danger, Shared IndexBuffer"
                << std::endl;
        }
        mIndexSources[indices] = positions;
    }
}

void PolygonStyleMediatorAggregate::add(const Geojson::Polygon& polygon) {
    if (!mStyle) {
        return;
    }
    if (merge(mStyle->buildBuffers(polygon))) {
        ++mPendingCount;
    }
}

bool PolygonStyleMediatorAggregate::merge(std::vector<BufferRecord>&& records) {
    std::int64_t vertices = 0;
    // Colour buffers have this target as well, so the sum is not the true number of vertices and
    // serves only as a test for zero.
    for (const BufferRecord& record : records) {
        if (record.target == 34962) {
            vertices += record.count;
        }
    }
    if (records.empty() || vertices == 0) {
        return false;
    }
    // The first polygon's indices already count from zero, so its records are taken whole,
    // replacing whatever an earlier flush left.
    if (mPendingCount == 0) {
        mRecords = std::move(records);
        return true;
    }
    // The counts are saved before the loop because positions usually precede indices in the list.
    // By the time an index buffer is reached, the count of its position buffer already includes
    // the new polygon and would shift the indices too far.
    std::vector<std::int32_t> before(mRecords.size());
    for (std::size_t j = 0; j < mRecords.size(); ++j) {
        before[j] = mRecords[j].count;
    }
    for (std::size_t j = 0; j < records.size() && j < mRecords.size(); ++j) {
        BufferRecord& a = mRecords[j];
        const BufferRecord& b = records[j];
        a.count += b.count;
        if (a.target == 34962) {
            a.data.insert(a.data.end(), b.data.begin(), b.data.end());
        } else {
            const std::int32_t source = mIndexSources[static_cast<std::int32_t>(j)];
            const auto shift = static_cast<std::uint32_t>(before[static_cast<std::size_t>(source)]);
            const std::size_t at = a.data.size();
            a.data.resize(at + static_cast<std::size_t>(b.count) * 4);
            for (std::int32_t i = 0; i < b.count; ++i) {
                std::uint32_t index = 0;
                // With 5 vertices gathered before, the new polygon's index 2 becomes 7. The copies
                // through memcpy avoid reading integers from a byte array that may not be aligned
                // for them.
                std::memcpy(&index, b.data.data() + 4 * static_cast<std::size_t>(i), 4);
                index += shift;
                std::memcpy(a.data.data() + at + 4 * static_cast<std::size_t>(i), &index, 4);
            }
        }
        // Bounds are (min, max) pairs, hence the step of 2. Index and colour records have none and
        // skip the loop, while the inverted box of an empty position buffer changes nothing.
        for (std::size_t c = 0; c + 1 < a.bounds.size() && c + 1 < b.bounds.size(); c += 2) {
            a.bounds[c] = std::min(a.bounds[c], b.bounds[c]);
            a.bounds[c + 1] = std::max(a.bounds[c + 1], b.bounds[c + 1]);
        }
    }
    return true;
}

int PolygonStyleMediatorAggregate::emitAll() {
    if (mPendingCount == 0) {
        return -1;
    }
    reset("");
    // Runs again on each flush, so the mesh refers to the copies just written and the material
    // base moves along with them.
    emitMaterials();
    emitBuffers(mRecords);
    emitAccessors();
    emitMesh();
    clearPending();
    return mMeshIndex;
}

// Records keep their number, strides and targets. The inverted box lets the first real minimum and
// maximum replace it.
void PolygonStyleMediatorAggregate::clearPending() {
    constexpr float big = std::numeric_limits<float>::max();
    for (BufferRecord& record : mRecords) {
        record.data.clear();
        record.count = 0;
        for (std::size_t c = 0; c + 1 < record.bounds.size(); c += 2) {
            record.bounds[c] = big;
            record.bounds[c + 1] = -big;
        }
    }
    mPendingCount = 0;
}

void PolygonStyleMediatorAggregate::setRecords(std::vector<BufferRecord>&& records) {
    // Moving a vector onto itself would leave its contents unspecified. As the pending count stays
    // as it was, records set while it is zero are not written by emitAll and are replaced by the
    // next merge.
    if (&records != &mRecords) {
        mRecords = std::move(records);
    }
}

std::unique_ptr<LayerMeshSource> MakeLayerMediator(GltfDocument& document,
                                                   const Geojson::Document& collection,
                                                   std::int32_t layer, bool aggregate) {
    std::unique_ptr<PolygonStyle> style = MakePolygonStyle(collection, layer);
    // A layer for which no style is made gets no mediator, so the caller must expect null.
    if (!style) {
        return nullptr;
    }
    if (aggregate) {
        return std::make_unique<PolygonStyleMediatorAggregate>(GltfModifier(document),
                                                               std::move(style));
    }
    return std::make_unique<PolygonStyleMediator>(GltfModifier(document), std::move(style));
}

} // namespace g2g::Style
