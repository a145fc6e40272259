#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "Tarn/Core/Feature.h"
#include "Tarn/Format/FeatureFillOptions.h"

namespace Tarn::Studio::IntegrationUI {

/// A ready-made line drawing for the shape-stamping mode, moved so that it starts at the origin.
struct ShapeTemplate {
    std::string name;
    std::string uuid;
    bool conjunction = false; ///< the stamped copies are united into one shape
    Tarn::Impl::Feature<double, std::uint32_t> feature;
};

/**
 * The process-wide library of shape templates: the five built-in drawings ("Elevator",
 * "Escalator", "Moving Walkway", "Stairs", "Stairs (Criss-cross)"), and further templates read
 * from GeoJSON streams, with the selected index and the fill options of the stamping. Filled
 * during static initialisation; main thread only afterwards.
 */
class ShapeTemplateLibrary {
public:
    ShapeTemplateLibrary();
    ShapeTemplateLibrary(const ShapeTemplateLibrary&) = delete;
    ShapeTemplateLibrary& operator=(const ShapeTemplateLibrary&) = delete;

    /// The single library.
    static ShapeTemplateLibrary& Get();

    /**
     * Appends one template per element of the document's "features" (a feature the reader
     * refuses leaves an empty template), each moved so that its minimum easting and northing
     * are 0 and named by its "name" property, else "Template #" and its 1-based place in the
     * list. False, with the list unchanged and a log line, for a stream that is not JSON.
     */
    bool loadGeoJSON(std::istream& stream);
    bool loadGeoJSONBytes(const char* bytes, std::size_t length);
    static bool loadFromStream(std::istream& stream) { return Get().loadGeoJSON(stream); }
    static bool loadFromBytes(const char* bytes, std::size_t length) {
        return Get().loadGeoJSONBytes(bytes, length);
    }
    /**
     * Loads the templates of a GeoJSON file chosen by the user, all or none: the file must be a
     * FeatureCollection whose every feature is a line or polygon drawing the reader accepts.
     * Otherwise nothing is added (the templates offered so far, the built-in ones among them,
     * stay), `error` says why and one line is logged: "ShapeTemplateLibrary::loadFile() ->
     * cannot open file : {path}" or "... -> malformed template file : {path} ({reason})".
     */
    bool loadFile(const std::string& path, std::string* error = nullptr);
    /// Empties the list and loads the built-in templates again.
    void reset();

    /// The template at the current index; null when the index lies outside the list (also
    /// after the list shrank below it).
    const ShapeTemplate* currentTemplate() const {
        return current >= 0 && static_cast<std::size_t>(current) < templates.size()
                       ? &templates[static_cast<std::size_t>(current)]
                       : nullptr;
    }

    std::int32_t current = -1;
    std::vector<ShapeTemplate> templates;
    Tarn::Impl::FeatureFillOptions<double> fillOptions;
};

/// Grows a box (minimum x, y, z, then maximum x, y, z) so that it holds every point.
void ExpandBoundsByPoints(double box[6], const filament::math::double3* points, std::size_t count);

} // namespace Tarn::Studio::IntegrationUI
