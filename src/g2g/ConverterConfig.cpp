/*
 * Holds the one settings object shared by the conversion stages and the two ways of filling it:
 * from the options of an export, or from a JSON settings file. Both end with a style table indexed
 * by layer. The file route derives the depth direction from the transform it has read, while the
 * export route copies the direction it is given. Nothing here locks the shared object, so it must
 * not be rewritten while a conversion reads it.
 */
#include "g2g/ConverterConfig.h"

#include <cmath>
#include <fstream>
#include <iomanip>
#include <iostream>

#include "g2g/JsonRead.h"

namespace g2g {

using namespace JsonRead;

// Returns a reference to the object itself, so a caller's change is seen by all later readers.
ConverterConfig& GetConverterConfig() {
    static ConverterConfig config;
    return config;
}

void PublishConverterConfig(GlbExportOptions& options) {
    ConverterConfig& config = GetConverterConfig();
    config.pbrMetallic = options.pbrMetallic;
    config.pbrRoughness = options.pbrRoughness;
    config.matAlpha = options.matAlpha;
    config.depthDiff = options.depthDiff;
    config.depthDirection = options.depthDirection;
    config.transform = options.transform;
    config.styleDoorWidth = options.doorWidth;

    // Cleared before the early return below, so an export without layer choices does not inherit
    // the styles of the previous one.
    config.styleTable.clear();
    std::int32_t largest = -1;
    for (const LayerStyleChoice& choice : options.layers) {
        largest = std::max(largest, choice.layerIndex);
    }
    if (largest < 0) {
        return;
    }
    // Disabled choices count towards the size too: choices for layers 0 and 3 give four entries,
    // and 1 and 2 stay at the default descriptor. Negative indices are ignored.
    config.styleTable.assign(static_cast<std::size_t>(largest) + 1, PolygonStyleDescriptor());
    // Ranking comes before the loop because MakeStyleDescriptor is handed each choice with its
    // rank already set.
    RankEnabledLayers(options.layers);
    for (const LayerStyleChoice& choice : options.layers) {
        if (choice.enabled && choice.layerIndex >= 0) {
            PolygonStyleDescriptor& entry =
                    config.styleTable[static_cast<std::size_t>(choice.layerIndex)];
            // A later choice of the same index replaces the earlier one, also by leaving kind 0.
            entry = PolygonStyleDescriptor();
            MakeStyleDescriptor(options, choice, entry);
        }
    }
}

// For the transform {1, 0, 0, 0, 0, -1} the columns are (1, 0, 0) and (0, 0, -1), and their cross
// product is (0, 1, 0). Swapping the columns would flip the sign and stack the layers the other
// way.
std::array<float, 3> DepthDirectionOf(const std::array<float, 6>& t) {
    // Columns (t0, t2, t4) and (t1, t3, t5).
    const std::array<float, 3> direction{t[2] * t[5] - t[4] * t[3], t[4] * t[1] - t[0] * t[5],
                                         t[0] * t[3] - t[2] * t[1]};
    const float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                   direction[2] * direction[2]);
    // Written as a negation so that a NaN length also takes this branch; parallel or zero columns
    // give length 0, and dividing by it is avoided.
    if (!(length > 0.0f)) {
        return direction;
    }
    return {direction[0] / length, direction[1] / length, direction[2] / length};
}

