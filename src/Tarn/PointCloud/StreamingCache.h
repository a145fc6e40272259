#pragma once

#include "Tarn/PointCloud/PointCloudFileFormat.h"
#include "Tarn/PointCloud/PointRecord.h"

#include <math/vec3.h>

#include <cstdint>
#include <string>
#include <utility>

namespace Tarn {

/// The failure codes of a streamed conversion: StreamingCache::readSourceHeader's results and
/// PointCloudStreamingManager::Internal::failure.
namespace StreamingFailure {
enum Value : int {
    NoFailure = 0,
    /// Not a "pcd" or "ply" extension.
    UnsupportedFormat = 1,
    /// Reading the header threw.
    HeaderReadFailed = 2,
    InvalidPcdHeader = 3,
    InvalidPlyHeader = 4,
    /// No point and bounds readers fit the header's coordinate and colour layout.
    NoReaders = 6,
    /// The cache folder of the source could not be made.
    NoCacheFolder = 7,
};
} // namespace StreamingFailure

/**
 * The on-disk cache of converted point clouds. Its root is the user's private cache folder
 * "streaming" (CacheFolder); each running editor has a folder named after its process id, and in
 * it one folder per source ("<parent>_<stem>_<ext>_<0-999>"), holding a folder per cell key with
 * the cell's chunk files 0, 1, 2, ...: plain arrays of 16-byte points (PointRecord).
 */
class StreamingCache {
public:
    /// Reads `count` records from `offset` on into `out` (room for `count` points); false on a read
    /// failure. The converter hands each job its own part of one batch array, so that the batch is
    /// read, and its memory first touched, in parallel.
    using PointReader = bool (*)(const std::string& path, std::uint64_t count, std::uint64_t offset,
                                 std::uint16_t colorSize,
                                 const PointCloudFileFormat::Header::Information::Offset& skips,
                                 PointRecord* out);
    using Bounds = std::pair<filament::math::float3, filament::math::float3>;
    /// The minimum and maximum corner of the records; (+max, -max) for none, zeros when the file
    /// cannot be read.
    using BoundsReader = Bounds (*)(const std::string& path, std::uint64_t count,
                                    std::uint64_t offset, std::uint16_t colorSize,
                                    const PointCloudFileFormat::Header::Information::Offset& skips);

    /// The cache root with a trailing '/', or empty when no private folder can be made.
    static std::string root();

    /**
     * The folder of a source, made on first use and remembered for the process; the same path
     * always gives the same folder. Empty (with a log line) when it cannot be made.
     */
    static std::string folderFor(const std::string& source);

    /// Forgets the remembered folder of a source when it is still `folder` (the next folderFor
    /// makes a new one).
    static void forget(const std::string& source, const std::string& folder);

    /**
     * Reads the header of a PCD or PLY source (StreamingFailure): 0 done, 1 not a "pcd"/"ply"
     * extension, 2 the read threw, 3 PCD header invalid, 4 PLY header invalid. A body that does
     * not hold whole records is cut to whole ones.
     */
    static int readSourceHeader(const std::string& path, PointCloudFileFormat::Header& header);

    /// Picks the readers for the header's coordinate and colour layout; false when none fit.
    static bool chooseSourceReaders(const PointCloudFileFormat::Header& header,
                                    BoundsReader& bounds, PointReader& points);

    /// The stem of a source for log lines ("hall" for ".../hall.ply").
    static std::string stemOf(const std::string& path);
};

} // namespace Tarn
