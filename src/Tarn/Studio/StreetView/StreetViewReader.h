#pragma once

#include "Tarn/Studio/StreetView/StreetView.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace Tarn::Studio {

/**
 * Reads a street-view file (".sv", HDF5, layout versions 0, 1 and 2) for a viewer: the header
 * attributes of the root group, the per-image intrinsics ("intrinsic/<image>") and every
 * camera pose at open time, one viewer object per camera image; pixels only on demand. Every
 * attribute and dataset is read with a native memory type after its class, size and element
 * count were checked. Nothing is written. Main thread.
 */
class StreetView::Reader {
public:
    Reader(std::string path, StreetView& owner);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    /// The largest encoded (PNG or JPEG) camera image read.
    static constexpr unsigned long long MAX_ENCODED_BYTES = 256ull << 20;
    /// What an encoded image may hold beyond its pixels (headers, metadata, a colour profile).
    static constexpr unsigned long long ENCODED_OVERHEAD_BYTES = 1ull << 20;

    /// Reads the header, the intrinsics and the poses, creating the viewer's objects; false for
    /// a file that does not open, has no images or has an unsupported version. Image sides
    /// beyond what the decoder and the engine take leave the file without images (0 x 0).
    bool open();

    /**
     * Reads one camera image into `pixels` (imageWidth x imageHeight x 4 bytes, RGBA). False
     * for an unsupported version or compression, a missing or malformed dataset, a dataset
     * that claims more than the file can hold (or an encoded image beyond MAX_ENCODED_BYTES),
     * or an encoded image that does not decode; a decoded image of another size is cropped to
     * the buffer.
     */
    bool readImage(std::uint8_t* pixels, const std::string& imageName,
                   const std::string& captureName);

    std::string path;
    StreetView* owner;
    std::int64_t file = -1;
    std::int32_t imageWidth = 0;
    std::int32_t imageHeight = 0;
    std::int32_t numTimestamps = 0;
    std::int32_t numImages = 0;
    std::int32_t version = 0;
    std::string compression; ///< "none" when absent
    std::uint8_t convertedToYUp = 0;
    std::map<std::string, std::array<double, 4>> intrinsics;

private:
    void readPoses();
};

} // namespace Tarn::Studio
