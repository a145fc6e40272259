#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tarn::Plan {

class Object;

/**
 * A uniform grid over the ground plane (x, z) that finds the plan objects near a point without
 * testing every object: each object is entered in the cells its box covers (a label or graph
 * node at its position). Built once for a set of objects and queried per pointer move; rebuild
 * it when the objects move.
 */
class ObjectGrid {
public:
    /// Enters the objects (updated first) with square cells of the given size (at least 1e-6).
    void build(const std::vector<Object*>& objects, double cellSize);
    /// Appends, once each, the objects whose box meets the square of half size `radius` around
    /// (x, z) on the ground plane. Returns the number appended.
    size_t query(double x, double z, double radius, std::vector<Object*>& out) const;
    size_t objectCount() const { return mObjects.size(); }

private:
    int cellX(double x) const;
    int cellZ(double z) const;

    double mCell = 1.0;
    double mMinX = 0.0, mMinZ = 0.0;
    int mColumns = 0, mRows = 0;
    std::vector<Object*> mObjects;
    std::vector<uint32_t> mStarts;  // per cell, the first entry; one more at the end
    std::vector<uint32_t> mEntries; // object numbers, cell by cell
    mutable std::vector<uint32_t> mSeen;
    mutable uint32_t mEpoch = 0;
};

} // namespace Tarn::Plan
