#pragma once

#include <cstdint>
#include <string>

namespace Tarn::Studio::IntegrationUI {

/// The pixel size of a video as its MP4 header gives it.
struct VideoSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

/**
 * Reads the pixel size of an MP4 (ISO base media) file from its first "moov" box: the first
 * "trak"'s "tkhd" (version-0 layout, 16.16 width and height) when both are non-zero, else the
 * first sample entry of that track's "mdia/minf/stbl/stsd" (16-bit width and height, whatever
 * they hold).
 *
 * Only bytes inside the file are read: every box must fit in the bytes left in its parent (a
 * 64-bit size, marked by a size of 1, is stepped over as an 8-byte box; a size of 0 ends its
 * level), so a truncated or crafted file fails instead of reading or seeking past its end.
 * False, with `size` untouched, when the file cannot be opened or holds no such size.
 */
bool ProbeVideoSize(const std::string& path, VideoSize& size);

} // namespace Tarn::Studio::IntegrationUI
