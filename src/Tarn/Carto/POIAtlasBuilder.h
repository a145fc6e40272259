#pragma once

#include "Tarn/Carto/POIAtlas.h"
#include "Tarn/Carto/POIStyle.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarn {
class Context;
struct AtlasData;
}

namespace Tarn::Carto {

/**
 * Assembles a POI atlas: icons (an SVG or image source file, a style code, a name and a
 * POIStyle each) rendered into a page of distance-field vector icons and a page of coloured
 * disc map icons, with a glyph per icon and page, the icon's source file as an appendix
 * ("<name>_<code>") and the style set as JSON metadata. It saves the atlas with its ".0.png",
 * ".1.png" and ".style.json" companions, reloads atlas files as its source and makes runtime
 * atlases from its result.
 *
 * A fresh builder that loads an atlas is clean: its builds return the loaded atlas as stored.
 * Adding an icon or changing a size makes it modified, and a modified builder regenerates the
 * whole atlas from the icon sources (files with a path, else the stored appendices) at every
 * build. Failures are reported by result with a log line; the builder stays usable.
 * Main thread only; moves but does not copy.
 */
class POIAtlas::Builder {
public:
    Builder();
    ~Builder();
    Builder(Builder&& other) noexcept;
    Builder& operator=(Builder&& other) noexcept;
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    /// Stores the icon under its code, replacing an icon with the code; marks modified.
    Builder& addIcon(const std::string& name, std::int32_t code, const POIStyle& style,
                     const char* sourcePath);
    /// Erases the icon of the code; does not mark modified.
    Builder& removeIcon(std::int32_t code);
    /// The codes of the icons, in table order.
    void getCodes(std::vector<std::int32_t>& codes) const;
    /// Cell sizes in pixels of the vector-icon and map-icon pages; modified when changed.
    Builder& setVectorIconSize(std::int32_t size);
    Builder& setMapIconSize(std::int32_t size);
    std::int32_t vectorIconSize() const;
    std::int32_t mapIconSize() const;
    bool isModified() const;

    /**
     * Makes the atlas of the file (or block) the source: its sizes, its icons from the
     * metadata's styles and the sources in its appendices. False, the builder unchanged, when
     * the bytes are no atlas, lack the two variants and pages, or their metadata or appendix
     * names cannot be read.
     */
    bool loadAtlasFile(const char* path);
    bool loadAtlasMemory(const void* data, std::size_t size);

    /// The built atlas (owned by the builder), building it first when needed; null on failure.
    const AtlasData* build();
    /// Builds and makes a runtime atlas in the context (fonts named after name); the caller owns it.
    std::unique_ptr<POIAtlas> createAtlas(Context* context, const char* name);
    /// Builds and writes the atlas file and its three companions (all of them or none).
    bool save(const char* path);

    struct Internal;

private:
    std::unique_ptr<Internal> mInternal;
};

} // namespace Tarn::Carto
