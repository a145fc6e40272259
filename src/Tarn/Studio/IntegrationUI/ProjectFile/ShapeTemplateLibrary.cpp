#include "Tarn/Studio/IntegrationUI/ProjectFile/ShapeTemplateLibrary.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Embedded/ShapeTemplates.h"
#include "Tarn/Logger.h"
#include "Tarn/UUIDGenerator.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/FeatureDeserializer.h"

namespace Tarn::Studio::IntegrationUI {

using filament::math::double3;

void ExpandBoundsByPoints(double box[6], const double3* points, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            box[axis] = std::min(box[axis], points[i][axis]);
            box[axis + 3] = std::max(box[axis + 3], points[i][axis]);
        }
    }
}

ShapeTemplateLibrary::ShapeTemplateLibrary() {
    reset();
}

ShapeTemplateLibrary& ShapeTemplateLibrary::Get() {
    static ShapeTemplateLibrary library;
    return library;
}

namespace {
// The built-in set is there before the program's entry runs.
const bool gBuiltInTemplatesLoaded = (ShapeTemplateLibrary::Get(), true);
} // namespace

void ShapeTemplateLibrary::reset() {
    templates.clear();
    current = -1;
    const auto bytes = Embedded::ShapeTemplates();
    loadGeoJSONBytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool ShapeTemplateLibrary::loadGeoJSONBytes(const char* bytes, std::size_t length) {
    std::istringstream stream(std::string(bytes, length));
    return loadGeoJSON(stream);
}

bool ShapeTemplateLibrary::loadGeoJSON(std::istream& stream) {
    const nlohmann::json document = nlohmann::json::parse(stream, nullptr, false);
    if (document.is_discarded()) {
        Logger::Instance().Log(4, "ShapeTemplateLibrary::loadGeoJSON() -> not a JSON text");
        return false;
    }
    const nlohmann::json* features = nullptr;
    if (document.is_object()) {
        auto found = document.find("features");
        features = found != document.end() ? &*found : nullptr;
    }
    if (features != nullptr) {
        std::vector<const nlohmann::json*> elements;
        if (features->is_array() || features->is_object()) {
            for (const nlohmann::json& element : *features) elements.push_back(&element);
        } else {
            elements.push_back(features);
        }
        templates.reserve(templates.size() + elements.size());
        Impl::FeatureDeserializerD reader;
        for (const nlohmann::json* element : elements) {
            ShapeTemplate& shape = templates.emplace_back();
            if (!reader.deserialize(*element) || !reader.fill(shape.feature)) {
                continue;
            }
            auto& vertices = shape.feature.vertices;
            constexpr double kMax = std::numeric_limits<double>::max();
            double box[6] = {kMax, kMax, kMax, -kMax, -kMax, -kMax};
            ExpandBoundsByPoints(box, vertices.data(), vertices.size());
            const double3 shift{box[0], box[1], box[5]};
            for (double3& v : vertices) v -= shift;
            auto properties = element->find("properties");
            if (properties == element->end() || !properties->is_object()) {
                continue;
            }
            auto name = properties->find("name");
            shape.name = name != properties->end() && name->is_string()
                                 ? name->get<std::string>()
                                 : "Template #" + std::to_string(templates.size());
            auto uuid = properties->find("uuid");
            if (uuid != properties->end() && uuid->is_string()) {
                shape.uuid = uuid->get<std::string>();
            } else if (!vertices.empty()) {
                // The first vertex's x and y doubles as the identity of an unnamed drawing.
                shape.uuid = EncodeBase64(&vertices.front(), 16);
            }
            auto conjunction = properties->find("conjunction");
            shape.conjunction = conjunction != properties->end() && conjunction->is_boolean() &&
                                conjunction->get<bool>();
        }
    }
    const auto n = static_cast<std::int32_t>(templates.size());
    const std::int32_t c = current == -1 ? 0 : current;
    current = n == 0 ? -1 : n == 1 ? 0 : (n + c % n) % n;
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
