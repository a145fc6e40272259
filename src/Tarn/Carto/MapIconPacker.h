#pragma once

#include "Tarn/Carto/ARFontGlyphImage.h"

#include <tsl/robin_map.h>

#include <cstdint>
#include <functional>
#include <string>

namespace Tarn {
struct AtlasData;
}

namespace Tarn::Carto {

/**
 * Packs a set of icons into one page of an atlas: loads every icon (SVG text or file, PNG or
 * JPEG), renders SVG either as a distance field (at the variant's size and distance range) or
 * as a raster (a white shape whose alpha is its coverage, or, with the white tint off, the icon
 * in its own colours), packs the cells into the smallest page of 256 x 256, 512 x 512,
 * 1024 x 1024, 1024 x 2048, 2048 x 2048, 2048 x 4096, 4096 x 4096, 4096 x 8192 or
 * 8192 x 8192 pixels, writes the page as PNG into the atlas image of its index (top row first,
 * see AtlasData::EncodePage) and appends one glyph per icon to the variant of the same index, its
 * image bounds counted in pixel rows from the page's top. Icons that do not load are left out.
 * Main thread only (a page draws its icons on every core at once, on threads of its own that end
 * before the page is written).
 */
class MapIconPacker {
public:
    using IconCallback = std::function<void(ARFontGlyphImage&)>;

    void setAtlas(AtlasData* atlas) noexcept { mAtlas = atlas; }
    void setImageIndex(std::int32_t index) noexcept { mImageIndex = index; }
    void setDistanceField(bool on) noexcept { mDistanceField = on; }
    void setPremultiply(bool on) noexcept { mPremultiply = on; }
    /// Raster icons as white shapes (on, the default) or in their own colours (off).
    void setWhiteTint(bool on) noexcept { mWhiteTint = on; }
    /// Called with every loaded icon (4-channel pixels) before it is packed.
    void setIconCallback(IconCallback callback) { mCallback = std::move(callback); }

    /// Stores the icon under its code, replacing the one stored there.
    void addIcon(ARFontGlyphImage&& icon);
    /// An icon from bytes of a kind (SvgText, EncodedImage); owned bytes were malloc'ed.
    void addIconData(std::int32_t code, const void* data, std::uint64_t size, bool owned,
                     std::int32_t kind);
    /// An icon from a file: ".svg" (any case) is read as SVG, anything else as an image.
    void addIconPath(std::int32_t code, const std::string& path);

    /**
     * Decodes one icon into 4-channel pixels (kind Pixels). SVG text is sized by its width,
     * SVG files by their height, to size pixels; images keep their own size. False when
     * nothing loads (the icon keeps what it had).
     */
    static bool loadIcon(ARFontGlyphImage& icon, std::int32_t size, double distanceRange,
                         bool distanceField, bool whiteTint = true);

    /**
     * Loads and packs every icon and writes the page. False, the image left as it was, when
     * there is no atlas, no variant or image of the index, or the icons fit no page.
     */
    bool packPages();

    const tsl::robin_map<std::int32_t, ARFontGlyphImage>& icons() const noexcept { return mIcons; }

private:
    AtlasData* mAtlas = nullptr;
    std::int32_t mImageIndex = 0;
    bool mDistanceField = false;
    bool mPremultiply = false;
    bool mWhiteTint = true;
    IconCallback mCallback;
    tsl::robin_map<std::int32_t, ARFontGlyphImage> mIcons{16};
};

} // namespace Tarn::Carto
