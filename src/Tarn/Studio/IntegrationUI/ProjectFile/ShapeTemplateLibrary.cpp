/*
 * Turns GeoJSON features into stamp templates and keeps them in one shared list with a selected
 * index. The embedded set, streams and user files all end in loadGeoJSONBytes, which parses the
 * text, has the feature reader fill one template per element, shifts the drawing to the origin and
 * gives it a name and an identity. It only appends, so the index is brought back into range after
 * each load. The user-file path runs its own strict check of the whole text first, because the
 * shared loader tolerates elements that the reader refuses.
 */
#include "Tarn/Studio/IntegrationUI/ProjectFile/ShapeTemplateLibrary.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "Embedded/ShapeTemplates.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/DomValue.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/FeatureDeserializer.h"

namespace Tarn::Studio::IntegrationUI {

using filament::math::double3;

// The box has to hold values on entry, because each point is only compared with what is there. A
// caller starting afresh passes minima of +max and maxima of -max, so the first point sets both
// ends: (2, 3, 1) gives 2, 3, 1, 2, 3, 1. With a count of 0 the box stays as it was.
void ExpandBoundsByPoints(double box[6], const double3* points, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            box[axis] = std::min(box[axis], points[i][axis]);
            box[axis + 3] = std::max(box[axis + 3], points[i][axis]);
        }
    }
}

ShapeTemplateLibrary::ShapeTemplateLibrary() { reset(); }

// The function-local static is built on the first call, so code running during static
// initialisation of another source file can call this before the constant below is set.
ShapeTemplateLibrary& ShapeTemplateLibrary::Get() {
    static ShapeTemplateLibrary library;
    return library;
}

namespace {
// The built-in set is there before the program's entry runs.
const bool gBuiltInTemplatesLoaded = (ShapeTemplateLibrary::Get(), true);
} // namespace

// The index goes back to -1 before the load, which then selects entry 0 of the new list instead of
// carrying the old choice over.
void ShapeTemplateLibrary::reset() {
    templates.clear();
    current = -1;
    const auto bytes = Embedded::ShapeTemplates();
    loadGeoJSONBytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool ShapeTemplateLibrary::loadGeoJSON(std::istream& stream) {
    const std::string bytes((std::istreambuf_iterator<char>(stream)),
                            std::istreambuf_iterator<char>());
    return loadGeoJSONBytes(bytes.data(), bytes.size());
}

bool ShapeTemplateLibrary::loadGeoJSONBytes(const char* bytes, std::size_t length) {
    // The elements collected below point into this parser's memory, so it has to outlive the loop
    // that reads them. The `true` lets simdjson copy the text into a padded buffer, so callers
    // need not supply the padding.
    simdjson::dom::parser parser;
    simdjson::dom::element document;
    if (parser.parse(bytes, length, true).get(document) != simdjson::SUCCESS) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "ShapeTemplateLibrary::loadGeoJSON() -> not a JSON text");
        return false;
    }
    std::vector<simdjson::dom::element> elements;
    simdjson::dom::element features;
    // A document without "features" is no error here: nothing is appended and the result is still
    // true.
    if (Dom::Member(document, "features", features)) {
        Dom::ForEachElement(features, [&](const simdjson::dom::element& element, std::size_t) {
            elements.push_back(element);
        });
    }
    templates.reserve(templates.size() + elements.size());
    Impl::FeatureDeserializerD reader;
    for (const simdjson::dom::element& element : elements) {
        // The entry is appended before the reader runs, so a refused feature still takes a place
        // in the list. The numbers in "Template #" names therefore match list positions: if the
        // second of three is refused, the third is still number 3 in a list that began empty.
        ShapeTemplate& shape = templates.emplace_back();
        if (!reader.deserialize(element) || !reader.fill(shape.feature)) {
            continue;
        }
        auto& vertices = shape.feature.vertices;
        constexpr double kMax = std::numeric_limits<double>::max();
        double box[6] = {kMax, kMax, kMax, -kMax, -kMax, -kMax};
        ExpandBoundsByPoints(box, vertices.data(), vertices.size());
        // Minimum x and y but maximum z: the highest point lands on height 0 and the rest lies
        // below. Heights 1 to 4 become -3 to 0.
        const double3 shift{box[0], box[1], box[5]};
        for (double3& v : vertices) v -= shift;
        simdjson::dom::element properties, value;
        std::string_view text;
        // A drawing without a name of its own is offered by its place in the list, whether its
        // feature has properties or not: an empty name would be a blank row in the Template combo.
        if (!Dom::Member(element, "properties", properties) || !properties.is_object()) {
            shape.name = "Template #" + std::to_string(templates.size());
            continue;
        }
        // A blank name ("", or spaces alone) would be a blank row too.
        const bool named = Dom::Member(properties, "name", value) && Dom::Text(value, text) &&
                           text.find_first_not_of(" \t\r\n") != std::string_view::npos;
        shape.name = named ? std::string(text) : "Template #" + std::to_string(templates.size());
        // A "uuid" text is taken as it stands. The fallback encodes 16 bytes, two doubles, after
        // the shift, so it reflects the position relative to the drawing's own corner and not the
        // place in the source file.
        if (Dom::Member(properties, "uuid", value) && Dom::Text(value, text)) {
            shape.uuid = std::string(text);
        } else if (!vertices.empty()) {
            // The first vertex's x and y doubles as the identity of an unnamed drawing.
            shape.uuid = EncodeBase64(&vertices.front(), 16);
        }
        bool conjunction = false;
        // A missing or non-boolean "conjunction" counts as false.
        shape.conjunction = Dom::Member(properties, "conjunction", value) &&
                            value.get_bool().get(conjunction) == simdjson::SUCCESS && conjunction;
    }
    const auto n = static_cast<std::int32_t>(templates.size());
    // Keeps the selection inside the list. With nothing selected the first entry is chosen;
    // otherwise the index wraps around: for 7 entries, 5 stays 5, 9 becomes 2 and -3 becomes 4,
    // the added n making up for the negative remainder. An empty list gives -1.
    const std::int32_t c = current == -1 ? 0 : current;
    current = n == 0 ? -1 : n == 1 ? 0 : (n + c % n) % n;
    return true;
}

