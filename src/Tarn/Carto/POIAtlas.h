#pragma once

#include "Tarn/Carto/POIStyle.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarn {
class Context;
class Font;
struct AtlasData;
}

namespace Tarn::Carto {

/**
 * A POI icon atlas made ready for drawing in one engine context: a vector-icon font (distance
 * fields, variant 0) and a map-icon font (coloured disc badges, variant 1) registered in the
 * context, in which every POI style code is a code point whose glyph is that style's icon,
 * with the icon names and styles of the codes. Made by POIAtlas::Builder::createAtlas (the
 * caller owns it) or by LoadDefault (the context owns it; test isDefault before destroying an
 * atlas). Nothing changes after construction. Main thread only.
 */
class POIAtlas {
public:
    class Builder;

    /// The fallback code point of every POI atlas font; its style is the fallback style.
    static constexpr std::int32_t kFallbackCode = -450500;

    /// An empty atlas for the context: no fonts, empty tables, not default.
    explicit POIAtlas(Context* context);
    /// Releases both fonts from the context.
    ~POIAtlas();
    POIAtlas(const POIAtlas&) = delete;
    POIAtlas& operator=(const POIAtlas&) = delete;

    /// The codes of the atlas's icons, ascending.
    const std::vector<std::int32_t>& getEntries() const noexcept;
    /// The map-icon font.
    Font* getTexture() const noexcept;
    /// The vector-icon font.
    Font* getVectorTexture() const noexcept;
    /// The icon name of the code (valid while the atlas lives), or null.
    const char* getStyleName(std::int32_t code) const;
    /// The code of the icon name, or 0.
    std::int32_t getCode(const char* name) const;
    bool contains(std::int32_t code) const;
    /// The style of the code, else the style of the map-icon font's fallback code point, else null.
    const POIStyle* getStyle(std::int32_t code) const;
    bool isDefault() const noexcept;

    /**
     * The context's default atlas, built from the atlas compiled into the program at the first
     * call for the context and kept in its shared data ("Carto::poi_atlas_default") for the
     * context's lifetime (null only for a null context). Defined in tarn_carto_default, which
     * holds the built-in atlas.
     */
    static POIAtlas* LoadDefault(Context* context);

private:
    friend class Builder;
    /**
     * Registers and prepares the fonts "Carto::poi_vector_icon_<name>" and
     * "Carto::poi_map_icon_<name>" (names cut at 63 bytes) over the atlas, reads the styles of
     * its metadata and lists the icons (code, name; a later icon of a name wins its name).
     * Throws the JSON library's errors for bad metadata.
     */
    void construct(const char* name, const AtlasData& atlas,
                   const std::vector<std::pair<std::int32_t, std::string>>& icons);

    void markDefault() noexcept;

    struct Internal;
    std::unique_ptr<Internal> mInternal;
};

} // namespace Tarn::Carto
