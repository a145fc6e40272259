#pragma once

#include <cstdint>

#include "g2g/OffsetGeometry.h"

namespace g2g {

/**
 * A position on a closed ring (the last point repeats the first; n points make n - 1 segments):
 * a segment index, taken modulo the segment count (so -1 is the last segment), and a distance
 * from that segment's start point. Moving past a ring's end wraps around; zero-length segments
 * are passed over. Holds a reference to the ring.
 */
class RingCursor {
public:
    RingCursor(const Ring& ring, std::int32_t segment, float offset)
        : mRing(&ring), mSegment(segment), mOffset(offset) {}

    /// Moves forward along the ring by distance (backward for a negative distance).
    RingCursor& advance(float distance);
    /// Moves backward by distance; retreating by exactly the offset ends at the previous segment's end.
    RingCursor& retreat(float distance);
    /// The point at the cursor.
    Geojson::Point2 position() const;

    std::int32_t segment() const { return mSegment; }
    float offset() const { return mOffset; }
    /// The segment index in [0, segment count).
    std::int32_t segmentIndex() const { return segmentIndex(mSegment); }
    std::int32_t segmentIndex(std::int32_t segment) const;
    float segmentLength(std::int32_t segment) const;
    /// The length of the whole ring.
    float perimeter() const;

private:
    const Ring* mRing;
    std::int32_t mSegment;
    float mOffset;
};

/// a mod b, made non-negative.
std::int32_t PositiveModulo(std::int32_t a, std::int32_t b);

} // namespace g2g