bool ShapeTemplateLibrary::loadFile(const std::string& path, std::string* error) {
    // Logs the reason, hands it to the caller when asked for, and returns false so that each check
    // can end in a single return. On success `error` is not written.
    auto refuse = [&](const std::string& reason) {
        Logger::Instance().Log(LogLevel::Warning,
                               "ShapeTemplateLibrary::loadFile() -> malformed template file : {} "
                               "({})",
                               path, reason);
        if (error != nullptr) *error = reason;
        return false;
    };
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        Logger::Instance().Log(LogLevel::Warning,
                               "ShapeTemplateLibrary::loadFile() -> cannot open file : {}", path);
        if (error != nullptr) *error = "cannot open file";
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    // Checked whole before anything is added, so a bad file leaves the list as it was.
    simdjson::dom::parser parser;
    simdjson::dom::element document, value, features;
    std::string_view text;
    if (parser.parse(bytes.data(), bytes.size(), true).get(document) != simdjson::SUCCESS)
        return refuse("not a JSON text");
    if (!Dom::Member(document, "type", value) || !Dom::Text(value, text) ||
        text != "FeatureCollection")
        return refuse("not a FeatureCollection");
    if (!Dom::Member(document, "features", features) || !features.is_array())
        return refuse("no \"features\" array");
    std::size_t count = 0;
    std::string reason;
    Impl::FeatureDeserializerD reader;
    Dom::ForEachElement(features, [&](const simdjson::dom::element& element, std::size_t index) {
        ++count;
        // The callback cannot stop the iteration, so later elements are skipped here and the first
        // bad feature is the one reported.
        if (!reason.empty()) return;
        Impl::Feature<double, std::uint32_t> feature;
        // Stricter than the loader: the feature must also have vertices and at least one of the
        // two flag bits in the mask 6. The feature filled here is thrown away.
        if (!reader.deserialize(element) || !reader.fill(feature) || feature.vertices.empty() ||
            (feature.flags & 6u) == 0) {
            reason = "feature " + std::to_string(index) + " is not a line or polygon drawing";
        }
    });
    if (!reason.empty()) return refuse(reason);
    if (count == 0) return refuse("no features");
    // The text is parsed a second time by the common loader, which does the appending.
    return loadGeoJSONBytes(bytes.data(), bytes.size());
}

} // namespace Tarn::Studio::IntegrationUI
