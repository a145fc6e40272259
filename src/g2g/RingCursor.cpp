/*
 * Walks a closed ring by arc length, segment by segment. The stored segment number is left
 * unwrapped and may be negative or beyond the count; segmentIndex reduces it whenever points are
 * read. The ring needs at least two points for segmentLength and position.
 */
#include "g2g/RingCursor.h"

#include <algorithm>
#include <cmath>

namespace g2g {

// The % operator keeps the sign of a: -1 % 4 is -1, which becomes 3. Expects b above 0.
std::int32_t PositiveModulo(std::int32_t a, std::int32_t b) {
    const std::int32_t r = a % b;
    return r < 0 ? r + b : r;
}

std::int32_t RingCursor::segmentIndex(std::int32_t segment) const {
    const auto count = static_cast<std::int32_t>(mRing->size()) - 1;
    return count > 0 ? PositiveModulo(segment, count) : 0;
}

float RingCursor::segmentLength(std::int32_t segment) const {
    const std::int32_t s = segmentIndex(segment);
    const Geojson::Point2& a = (*mRing)[static_cast<std::size_t>(s)];
    const Geojson::Point2& b = (*mRing)[static_cast<std::size_t>(s) + 1];
    return std::hypot(b.x - a.x, b.y - a.y);
}

RingCursor& RingCursor::advance(float distance) {
    if (distance < 0.0f) {
        return retreat(-distance);
    }
    if (!(perimeter() > 0.0f)) {
        return *this; // a ring of no length cannot be walked
    }
    float base = mOffset;
    // From offset 1 on a segment of length 4, advancing 5 uses up 3 and ends at offset 2 of the
    // next, if that is longer than 2. Landing exactly on a corner gives offset 0 of the following
    // segment.
    for (;;) {
        const float rest = std::max(0.0f, segmentLength(mSegment) - base);
        if (distance < rest) {
            break;
        }
        ++mSegment;
        distance -= rest;
        base = 0.0f;
    }
    mOffset = base + distance;
    return *this;
}

RingCursor& RingCursor::retreat(float distance) {
    if (distance < 0.0f) {
        return advance(-distance);
    }
    // Without this check the loop below would never end on a ring whose segments all have length
    // 0.
    if (!(perimeter() > 0.0f)) {
        return *this;
    }
    float base = mOffset;
    if (distance >= base) {
        do {
            --mSegment;
            distance -= base;
            base = segmentLength(mSegment);
        } while (!(base > distance));
    }
    mOffset = base - distance;
    return *this;
}

float RingCursor::perimeter() const {
    float length = 0.0f;
    for (std::int32_t s = 0; s + 1 < static_cast<std::int32_t>(mRing->size()); ++s) {
        length += segmentLength(s);
    }
    return length;
}

Geojson::Point2 RingCursor::position() const {
    const std::int32_t s = segmentIndex();
    const Geojson::Point2& a = (*mRing)[static_cast<std::size_t>(s)];
    const Geojson::Point2& b = (*mRing)[static_cast<std::size_t>(s) + 1];
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    // Avoids dividing by zero on a segment whose ends coincide.
    if (!(length > 0.0f)) {
        return a;
    }
    return {a.x + (b.x - a.x) / length * mOffset, a.y + (b.y - a.y) / length * mOffset};
}

} // namespace g2g
