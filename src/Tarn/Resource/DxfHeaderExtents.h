#pragma once

#include <iosfwd>

#include <math/vec3.h>

namespace Tarn {

/**
 * Reads the drawing extents ($EXTMIN, $EXTMAX) from the header of DXF text, looking at most at
 * its first 64 lines (values read after a corner's line do not count). Each corner's line is
 * followed by its group codes 10, 20, 30 with x, y and z. True only when both corners were
 * read; min and max are then set.
 */
bool readDxfHeaderExtents(std::istream& in, filament::math::double3& min,
                          filament::math::double3& max);

} // namespace Tarn
