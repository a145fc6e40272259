#pragma once

#include "Tarn/Font/FontFace.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace filament {
class Material;
class MaterialInstance;
class Texture;
} // namespace filament

namespace Tarn {

class Context;

/**
 * A named font of an engine context: glyphs keyed by code point, a fallback code point, an
 * ordered list of fallback fonts and the GPU side that draws the glyphs. An atlas font cuts
 * textured quads from an atlas texture (distance fields, masks or a colour image); a mesh font
 * draws triangle meshes of its outlines.
 *
 * Fonts are made and registered by the context's font operations (Context::createFont,
 * defaultFont, ...), prepared once by their first user, and ended by release(), which also
 * takes them out of every fallback list and every canvas cache. Main thread only.
 */
class Font {
public:
    /// Makes sure the five font materials exist in the context; the font is empty.
    Font(Context& context, std::string name);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const std::string& name() const noexcept { return mName; }
    const FontMetrics& metrics() const noexcept { return mMetrics; }
    FontDescription& description() noexcept { return mDescription; }
    GlyphTable& glyphs() noexcept { return mGlyphs; }
    const GlyphTable& glyphs() const noexcept { return mGlyphs; }
    KerningTable& kerningTable() noexcept { return mKerning; }
    filament::Texture* atlasTexture() const noexcept { return mAtlas; }
    filament::Material* material() const noexcept { return mMaterial; }
    FontFace* face() const noexcept { return mFace; }
    const std::vector<Font*>& fallbacks() const noexcept { return mFallbacks; }
    bool isPrepared() const noexcept { return mPrepared != 0; }
    /// Atlas width and height in pixels (0 before prepare or for a mesh font).
    float atlasWidth() const noexcept { return mAtlasWidth; }
    float atlasHeight() const noexcept { return mAtlasHeight; }

    /**
     * Copies the description, creates the face (kind 2 for a prebuilt atlas file, kind 1 for a
     * scalable file) and loads the metrics; a scalable font then enters its glyph set. False
     * when the face cannot load (the font then has no metrics and no glyphs).
     */
    bool open(const FontDescription& description, int kind);

    /// Builds the GPU side once (atlas texture and material instance, or glyph meshes), then
    /// prepares every fallback font.
    void prepare();
    /// The mesh half of prepare on its own (no prepared flag, no fallbacks).
    void prepareMesh();

    /// The glyph of the code point, else a fallback font's (one level deep), else the same for
    /// the fallback code point; null when none has one.
    const GlyphMesh* findGlyph(std::uint32_t codePoint) const;
    /// True when this font and, recursively, every fallback font are atlas fonts.
    bool usesAtlas() const;
    /// A new instance with the font's material and parameter values, owned by the caller; null
    /// until the font is prepared.
    filament::MaterialInstance* materialInstance() const;
    /// The kerning value of a pair, or null.
    const std::uint64_t* kerning(std::uint32_t first, std::uint32_t second) const;

    void addGlyph(std::uint32_t codePoint);
    void addGlyphRange(std::uint32_t first, std::uint32_t last);
    /// Enters the code points of UTF-8 text (see the .cpp for malformed input).
    void addGlyphs(const char* utf8, std::size_t length);
    void addGlyphs(const std::string& utf8) { addGlyphs(utf8.data(), utf8.size()); }

    bool addFallback(Font* font);
    bool removeFallback(Font* font);

    /**
     * Takes the font out of the context's registry (only when the registry still holds this
     * font under its name), out of every other registered font's fallback list and out of every
     * canvas that cached it, then deletes it.
     */
    void release();

    /// Callbacks run when a font of the context is released (canvases drop their caches).
    static void addReleaseListener(Context& context, const void* owner,
                                   std::function<void(Font*)> listener);
    static void removeReleaseListener(Context& context, const void* owner);
    /// Deletes every font registered in the context (at the context's end).
    static void releaseAll(Context& context);

    /// The built-in character lists (UTF-8): Hangul, kana, CJK ideographs.
    static const std::string& hangulList();
    static const std::string& kanaList();
    static const std::string& ideographList();

private:
    void buildAtlas();

    std::string mName;
    FontMetrics mMetrics;
    FontDescription mDescription;
    GlyphTable mGlyphs{16};
    KerningTable mKerning{16};
    filament::Texture* mAtlas = nullptr;             // owned
    filament::Material* mMaterial = nullptr;         // the context's
    filament::MaterialInstance* mInstance = nullptr; // owned
    Context* mContext = nullptr;
    FontFace* mFace = nullptr;     // owned
    std::vector<Font*> mFallbacks; // not owned
    std::uint8_t mPrepared = 0;
    float mAtlasWidth = 0.0f;
    float mAtlasHeight = 0.0f;
    std::int32_t mPageType = -1;
};

} // namespace Tarn
