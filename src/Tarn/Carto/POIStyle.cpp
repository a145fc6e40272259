/*
 * Converts between style-set JSON and POIStyle records. The file loader passes its text to the
 * memory loader, which parses it for ReadPOIStyles; there each element is laid over the defaults
 * and stored by code. WritePOIStyle produces one element in the same form. Nothing here catches
 * the JSON library's exceptions, so callers must.
 */
#include "Tarn/Carto/POIStyle.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <iterator>

namespace Tarn::Carto {

namespace {

using nlohmann::json;

// The low 8 bits of the component's integer value (reals are truncated first).
std::uint32_t ComponentByte(const json& value) {
    if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        // Casting a double beyond the int64 range is undefined, so such values give 0 first.
        // Others wrap: 300.7 becomes 300, then 44.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return 0;
        return static_cast<std::uint32_t>(static_cast<std::int64_t>(d) & 0xff);
    }
    return static_cast<std::uint32_t>(value.get<std::int64_t>() & 0xff);
}

void ReadColor(const json& element, const char* key, std::uint32_t& color) {
    const auto found = element.find(key);
    if (found == element.end()) return;
    const json& value = *found;
    if (!value.is_array()) (void)value[0]; // the library's own type error for a non-array
    // Works on a copy, so a component that throws leaves the colour untouched. A short array keeps
    // the remaining channels: [10, 20] over opaque white gives 10, 20, 255, 255.
    std::uint32_t c = color;
    for (std::size_t i = 0; i < 4 && i < value.size(); ++i) {
        c = (c & ~(0xffu << (8 * i))) | ComponentByte(value[i]) << (8 * i);
    }
    color = c;
}

void ReadThickness(const json& element, const char* key, float& thickness) {
    const auto found = element.find(key);
    if (found != element.end()) thickness = found->get<float>();
}

json ColorJson(std::uint32_t c) {
    // Red sits in the lowest byte: 0xff804020 becomes [32, 64, 128, 255].
    return json::array({c & 0xffu, (c >> 8) & 0xffu, (c >> 16) & 0xffu, c >> 24});
}

} // namespace

// Unlike a default-constructed POIStyle, whose colours all have alpha 0, this record keeps fields
// an element leaves out visible.
POIStyle POIStyle::ElementDefaults() {
    POIStyle s;
    s.iconColor = Rgba(255, 255, 255, 255);
    s.panelBackgroundColor = Rgba(128, 128, 128, 255);
    s.panelOutlineColor = Rgba(255, 255, 255, 255);
    s.panelOutlineThickness = 2.0f;
    s.textColor = Rgba(255, 255, 255, 255);
    s.textOutlineColor = Rgba(128, 128, 128, 255);
    s.textOutlineThickness = 0.0f;
    return s;
}

std::int32_t ReadPOIStyleCode(const json& element) {
    const json& code = element.at("code");
    if (code.is_number_float()) {
        const double d = std::trunc(code.get<double>());
        // Checked after truncation, so 2147483647.5 still fits; reals outside int32 share code 0.
        if (!std::isfinite(d) || d < -2147483648.0 || d > 2147483647.0) return 0;
        return static_cast<std::int32_t>(d);
    }
    return code.get<std::int32_t>();
}

// A throw midway leaves the earlier fields already changed. ReadPOIStyles passes a local record,
// so a half-read style never enters its table.
bool ReadPOIStyle(const json& element, POIStyle& style) {
    ReadColor(element, "textColor", style.textColor);
    ReadColor(element, "textOutlineColor", style.textOutlineColor);
    ReadColor(element, "iconColor", style.iconColor);
    ReadColor(element, "panelBackgroundColor", style.panelBackgroundColor);
    ReadColor(element, "panelOutlineColor", style.panelOutlineColor);
    ReadThickness(element, "textOutlineThickness", style.textOutlineThickness);
    ReadThickness(element, "panelOutlineThickness", style.panelOutlineThickness);
    return true;
}

POIStyleTable& ReadPOIStyles(POIStyleTable& table, const json& root) {
    table = POIStyleTable(16);
    table.max_load_factor(0.5f);
    const auto read = [&](const json& element) {
        if (!element.is_object()) (void)element["code"]; // the library's own type error
        const std::int32_t code = ReadPOIStyleCode(element);
        POIStyle style = POIStyle::ElementDefaults();
        ReadPOIStyle(element, style);
        table.insert_or_assign(code, style);
    };
    const auto found = root.is_object() ? root.find("styles") : root.end();
    if (found == root.end() || found->is_null()) return table;
    // An object is walked by its values, so a lone style placed directly under "styles" fails:
    // {"code": 5} yields the element 5, which is no object and throws.
    if (found->is_array() || found->is_object()) {
        for (const json& element : *found) read(element);
    } else {
        read(*found);
    }
    return table;
}

POIStyleTable& LoadPOIStylesFromMemory(POIStyleTable& table, const void* bytes, std::size_t size) {
    const char* text = static_cast<const char*>(bytes);
    // Parsing finishes before ReadPOIStyles empties the table, so a syntax error leaves the old
    // styles in place.
    return ReadPOIStyles(table, json::parse(text, text + (text ? size : 0)));
}

POIStyleTable& LoadPOIStyles(POIStyleTable& table, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return LoadPOIStylesFromMemory(table, text.data(), text.size());
}

void WritePOIStyle(json& element, const std::string& name, std::int32_t code,
                   const POIStyle& style) {
    element = json::object();
    element["iconColor"] = ColorJson(style.iconColor);
    element["panelBackgroundColor"] = ColorJson(style.panelBackgroundColor);
    element["panelOutlineColor"] = ColorJson(style.panelOutlineColor);
    // Widening float to double is exact, so the value reads back as the same float, though 0.1f is
    // written as 0.10000000149011612.
    element["panelOutlineThickness"] = static_cast<double>(style.panelOutlineThickness);
    element["textColor"] = ColorJson(style.textColor);
    element["textOutlineColor"] = ColorJson(style.textOutlineColor);
    element["textOutlineThickness"] = static_cast<double>(style.textOutlineThickness);
    element["name"] = name;
    element["code"] = code;
}

} // namespace Tarn::Carto
