#pragma once

#include <cstdint>
#include <string>

struct ImFontAtlas;

namespace Tarn::UI {

/**
 * A built Dear ImGui font atlas kept in a file, so that later starts skip rasterising thousands
 * of glyphs: the alpha texture, the white pixel and line UVs, the packed custom rectangles, and
 * each font's metrics and glyph table.
 *
 * The key covers what decides the result: the Dear ImGui version, the atlas build settings and,
 * per font source, its size in pixels, glyph ranges, merge and spacing settings and its data
 * (length and the bytes at both ends). A file with another key, a different number of fonts or
 * a truncated body is not used. Main thread.
 *
 *     ImFontAtlas atlas;
 *     atlas.AddFontFromMemoryTTF(...);            // fonts added, not built
 *     const std::uint32_t key = FontAtlasCache::Key(atlas);
 *     if (!FontAtlasCache::Load(atlas, key, file)) {
 *         atlas.Build();
 *         FontAtlasCache::Save(atlas, key, file);
 *     }
 */
class FontAtlasCache {
public:
    /// The key of an atlas whose fonts are added (their data still attached).
    static std::uint32_t Key(const ImFontAtlas& atlas);
    /// Writes a built atlas that still holds its alpha pixels; the previous file is replaced
    /// only once the new one is complete. False (with a log line) when it cannot be written.
    static bool Save(const ImFontAtlas& atlas, std::uint32_t key, const std::string& path);
    /// Makes an atlas whose fonts are added but not built into the built atlas of the file.
    /// False, leaving the atlas as it was, when the file is missing, of another key or damaged.
    static bool Load(ImFontAtlas& atlas, std::uint32_t key, const std::string& path);
};

} // namespace Tarn::UI
