#pragma once

#include "Tarn/PointCloud/PointBuffer.h"
#include "Tarn/PointCloud/PointCloudFileFormat.h"

#include <math/vec3.h>

#include <string>
#include <vector>

namespace Tarn {

/**
 * Reads the body of a PCD or PLY file whose header was read: text, binary and (PCD) LZF
 * compressed bodies, into 16-byte points with the colour bytes red, green, blue, alpha (255
 * where the file has no such channel; a packed "rgb"/"rgba" word is 0xAARRGGBB). Points with a
 * coordinate that is not finite are left out. Never reads past the file's end: a body shorter
 * than the header says gives the points that are there, with a warning.
 */
class PointCloudBodyReader {
public:
    struct Result {
        PointBuffer points;               // the points read (size = count)
        filament::math::float3 min{0.0f}; // bounds of the points
        filament::math::float3 max{0.0f};
    };

    /// False with a log line when the body cannot be read.
    static bool read(const std::string& path, PointCloudFileFormat::Header& header,
                     const std::vector<PointCloudFileFormat::Field>& fields, Result& result);
};

} // namespace Tarn
