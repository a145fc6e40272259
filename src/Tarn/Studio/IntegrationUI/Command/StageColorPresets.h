#pragma once

#include <array>
#include <string_view>

namespace Tarn::Studio::IntegrationUI {

class Stage;
class StageStyle;

/**
 * The fixed colour presets of a stage's "Style" > "Preset" menu, in menu order: "LightGray",
 * "LightBlue", "LightPink", "LightBeige", "LightGreen", "DarkGray", "DarkBlue", "Custom1",
 * "Custom2", "Custom3". Every preset has the default palettes of the Object, Reference, Symbol,
 * Route, Arrow and Labeling layers, an empty General palette, and five Shape colours of its
 * own. Like every stage style, applying one writes the layers' colours directly.
 */
struct StageColorPreset {
    const char* name;
    void (*apply)(Stage* stage); ///< builds the preset's style and applies it, without generator
};

/// The ten presets in menu order.
const std::array<StageColorPreset, 10>& StageColorPresets();

/// The eight palettes of the preset at the index (0 to 9; others give the first preset).
StageStyle StageColorPresetStyle(std::size_t index);

/**
 * Applies the preset of that name (as written in the table) to the stage; false, nothing
 * changed, for an unknown name. A layer of type General, or of a type above Labeling, keeps its
 * colour.
 */
bool ApplyStageStylePreset(Stage* stage, std::string_view name);

} // namespace Tarn::Studio::IntegrationUI
