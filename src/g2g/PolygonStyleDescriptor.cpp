/*
 * Builds PolygonStyleDescriptor records by two routes. From export options, MakeStyleDescriptor
 * runs a choice's colour through Saturate and Shade and scales its depthRank, which
 * RankEnabledLayers must have set beforehand for enabled choices. From a settings file,
 * ReadPolygonStyleTable takes finished colours out of JSON and derives depth from the array
 * position and the process-wide ConverterConfig.
 */
#include "g2g/PolygonStyleDescriptor.h"

#include <algorithm>

#include "g2g/ConverterConfig.h"
#include "g2g/JsonRead.h"

namespace g2g {

using namespace JsonRead;

// The largest channel stays put while the others move towards it for a saturation below 1 and away
// from it above 1. With (0.8, 0.4, 0.2) and 0.5 the result is (0.8, 0.6, 0.5); with 0 all channels
// become 0.8.
std::array<float, 3> Saturate(const std::array<float, 3>& colour, float saturation) {
    const float m = std::max({colour[0], colour[1], colour[2]});
    std::array<float, 3> result{};
    for (int c = 0; c < 3; ++c) {
        result[c] = (colour[c] - m) * saturation + m;
    }
    return result;
}

// Enabled layers 2, 5, 5 and 9 reduce to the list 2, 5, 9, so n is 3 and the ranks are -2, -1, -1
// and 0: gaps cost no depth, and choices of one layer share a rank.
void RankEnabledLayers(std::vector<LayerStyleChoice>& choices) {
    std::vector<std::int32_t> indices;
    for (const LayerStyleChoice& choice : choices) {
        if (choice.enabled) {
            indices.push_back(choice.layerIndex);
        }
    }
    // std::unique drops only adjacent repeats and lower_bound needs sorted input, so the sort
    // comes first.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    const auto n = static_cast<std::int32_t>(indices.size());
    for (LayerStyleChoice& choice : choices) {
        if (choice.enabled) {
            const auto k = static_cast<std::int32_t>(
                    std::lower_bound(indices.begin(), indices.end(), choice.layerIndex) -
                    indices.begin());
            choice.depthRank = k - (n - 1);
        }
    }
}

namespace {
std::array<float, 4> Shade(const std::array<float, 3>& rgb, float factor, float alpha) {
    return {rgb[0] * factor, rgb[1] * factor, rgb[2] * factor, alpha};
}
} // namespace

void MakeStyleDescriptor(const GlbExportOptions& options, const LayerStyleChoice& choice,
                         PolygonStyleDescriptor& descriptor) {
    // Tested before the reset below, so an unsupported kind leaves the caller's descriptor as it
    // was.
    if (choice.kind < POLYGON_STYLE_FILL || choice.kind > POLYGON_STYLE_VOLUME) {
        return;
    }
    const std::array<float, 3> rgb = Saturate(choice.colour, options.saturation);
    const float a = options.matAlpha;
    // Back to defaults, so a reused descriptor keeps no field of its former kind, such as a wall's
    // outline.
    descriptor = PolygonStyleDescriptor();
    descriptor.kind = choice.kind;
    descriptor.innerColor = Shade(rgb, 1.0f, a);
    // RankEnabledLayers gives ranks of 0 and below: rank -2 with a depthDiff of 0.5 gives -1.
    descriptor.depthOffset = static_cast<float>(choice.depthRank) * options.depthDiff;
    switch (choice.kind) {
    case POLYGON_STYLE_STROKE:
        descriptor.strokeColor = Shade(rgb, options.strokeShade, a);
        descriptor.strokeWidth = options.strokeWidth;
        break;
    case POLYGON_STYLE_WALL:
        descriptor.strokeColor = Shade(rgb, options.wallStrokeShade, a);
        descriptor.strokeWidth = options.wallStrokeWidth;
        descriptor.outlineColor = Shade(rgb, options.wallOutlineShade, a);
        descriptor.outlineWidth = options.wallOutlineWidth;
        descriptor.lightDir = options.lightDir;
        descriptor.sideBaseColor = Shade(rgb, options.wallSideMin, a);
        // Holds the difference, so base plus range comes to wallSideMax: limits of 0.25 and 0.75
        // give factors of 0.25 and 0.5.
        descriptor.sideRangeColor = Shade(rgb, options.wallSideMax - options.wallSideMin, a);
        descriptor.extrusionTop = options.wallTop;
        break;
    case POLYGON_STYLE_VOLUME:
        descriptor.lightDir = options.lightDir;
        descriptor.sideBaseColor = Shade(rgb, options.volumeSideMin, a);
        descriptor.sideRangeColor = Shade(rgb, options.volumeSideMax - options.volumeSideMin, a);
        descriptor.extrusionTop = options.volumeTop;
        break;
    default: break;
    }
}

namespace {
template <std::size_t N> std::array<float, N> ReadFloats(const Json& value) {
    std::array<float, N> result{};
    for (std::size_t i = 0; i < N; ++i) {
        result[i] = Number(Element(value, i));
    }
    return result;
}

// The match is exact, including case; an unknown name is no error but gives kind 0.
std::int32_t KindOfName(const std::string& name) {
    if (name == "Fill") {
        return POLYGON_STYLE_FILL;
    }
    if (name == "Stroke") {
        return POLYGON_STYLE_STROKE;
    }
    if (name == "Wall") {
        return POLYGON_STYLE_WALL;
    }
    if (name == "Volume") {
        return POLYGON_STYLE_VOLUME;
    }
    return POLYGON_STYLE_NONE;
}

// Splits the file's single side colour into both shades: a channel of 1 becomes a base of 0.2 and
// a range of 0.6, so it peaks at 0.8. Alpha is copied unscaled to both.
void ReadExtrusion(const Json& element, PolygonStyleDescriptor& descriptor) {
    descriptor.lightDir = ReadFloats<3>(Member(element, "lightDir"));
    const std::array<float, 4> side = ReadFloats<4>(Member(element, "extrusionSideColor"));
    for (int c = 0; c < 3; ++c) {
        descriptor.sideBaseColor[c] = static_cast<float>(0.2 * static_cast<double>(side[c]));
        descriptor.sideRangeColor[c] = static_cast<float>(0.6 * static_cast<double>(side[c]));
    }
    descriptor.sideBaseColor[3] = side[3];
    descriptor.sideRangeColor[3] = side[3];
    descriptor.extrusionTop = Number(Member(element, "extrusionTop"));
}
} // namespace

// The table is emptied first and grows per element, so an error thrown midway leaves it holding
// just the elements already read.
void ReadPolygonStyleTable(std::vector<PolygonStyleDescriptor>& table, const Json& descriptors) {
    table.clear();
    // A null value and an empty object have no elements; any other non-array raises the
    // library's "cannot use operator[] with a numeric argument" at its first element.
    const std::size_t count = descriptors.size();
    table.reserve(count);
    const float depthDiff = GetConverterConfig().depthDiff;
    for (std::size_t i = 0; i < count; ++i) {
        const Json& element = Element(descriptors, i);
        RequireObject(element);
        PolygonStyleDescriptor descriptor;
        descriptor.kind = KindOfName(String(Member(element, "type")));
        // Elements of kind 0 use up a depth step too: with a depthDiff of 0.5, element 3 lies at
        // 1.5 whatever came before it.
        descriptor.depthOffset = static_cast<float>(i) * depthDiff;
        switch (descriptor.kind) {
        case POLYGON_STYLE_FILL:
            descriptor.innerColor = ReadFloats<4>(Member(element, "innerColor"));
            break;
        case POLYGON_STYLE_STROKE:
            descriptor.innerColor = ReadFloats<4>(Member(element, "innerColor"));
            descriptor.strokeColor = ReadFloats<4>(Member(element, "strokeColor"));
            descriptor.strokeWidth = Number(Member(element, "strokeWidth"));
            break;
        case POLYGON_STYLE_WALL:
            descriptor.innerColor = ReadFloats<4>(Member(element, "innerColor"));
            descriptor.strokeColor = ReadFloats<4>(Member(element, "strokeColor"));
            descriptor.strokeWidth = Number(Member(element, "strokeWidth"));
            descriptor.outlineColor = ReadFloats<4>(Member(element, "outlineColor"));
            descriptor.outlineWidth = Number(Member(element, "outlineWidth"));
            ReadExtrusion(element, descriptor);
            break;
        case POLYGON_STYLE_VOLUME:
            descriptor.innerColor = ReadFloats<4>(Member(element, "innerColor"));
            ReadExtrusion(element, descriptor);
            break;
        default: break;
        }
        // Stored even with kind 0, because MakePolygonStyle looks descriptors up by layer index
        // and a dropped element would shift the later ones.
        table.push_back(descriptor);
    }
}

} // namespace g2g
