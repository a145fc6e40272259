#pragma once

#include <array>
#include <vector>

#include "g2g/OffsetGeometry.h"

namespace g2g {

/**
 * Finds the rings of a list whose bounding boxes meet a box, without testing every ring: the
 * boxes are kept sorted by their left edge. Holds a pointer to the list, which must outlive it.
 */
class RingBoxIndex {
public:
    RingBoxIndex() = default;
    explicit RingBoxIndex(const std::vector<Ring>* rings);

    /// Copies into out (replacing its content) every ring whose box meets [x0, x1] x [y0, y1].
    void select(float x0, float y0, float x1, float y1, std::vector<Ring>& out) const;

    /// The bounding box (x0, y0, x1, y1) of a polygon's outer ring; inverted when it has no point.
    static std::array<float, 4> OuterBox(const Geojson::Polygon& polygon);

private:
    struct Entry {
        std::array<float, 4> box;
        std::size_t ring;
    };
    const std::vector<Ring>* mRings = nullptr;
    std::vector<Entry> mEntries; // sorted by box[0]
    float mWidest = 0.0f;
};

} // namespace g2g
