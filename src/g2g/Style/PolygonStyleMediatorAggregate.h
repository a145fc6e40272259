#pragma once

#include <map>

#include "g2g/Style/PolygonStyleMediator.h"

namespace g2g::Style {

/**
 * Gathers every polygon of a layer into one set of buffers (add) and writes them as one mesh
 * (emitAll). Merged indices are shifted past the vertices gathered before, in the position buffer
 * the style's primitives name for each index buffer. Destroying it with polygons still pending
 * loses them, with a notice to the ConverterLog.
 */
class PolygonStyleMediatorAggregate : public PolygonStyleMediator {
public:
    PolygonStyleMediatorAggregate(GltfModifier document, std::unique_ptr<PolygonStyle> style);
    ~PolygonStyleMediatorAggregate() override;

    /// Adds the polygon's buffers to the gathered ones; a polygon without vertices is not counted.
    void add(const Geojson::Polygon& polygon) override;
    /// Writes the materials (every call) and the gathered buffers as one mesh, empties the
    /// gathered records and returns the mesh index; -1 when nothing is pending.
    int emitAll() override;

    /// Merges one polygon's buffers; false (nothing changes) for an empty list or one without vertices.
    bool merge(std::vector<BufferRecord>&& records);
    /// Empties every gathered record (no bytes, count 0, bounds back to the empty box) and the pending count.
    void clearPending();
    /// Replaces the gathered records by the given ones, without touching the pending count.
    void setRecords(std::vector<BufferRecord>&& records);

    int pendingCount() const { return mPendingCount; }
    const std::vector<BufferRecord>& records() const { return mRecords; }
    /// For each index buffer, the buffer holding the positions its indices point into.
    const std::map<std::int32_t, std::int32_t>& indexSources() const { return mIndexSources; }

private:
    void init();

    std::vector<BufferRecord> mRecords;
    std::map<std::int32_t, std::int32_t> mIndexSources;
    int mPendingCount = 0;
};

} // namespace g2g::Style
