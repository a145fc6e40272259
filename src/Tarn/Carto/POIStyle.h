#pragma once

#include <nlohmann/json_fwd.hpp>
#include <tsl/robin_map.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace Tarn::Carto {

/**
 * How the POIs of one style code are drawn: the tint of the icon, the label panel's
 * background and outline, and the label text's colour and outline. Colours are four bytes
 * red, green, blue, alpha packed as r | g << 8 | b << 16 | a << 24.
 *
 * In a style set (JSON) every element is an object with "code", "name" and the seven fields
 * under their own names, colours as arrays [r, g, b, a].
 */
struct POIStyle {
    std::uint32_t iconColor = 0;
    std::uint32_t panelBackgroundColor = 0;
    std::uint32_t panelOutlineColor = 0;
    float panelOutlineThickness = 0.0f;
    std::uint32_t textColor = 0;
    std::uint32_t textOutlineColor = 0;
    float textOutlineThickness = 0.0f;

    /// The record a style-set element is read over: white icon and text, grey panel with a
    /// 2-pixel white outline, grey text outline of width 0.
    static POIStyle ElementDefaults();

    static constexpr std::uint32_t Rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b,
                                        std::uint32_t a) {
        return (r & 0xffu) | (g & 0xffu) << 8 | (b & 0xffu) << 16 | (a & 0xffu) << 24;
    }
    bool operator==(const POIStyle&) const = default;
};

/// Styles by POI style code.
using POIStyleTable = tsl::robin_map<std::int32_t, POIStyle>;

/**
 * Reads a style-set file into the table (emptied first) and returns it. The JSON library's
 * errors propagate: a file that cannot be opened reads as empty text and fails to parse.
 */
POIStyleTable& LoadPOIStyles(POIStyleTable& table, const std::string& path);
/// The same for a style-set text held in memory.
POIStyleTable& LoadPOIStylesFromMemory(POIStyleTable& table, const void* bytes, std::size_t size);
/**
 * Fills the table (emptied first) from the elements under "styles" (null: none; an array or
 * an object: its values; anything else: itself), each read over POIStyle::ElementDefaults();
 * a later element with a code replaces an earlier one. Fields an element lacks keep their
 * starting values. The JSON library's type errors propagate, leaving the elements read so far.
 */
POIStyleTable& ReadPOIStyles(POIStyleTable& table, const nlohmann::json& root);
/// Reads the seven style fields of one element over the style; true.
bool ReadPOIStyle(const nlohmann::json& element, POIStyle& style);
/// The style-set element of one icon: the seven fields, "name" and "code".
void WritePOIStyle(nlohmann::json& element, const std::string& name, std::int32_t code,
                   const POIStyle& style);
/// Reads "code" as the JSON library converts a number to int32 (booleans 0 or 1, reals truncated).
std::int32_t ReadPOIStyleCode(const nlohmann::json& element);

} // namespace Tarn::Carto
