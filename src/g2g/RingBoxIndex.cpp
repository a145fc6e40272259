/*
 * Answers box queries over a ring list by binary search on left edges followed by a short scan.
 * The constructor records boxes and the largest width, and select relies on both. Entries refer to
 * rings by position, so the list must not change after construction.
 */
#include "g2g/RingBoxIndex.h"

#include <algorithm>
#include <limits>

namespace g2g {

namespace {
// Starting inverted lets the first point set all four sides; a ring without points stays inverted.
std::array<float, 4> BoxOf(const Ring& ring) {
    constexpr float big = std::numeric_limits<float>::max();
    std::array<float, 4> box{big, big, -big, -big};
    for (const Geojson::Point2& p : ring) {
        box = {std::min(box[0], p.x), std::min(box[1], p.y), std::max(box[2], p.x),
               std::max(box[3], p.y)};
    }
    return box;
}
} // namespace

RingBoxIndex::RingBoxIndex(const std::vector<Ring>* rings) : mRings(rings) {
    if (rings == nullptr) {
        return;
    }
    mEntries.reserve(rings->size());
    for (std::size_t i = 0; i < rings->size(); ++i) {
        const std::array<float, 4> box = BoxOf((*rings)[i]);
        // False only for an inverted box, so rings without points never enter the index.
        if (box[0] <= box[2]) {
            mEntries.push_back({box, i});
            mWidest = std::max(mWidest, box[2] - box[0]);
        }
    }
    std::sort(mEntries.begin(), mEntries.end(), [](const Entry& a, const Entry& b) {
        return a.box[0] < b.box[0] || (a.box[0] == b.box[0] && a.ring < b.ring);
    });
}

// With a widest ring of 4 and x0 of 10, the scan starts at left edge 6, since a ring starting
// before that ends before 10. Boxes that merely touch count as meeting.
void RingBoxIndex::select(float x0, float y0, float x1, float y1, std::vector<Ring>& out) const {
    out.clear();
    // Rings whose left edge lies within the widest ring's width before x0, up to x1.
    const auto first = std::lower_bound(mEntries.begin(), mEntries.end(), x0 - mWidest,
                                        [](const Entry& e, float x) { return e.box[0] < x; });
    std::vector<std::size_t> chosen;
    for (auto it = first; it != mEntries.end() && it->box[0] <= x1; ++it) {
        if (it->box[2] >= x0 && it->box[1] <= y1 && it->box[3] >= y0) {
            chosen.push_back(it->ring);
        }
    }
    // In the list's own order, so the result does not depend on the index.
    std::sort(chosen.begin(), chosen.end());
    for (std::size_t i : chosen) {
        out.push_back((*mRings)[i]);
    }
}

std::array<float, 4> RingBoxIndex::OuterBox(const Geojson::Polygon& polygon) {
    if (polygon.rings.empty()) {
        return BoxOf({});
    }
    return BoxOf(polygon.rings[0]);
}

} // namespace g2g
