#pragma once

#include "Tarn/Font/GlyphMesh.h"

#include <tsl/robin_map.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tarn {

struct AtlasData;

/**
 * The description a font is built from (copied into the font; its face reads and rewrites it).
 * Faces of prebuilt atlas fonts write the file's font size and distance range back into it; a
 * FreeType mesh face writes four times the requested size, at which it builds its meshes.
 */
struct FontFaceDesc {
    float size = 32.0f;        // nominal size in pixels
    float outlineWidth = 0.0f; // FreeType atlas: outline stroke in pixels; prebuilt: distance range
    std::uint64_t reserved = 0;
    std::int32_t loadOptions = 1; // FreeType options: 1 no hinting, 2 no auto-hinter, 4 forced
                                  // auto-hinter, 8 light target, 16 monochrome target
    std::int32_t glyphSets = 1;   // scalable fonts: 2 Hangul, 4 kana, 8 CJK ideographs (without 4)
    std::uint32_t variantIndex = 0;
    std::uint32_t fallbackCodePoint = 63;
    const void* data = nullptr;
    std::uint64_t dataSize = 0;
    std::uint8_t dataOwned = 0;     // the face frees data with free(), once
    AtlasData* atlasData = nullptr; // a decoded container, reused by a later face
    std::uint8_t atlasDataOwned = 0;
    std::uint8_t atlasMode = 1;   // scalable fonts: 1 atlas face, 0 mesh face
    std::uint8_t allVariants = 0; // prebuilt fonts: glyphs of every variant on the chosen image
};
using FontDescription = FontFaceDesc;

/// Metrics in pixels at the face's size: size, outline width or distance range, ascender,
/// descender (negative below the baseline), line height.
struct FontFaceMetrics {
    float size = 0.0f;
    float distanceRange = 0.0f;
    float ascender = 0.0f;
    float descender = 0.0f;
    float lineHeight = 0.0f;
};
using FontMetrics = FontFaceMetrics;

enum class FontAtlasPageType : std::int32_t {
    Mask = 0,
    Msdf = 1,
    Mtsdf = 2,
    Image = 3,
    Sdf = 4,
    Psdf = 5,
    Unknown = 255
};

/// One atlas image: rows of width x channels bytes, top row first, malloc'ed (the receiver
/// frees them).
struct FontAtlasPage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t channels = 0;
    std::uint8_t* pixels = nullptr;
    std::uint64_t byteSize = 0;
    FontAtlasPageType type = FontAtlasPageType::Unknown;
    float pixelRange = 0.0f;
};

using GlyphTable = tsl::robin_map<std::uint32_t, GlyphMesh>;
using KerningTable = tsl::robin_map<std::uint64_t, std::uint64_t>;

/**
 * The source of a font's glyph geometry: either atlas pages with one textured quad per glyph,
 * or one flat triangle mesh per glyph. Kinds: 1 a TrueType or OpenType file through FreeType
 * (atlas or mesh by the description's atlasMode), 2 a prebuilt atlas container.
 *
 * Calling order: create, load, then buildAtlas (after which the face may be destroyed) or
 * buildGlyphMeshes (the meshes point into the face, which must live as long as they are used).
 * Nothing is logged; failures are results. One thread at a time.
 */
class FontFace {
public:
    /// A new empty face of the kind, or null for another kind.
    static FontFace* create(int kind, bool atlasMode);

    virtual ~FontFace();
    /// Opens the font of the description and fills the metrics; false when it cannot.
    virtual bool load(FontFaceMetrics& metrics, FontFaceDesc& desc, std::int32_t options);
    virtual void buildGlyphMeshes(GlyphTable& glyphs, KerningTable& kerning);
    virtual void buildAtlas(GlyphTable& glyphs, KerningTable& kerning,
                            std::vector<FontAtlasPage>& pages);
    virtual int getType() const { return 0; }
    virtual const AtlasData* getAtlasData() const { return nullptr; }
    virtual bool isTransient() const { return true; }

protected:
    FontFace() = default;
    /// Frees the description's data when it owns it, once.
    void releaseData();

    FontFaceMetrics* mMetrics = nullptr;
    FontFaceDesc* mDesc = nullptr;
};

} // namespace Tarn