bool ReadConverterConfig(ConverterConfig& config, const std::filesystem::path& path) {
    std::ifstream in(path);
    const Json document = Json::parse(in);
    bool result = true;

    // A copy, so that it can be replaced below without touching the parsed document. The size of a
    // null is 0 and of a plain number 1, so both fall back to the current transform.
    Json transform = Member(document, "transform");
    if (transform.size() != 6) {
        std::cerr << "\x1b[1;34mWarning: \x1b[0m"
                  << "Config.json::transform array size != 6. Using default value." << std::endl;
        transform = Json::array();
        for (float value : config.transform) {
            transform.push_back(static_cast<double>(value));
        }
        result = false;
    }

    config.outputGeom = Boolean(Member(document, "outputGeom "));
    config.outputPOI = Boolean(Member(document, "outputPOI"));
    config.outputGraph = Boolean(Member(document, "outputGraph"));
    config.colorize = Boolean(Member(document, "colorize"));
    config.unlit = Boolean(Member(document, "unlit"));
    config.pbrMetallic = Number(Member(document, "pbrMetallic"));
    config.pbrRoughness = Number(Member(document, "pbrRoughness"));
    config.matAlpha = Number(Member(document, "matAlpha"));
    config.depthDiff = Number(Member(document, "depthDiff"));

    // An object with six members passes the size test above; this rejects it before it is read by
    // position.
    RequireArray(transform);
    for (std::size_t i = 0; i < 6; ++i) {
        config.transform[i] = Number(Element(transform, i));
    }

    // The entries are merged: a format the file does not name keeps its present value, and an
    // unfamiliar name is added to the map.
    const Json& formats = Member(document, "format");
    for (auto entry = formats.begin(); entry != formats.end(); ++entry) {
        config.format[entry.key()] = Boolean(entry.value());
    }

    const Json& extrusion = Member(document, "extrusion");
    config.extrusion.use = Boolean(Member(extrusion, "use"));
    config.extrusion.offsetOut = Number(Member(extrusion, "offsetOut"));
    config.extrusion.offsetIn = Number(Member(extrusion, "offsetIn"));
    config.extrusion.height = Number(Member(extrusion, "height"));
    config.extrusion.doorWidth = Number(Member(extrusion, "doorWidth"));
    // A colour without exactly four elements is passed over silently and does not change the
    // result. The values are gathered in a local vector first, so an error on a mistyped element
    // leaves the old colour whole.
    const Json& color = Member(extrusion, "color");
    if (color.size() == 4) {
        RequireArray(color);
        std::vector<float> values;
        for (std::size_t i = 0; i < 4; ++i) {
            values.push_back(Number(Element(color, i)));
        }
        config.extrusion.color = std::move(values);
    }
    config.extrusion.unlit = Boolean(Member(extrusion, "unlit"));

    // Has to follow the transform loop, since the direction depends on all six values.
    config.depthDirection = DepthDirectionOf(config.transform);

    const Json& style = Member(document, "style");
    config.styleDoorWidth = Number(Member(style, "doorWidth"));
    ReadPolygonStyleTable(config.styleTable, Member(style, "descriptor"));
    return result;
}

void PrintConverterConfig(const ConverterConfig& config, std::ostream& out) {
    out << std::boolalpha;
    out << "Converter Configurations:" << std::endl;
    out << " - Output Geometry: " << config.outputGeom << std::endl;
    out << " - Output POI     : " << config.outputPOI << std::endl;
    out << " - Output Graph   : " << config.outputGraph << std::endl;
    out << " - Use Colors: " << config.colorize << std::endl;
    out << " - Unlit: " << config.unlit << std::endl;
    out << " - PBR metallic  constant: " << config.pbrMetallic << std::endl;
    out << " - PBR roughness constant: " << config.pbrRoughness << std::endl;
    out << " - layer alpha channel   : " << config.matAlpha << std::endl;
    out << " - Depth difference between layers   : " << config.depthDiff << std::endl;
    out << " - Depth difference direction        : [" << config.depthDirection[0] << ", "
        << config.depthDirection[1] << ", " << config.depthDirection[2] << "]" << std::endl;
    out << " - Transform from from geojson to glb:" << std::endl;
    // Row 2, for example, prints elements 4 and 5. The width applies to one insertion only, hence
    // the repeated setw.
    for (int row = 0; row < 3; ++row) {
        out << "    [ " << std::setw(13) << config.transform[row * 2] << ", " << std::setw(13)
            << config.transform[row * 2 + 1] << " ]" << std::endl;
    }
    out << "Output formats: ";
    for (const auto& [name, enabled] : config.format) {
        if (enabled) {
            out << name << ' ';
        }
    }
    out << std::endl;
}

} // namespace g2g
