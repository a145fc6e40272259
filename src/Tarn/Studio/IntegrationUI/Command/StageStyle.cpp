/*
 * Colours the layers of a stage from one palette per layer type, and maps menu keys to the style
 * or randomizer to use. ApplyStageStyleEntry resolves a key and calls one of the two apply
 * overloads on the default style. The randomizing overload wraps its work in a generator and
 * passes it to the plain one, which walks the layers and counts them per type.
 */
#include "Tarn/Studio/IntegrationUI/Command/StageStyle.h"

#include <array>

#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"

namespace Tarn::Studio::IntegrationUI {

using filament::math::float3;
using Rule = Impl::ColorRandomizer::Rule;

// Built on the first call and shared by later ones. The order of the palettes is the numeric order
// of the layer types.
const StageStyle& StageStyle::Default() {
    static const StageStyle sDefault{{
            {},                           // General
            {float3{1.0f, 0.5f, 0.25f}},  // Object
            {float3{1.0f, 0.25f, 0.75f}}, // Reference
            {float3{0.75f, 0.5f, 1.0f}, float3{1.0f, 0.75f, 1.0f}, float3{0.5f, 0.5f, 1.0f},
             float3{0.25f, 0.75f, 1.0f}, float3{0.0f, 1.0f, 0.5f}}, // Shape
            {float3{1.0f, 0.75f, 0.25f}},                           // Symbol
            {float3{0.75f, 1.0f, 0.25f}},                           // Route
            {float3{1.0f, 0.25f, 0.0f}},                            // Arrow
            {float3{0.75f, 1.0f, 1.0f}},                            // Labeling
    }};
    return sDefault;
}

void StageStyle::apply(Stage* stage, const Generator& generator) const {
    // A style with too few palettes changes nothing, which keeps the lookup by layer type within
    // bounds.
    if (stage == nullptr || palettes.size() < kPaletteCount) return;
    // Each type counts its own layers, so colours cycle within a type: with five Shape colours,
    // the sixth Shape layer has counter 5, and 5 % 5 = 0 gives the first colour again.
    std::array<std::uint32_t, kPaletteCount> counters{};
    for (Layer* layer : stage->layers) {
        if (layer == nullptr || layer->layerType < 0 ||
            layer->layerType >= static_cast<std::int32_t>(kPaletteCount)) {
            continue; // expansion types have no palette here
        }
        const auto type = static_cast<std::size_t>(layer->layerType);
        const Palette& palette = palettes[type];
        // Layers of a type without colours keep theirs. This also shields both the modulo below
        // and the one in the randomizing generator from a zero size.
        if (palette.empty()) continue;
        std::uint32_t& counter = counters[type];
        layer->color = generator ? generator(palette, counter) : palette[counter % palette.size()];
        ++counter;
    }
}

void StageStyle::apply(Stage* stage, const Impl::ColorRandomizer& randomizer) const {
    apply(stage, [&randomizer](const Palette& palette, std::uint32_t counter) {
        // The offset shifts the starting colour: offset 3 and counter 4 in a palette of five give
        // 7 % 5 = 2.
        const std::uint64_t index =
                (static_cast<std::uint64_t>(static_cast<std::int64_t>(randomizer.paletteOffset)) +
                 counter) %
                palette.size();
        // Works on a converted copy, so the shared default palettes are never altered.
        float3 hsv = Impl::RgbToHsv(palette[index]);
        randomizer.randomize(hsv);
        return Impl::HsvToRgb(hsv);
    });
}

std::optional<Impl::ColorRandomizer> StageStyleRandomizer(std::string_view key) {
    // Grey presets: fixed hue and saturation, the palette's value lowered by 0.1.
    auto grey = [](float hue, float saturation) {
        return Impl::ColorRandomizer{Rule{0, 0, 0, 1, hue}, Rule{0, 0, 0, 1, saturation},
                                     Rule{1, 0, 0, 1, -0.1f}, 0};
    };
    // Randomizations: the palette hue (times hueKeep) shifted by one draw for the whole stage
    // with a small jitter per layer, the saturation drawn from the range, full value.
    auto randomized = [](float hueKeep, float saturationMin, float saturationMax) {
        // Drawn here and not per layer, so layers coloured by one randomizer share the shift,
        // while asking again for the same key gives a different look.
        const float shift = Impl::UniformDraw();
        const std::int32_t offset = Impl::RandomDraw() % 4;
        return Impl::ColorRandomizer{Rule{hueKeep, 1, -0.02f, 0.02f, shift},
                                     Rule{0, 1, saturationMin, saturationMax, 0},
                                     Rule{0, 1, 1, 1, 0}, offset};
    };
    if (key == "stage.style.preset.WarmGray") return grey(0.0f, 0.05f);
    if (key == "stage.style.preset.CoolGray") return grey(0.7f, 0.1f);
    if (key == "stage.style.randomize.pastel") return randomized(1.0f, 0.45f, 0.6f);
    if (key == "stage.style.randomize.normal") return randomized(1.0f, 0.65f, 0.8f);
    if (key == "stage.style.randomize.neon") return randomized(1.0f, 0.85f, 1.0f);
    if (key == "stage.style.randomize.colorize") return randomized(0.1f, 0.2f, 0.4f);
    return std::nullopt;
}

bool ApplyStageStyleEntry(Stage* stage, std::string_view key) {
    // Handled first, because the randomizer lookup does not know this key and would report it as
    // unknown.
    if (key == "stage.style.preset.default") {
        StageStyle::Default().apply(stage);
        return true;
    }
    const std::optional<Impl::ColorRandomizer> randomizer = StageStyleRandomizer(key);
    // False means an unknown key and an untouched stage; true means only that the key was
    // recognised.
    if (!randomizer) return false;
    StageStyle::Default().apply(stage, *randomizer);
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
