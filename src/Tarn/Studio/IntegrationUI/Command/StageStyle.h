#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <math/vec3.h>

#include "Tarn/Core/ColorRandomizer.h"

namespace Tarn::Studio::IntegrationUI {

class Stage;

/**
 * Colours for the layers of a stage by layer type: one palette (a list of RGB colours) per type
 * 0 General to 7 Labeling. Applying a style writes the layers' colours directly; it records no
 * command and cannot be undone. Main thread only.
 */
class StageStyle {
public:
    using Palette = std::vector<filament::math::float3>;
    /// The colour of a layer from its type's palette and the number of layers of that type
    /// coloured before it in the same call.
    using Generator = std::function<filament::math::float3(const Palette&, std::uint32_t)>;

    static constexpr std::size_t kPaletteCount = 8;

    /// The built-in style (created on first use, kept until the process ends).
    static const StageStyle& Default();

    /**
     * Colours the stage's layers in order: each layer takes the generator's colour for its
     * type's palette and counter, or without generator the palette entry at counter % size.
     * A layer whose type has no palette or an empty one keeps its colour and counts nothing.
     * Nothing happens when the style has fewer than eight palettes.
     */
    void apply(Stage* stage, const Generator& generator = {}) const;
    /// The same with each palette colour at (palette offset + counter) % size varied by the
    /// randomizer in HSV.
    void apply(Stage* stage, const Tarn::Impl::ColorRandomizer& randomizer) const;

    std::vector<Palette> palettes;
};

/**
 * The randomizer of a "Style" menu entry of the stage context menu (the entry's key), drawing
 * the entry's random hue shift and palette offset now; none for "stage.style.preset.default"
 * (palette colours as they are) and for keys of other entries.
 */
std::optional<Tarn::Impl::ColorRandomizer> StageStyleRandomizer(std::string_view key);

/// Applies the default style to the stage as the menu entry with the key does; false for a key
/// that is none of the default style's entries.
bool ApplyStageStyleEntry(Stage* stage, std::string_view key);

} // namespace Tarn::Studio::IntegrationUI
