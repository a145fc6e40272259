/*
 * Builds ten stage styles that differ only in their Shape colours and offers them as a table of
 * names and functions. A lookup by name finds the table entry, whose function builds the style for
 * its index and applies it to the stage. The names and the colour rows are matched by position
 * alone, so both must keep the same order.
 */
#include "Tarn/Studio/IntegrationUI/Command/StageColorPresets.h"

#include <cstdint>
#include <utility>

#include "Tarn/Studio/IntegrationUI/Command/StageStyle.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

using filament::math::float3;

struct Rgb8 {
    std::uint8_t r, g, b;
};

constexpr const char* kNames[10] = {"LightGray",  "LightBlue", "LightPink", "LightBeige",
                                    "LightGreen", "DarkGray",  "DarkBlue",  "Custom1",
                                    "Custom2",    "Custom3"};

// The five Shape-layer colours of each preset, 8 bits per component.
constexpr Rgb8 kShapeColors[10][5] = {
        {{255, 255, 255}, {245, 245, 245}, {240, 238, 237}, {252, 252, 252}, {250, 250, 250}},
        {{255, 255, 255}, {245, 245, 249}, {233, 240, 247}, {247, 248, 251}, {245, 247, 253}},
        {{255, 255, 255}, {251, 247, 249}, {250, 237, 244}, {253, 249, 251}, {250, 248, 249}},
        {{255, 255, 255}, {247, 246, 242}, {247, 243, 233}, {252, 250, 247}, {248, 247, 245}},
        {{255, 255, 255}, {247, 249, 242}, {241, 246, 235}, {250, 253, 248}, {249, 250, 247}},
        {{90, 90, 90}, {112, 112, 112}, {145, 145, 145}, {179, 179, 179}, {173, 173, 173}},
        {{44, 53, 70}, {64, 76, 98}, {72, 91, 124}, {127, 137, 160}, {121, 132, 158}},
        {{138, 135, 154}, {158, 159, 179}, {176, 226, 249}, {249, 171, 149}, {204, 208, 223}},
        {{135, 136, 160}, {161, 169, 197}, {184, 197, 242}, {254, 236, 166}, {209, 204, 223}},
        {{81, 125, 154}, {112, 162, 184}, {123, 203, 227}, {174, 255, 241}, {212, 241, 244}},
};

// The table stores plain function pointers that carry no data, so the preset index is baked in as
// a template argument, giving one function per preset.
template <std::size_t Index> void ApplyPreset(Stage* stage) {
    const StageStyle style = StageColorPresetStyle(Index);
    style.apply(stage);
}

template <std::size_t... I>
constexpr std::array<StageColorPreset, 10> MakeTable(std::index_sequence<I...>) {
    return {{StageColorPreset{kNames[I], &ApplyPreset<I>}...}};
}

} // namespace

StageStyle StageColorPresetStyle(std::size_t index) {
    // An index past the last row falls back to the first preset instead of reading outside the
    // table.
    if (index >= std::size(kShapeColors)) index = 0;
    StageStyle::Palette shapes;
    for (const Rgb8& c : kShapeColors[index]) {
        // Scales bytes to the range 0 to 1: 255 becomes 1.0 and 90 about 0.353.
        shapes.push_back(float3{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f});
    }
    StageStyle style;
    // The position in this list is the layer type that StageStyle::apply looks up, so the empty
    // first entry must stay.
    style.palettes = {
            {},                           // General
            {float3{1.0f, 0.5f, 0.25f}},  // Object
            {float3{1.0f, 0.25f, 0.75f}}, // Reference
            std::move(shapes),            // Shape
            {float3{1.0f, 0.75f, 0.25f}}, // Symbol
            {float3{0.75f, 1.0f, 0.25f}}, // Route
            {float3{1.0f, 0.25f, 0.0f}},  // Arrow
            {float3{0.75f, 1.0f, 1.0f}},  // Labeling
    };
    return style;
}

const std::array<StageColorPreset, 10>& StageColorPresets() {
    static constexpr std::array<StageColorPreset, 10> kTable =
            MakeTable(std::make_index_sequence<10>());
    return kTable;
}

bool ApplyStageStylePreset(Stage* stage, std::string_view name) {
    // Names are compared exactly, including case.
    for (const StageColorPreset& preset : StageColorPresets()) {
        if (name == preset.name) {
            preset.apply(stage);
            return true;
        }
    }
    return false;
}

} // namespace Tarn::Studio::IntegrationUI
