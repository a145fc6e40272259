/*
 * Declares the concrete font faces: two that open a font through FreeType and differ in whether
 * they build atlas pages or triangle meshes, and one that works from AtlasData. The FreeType pair
 * shares loading, the library and face handles and the load flags through a common base.
 */
#pragma once

// The face kinds behind Tarn::FontFace; private to the font-face module.

#include "Tarn/Font/FontFace.h"
#include "Tarn/Core/PolygonTriangulator.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <math/vec2.h>

namespace Tarn {

/// The FreeType opening shared by both FreeType kinds.
class FontFaceFreetype : public FontFace {
public:
    ~FontFaceFreetype() override;
    bool load(FontFaceMetrics& metrics, FontFaceDesc& desc, std::int32_t options) override;
    // Both FreeType kinds inherit this value, so it does not tell atlas from mesh.
    int getType() const override { return 1; }

    /// The FreeType load flags of option bits.
    static std::int32_t loadFlags(std::int32_t options);

protected:
    virtual bool scalesSize() const { return false; }
    void close();

    FT_Library mLibrary = nullptr;
    // Belongs to mLibrary and cannot be used once that library is shut down. While it is null,
    // buildGlyphMeshes does nothing.
    FT_Face mFace = nullptr;
    std::int32_t mLoadFlags = 0;
    std::int32_t mOptions = 0;
};

class FontFaceFreetypeAtlas final : public FontFaceFreetype {
public:
    void buildAtlas(GlyphTable& glyphs, KerningTable& kerning,
                    std::vector<FontAtlasPage>& pages) override;
};

class FontFaceFreetypeMesh final : public FontFaceFreetype {
public:
    ~FontFaceFreetypeMesh() override;
    void buildGlyphMeshes(GlyphTable& glyphs, KerningTable& kerning) override;
    bool isTransient() const override { return false; }

    // Glyph records point into these two arrays without owning them, so the arrays must neither
    // change size nor be destroyed while such records are in use.
    std::vector<filament::math::float2> vertices;
    std::vector<std::uint32_t> indices;

protected:
    bool scalesSize() const override { return true; }
};

class FontFaceARFont final : public FontFace {
public:
    ~FontFaceARFont() override;
    bool load(FontFaceMetrics& metrics, FontFaceDesc& desc, std::int32_t options) override;
    void buildAtlas(GlyphTable& glyphs, KerningTable& kerning,
                    std::vector<FontAtlasPage>& pages) override;
    int getType() const override { return 2; }
    const AtlasData* getAtlasData() const override { return mAtlas; }

    void copyVariantGlyphs(GlyphTable& glyphs, std::size_t variant, std::uint32_t image) const;

private:
    AtlasData* mAtlas = nullptr;
};

} // namespace Tarn
