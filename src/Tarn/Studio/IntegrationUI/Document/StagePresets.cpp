/*
 * Keeps one table of stage presets for the process, built on first access and shared by later
 * calls; registering a name again returns false and leaves the first text in place.
 */
#include "Tarn/Studio/IntegrationUI/Document/StagePresets.h"

#include "Embedded/StageDefault.h"

namespace Tarn::Studio::IntegrationUI {

StagePresetTable& GetStagePresets() {
    static StagePresetTable table = [] {
        StagePresetTable presets;
        presets.max_load_factor(0.75f);
        return presets;
    }();
    return table;
}

bool RegisterStagePreset(std::string_view name, std::string_view json) {
    StagePresetTable& table = GetStagePresets();
    if (table.find(std::string(name)) != table.end()) {
        return false;
    }
    table.emplace(std::string(name), json);
    return true;
}

std::string_view DefaultStagePresetText() {
    const auto bytes = Embedded::StageDefault();
    // The length comes from the byte count, so the text needs no terminator.
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace Tarn::Studio::IntegrationUI
