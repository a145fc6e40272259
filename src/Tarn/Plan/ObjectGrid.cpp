/*
 * Buckets objects by the ground cells their boxes cover, so that a lookup near a point reads a few
 * cells instead of the whole list. build counts the entries of each cell, turns the counts into
 * start offsets and then fills one flat entry array; query walks the cells under its square and
 * tests the box of each candidate it meets there. The object pointers are stored without
 * ownership, so the objects must outlive the grid's use of them. query is const but writes mSeen
 * and mEpoch, so two queries on one grid must not overlap.
 */
#include "Tarn/Plan/ObjectGrid.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Tarn/Plan/Object.h"
#include "Tarn/Plan/Shape.h"

namespace Tarn::Plan {

namespace {

struct Extent {
    double x0, z0, x1, z1;
};

Extent GroundExtent(Object& object) {
    object.update();
    const Box box = object.bounds();
    const Extent e{box.center.x - box.halfExtent.x, box.center.z - box.halfExtent.z,
                   box.center.x + box.halfExtent.x, box.center.z + box.halfExtent.z};
    // An empty shape has negative extents: it is entered nowhere.
    return e;
}

// Keeps NaN, infinite and inverted extents out of the overall bounds, which a single one would
// spoil. A box without size passes, since x0 == x1 is allowed.
bool Usable(const Extent& e) {
    return std::isfinite(e.x0) && std::isfinite(e.z0) && std::isfinite(e.x1) &&
           std::isfinite(e.z1) && e.x0 <= e.x1 && e.z0 <= e.z1;
}

} // namespace

// With mMinX 10 and mCell 5, x = 22 gives floor(2.4) = 2. Positions beyond the grid land in the
// border cells. Needs at least one column, because clamp requires its low bound not to exceed the
// high one.
int ObjectGrid::cellX(double x) const {
    return std::clamp(int(std::floor((x - mMinX) / mCell)), 0, mColumns - 1);
}

int ObjectGrid::cellZ(double z) const {
    return std::clamp(int(std::floor((z - mMinZ) / mCell)), 0, mRows - 1);
}

void ObjectGrid::build(const std::vector<Object*>& objects, double cellSize) {
    mObjects.clear();
    mEntries.clear();
    mCell = std::max(cellSize, 1e-6);
    std::vector<Extent> extents;
    extents.reserve(objects.size());
    double x0 = DBL_MAX, z0 = DBL_MAX, x1 = -DBL_MAX, z1 = -DBL_MAX;
    for (Object* object : objects) {
        if (!object || (object->asShape() && object->vertexCount() == 0)) continue;
        const Extent e = GroundExtent(*object);
        if (!Usable(e)) continue;
        mObjects.push_back(object);
        extents.push_back(e);
        x0 = std::min(x0, e.x0);
        z0 = std::min(z0, e.z0);
        x1 = std::max(x1, e.x1);
        z1 = std::max(z1, e.z1);
    }
    if (mObjects.empty()) {
        mColumns = mRows = 0;
        mStarts.assign(1, 0);
        return;
    }
    mMinX = x0;
    mMinZ = z0;
    // Keep the cell table within a few entries per object.
    const double cells = double(mObjects.size()) * 4.0 + 16.0;
    while (((x1 - x0) / mCell + 1.0) * ((z1 - z0) / mCell + 1.0) > cells) mCell *= 2.0;
    // The loop above doubles mCell until the table fits. One object allows 20 cells: a 100 by 100
    // extent with cell 10 estimates 121, with 20 it is 36, with 40 it is 12.25, and the grid
    // becomes 3 by 3.
    mColumns = int((x1 - x0) / mCell) + 1;
    mRows = int((z1 - z0) / mCell) + 1;
    mStarts.assign(size_t(mColumns) * size_t(mRows) + 1, 0);
    const auto forCells = [&](const Extent& e, auto&& visit) {
        const int cx0 = cellX(e.x0), cx1 = cellX(e.x1), cz0 = cellZ(e.z0), cz1 = cellZ(e.z1);
        for (int cz = cz0; cz <= cz1; ++cz) {
            for (int cx = cx0; cx <= cx1; ++cx) visit(size_t(cz) * size_t(mColumns) + size_t(cx));
        }
    };
    for (const Extent& e : extents) {
        // Counted one place to the right, so that the running sum below yields starts: counts 2,
        // 0, 3 are stored as 0, 2, 0, 3 and become 0, 2, 2, 5.
        forCells(e, [&](size_t cell) { ++mStarts[cell + 1]; });
    }
    for (size_t i = 1; i < mStarts.size(); ++i) mStarts[i] += mStarts[i - 1];
    mEntries.resize(mStarts.back());
    // A moving write position per cell; mStarts itself must stay unchanged for query.
    std::vector<uint32_t> fill(mStarts.begin(), mStarts.end() - 1);
    for (size_t i = 0; i < extents.size(); ++i) {
        forCells(extents[i], [&](size_t cell) { mEntries[fill[cell]++] = uint32_t(i); });
    }
    mSeen.assign(mObjects.size(), 0);
    mEpoch = 0;
}

size_t ObjectGrid::query(double x, double z, double radius, std::vector<Object*>& out) const {
    if (mObjects.empty() || !std::isfinite(x) || !std::isfinite(z)) return 0;
    // A new epoch makes all old stamps invalid without clearing mSeen. When the counter wraps to
    // 0, old stamps could match again, so they are wiped and counting restarts at 1.
    if (++mEpoch == 0) {
        std::fill(mSeen.begin(), mSeen.end(), 0);
        mEpoch = 1;
    }
    const size_t before = out.size();
    const int cx0 = cellX(x - radius), cx1 = cellX(x + radius);
    const int cz0 = cellZ(z - radius), cz1 = cellZ(z + radius);
    for (int cz = cz0; cz <= cz1; ++cz) {
        for (int cx = cx0; cx <= cx1; ++cx) {
            const size_t cell = size_t(cz) * size_t(mColumns) + size_t(cx);
            for (uint32_t k = mStarts[cell]; k < mStarts[cell + 1]; ++k) {
                const uint32_t i = mEntries[k];
                // An object entered in several cells is tested in the first one visited and
                // skipped in the others.
                if (mSeen[i] == mEpoch) continue;
                mSeen[i] = mEpoch;
                Object* object = mObjects[i];
                const Box box = object->bounds();
                if (box.center.x + box.halfExtent.x < x - radius ||
                    box.center.x - box.halfExtent.x > x + radius ||
                    box.center.z + box.halfExtent.z < z - radius ||
                    box.center.z - box.halfExtent.z > z + radius) {
                    continue;
                }
                out.push_back(object);
            }
        }
    }
    return out.size() - before;
}

} // namespace Tarn::Plan
