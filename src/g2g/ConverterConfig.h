#pragma once

#include <array>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "g2g/GlbExportOptions.h"
#include "g2g/PolygonStyleDescriptor.h"

namespace g2g {

/// The "extrusion" block of a settings file: carried, read and kept, not used by the GLB output.
struct ExtrusionSettings {
    bool use = true;
    float offsetOut = 0.2f;
    float offsetIn = 0.2f;
    float height = 2.0f;
    float doorWidth = 0.5f;
    std::vector<float> color{1.0f, 1.0f, 1.0f, 1.0f};
    bool unlit = false;
};

/**
 * The converter's process-wide settings, read by every stage of a conversion. Each export
 * rewrites pbrMetallic, pbrRoughness, matAlpha, depthDiff, depthDirection, transform,
 * styleDoorWidth and the whole styleTable (PublishConverterConfig); the other fields keep their
 * values between exports.
 */
struct ConverterConfig {
    bool aggregateStyles = true; ///< one mesh per layer (true) or one per polygon (false)
    bool outputGeom = true;
    bool outputPOI = true;
    bool outputGraph = true;
    bool colorize = true;
    bool unlit = true; ///< materials use KHR_materials_unlit
    float pbrMetallic = 0.1f;
    float pbrRoughness = 0.9f;
    float matAlpha = 0.75f;
    float depthDiff = 0.001f;
    /// Unit normal of the map plane in glTF space: the normalised cross product of the two
    /// transform columns (stored unnormalised when its length is 0).
    std::array<float, 3> depthDirection{0.0f, 1.0f, 0.0f};
    /// Map (x, y) to glTF (t0 x + t1 y, t2 x + t3 y, t4 x + t5 y): three rows of two, row by row.
    /// The default sends x to X and y to -Z, so that glTF's Y points up.
    std::array<float, 6> transform{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f};
    std::map<std::string, bool> format{{"glb", true},  {"3ds", false}, {"3mf", false},
                                       {"dae", false}, {"fbx", false}, {"obj", false},
                                       {"ply", false}, {"stl", false}, {"stp", false},
                                       {"x", false},   {"x3d", false}};
    ExtrusionSettings extrusion;
    float styleDoorWidth = 0.5f;
    /// Indexed by layer index; a descriptor of kind 0 gives its layer no style.
    std::vector<PolygonStyleDescriptor> styleTable;
};

/// The process-wide settings, created with the defaults on first use.
ConverterConfig& GetConverterConfig();

/// Copies the options into the process-wide settings and rebuilds the style table: one entry per
/// layer index up to the largest chosen (kind 0 unless an enabled choice styles it), with the
/// depth ranks of the enabled layers. Sets the ranks in options.layers.
void PublishConverterConfig(GlbExportOptions& options);

/// The normalised cross product of the transform's two columns; unnormalised when its length is 0.
std::array<float, 3> DepthDirectionOf(const std::array<float, 6>& transform);

/**
 * Fills config from the JSON settings file at path. A "transform" without exactly 6 elements is
 * replaced by config's current transform after a warning on standard error, and the result is
 * false; otherwise true. Raises the JSON library's errors for an unreadable or malformed file and
 * for a missing or mistyped key; config is then partly filled.
 */
bool ReadConverterConfig(ConverterConfig& config, const std::filesystem::path& path);

/// Writes the settings block ("Converter Configurations:" and 15 lines) to out.
void PrintConverterConfig(const ConverterConfig& config, std::ostream& out);

} // namespace g2g
