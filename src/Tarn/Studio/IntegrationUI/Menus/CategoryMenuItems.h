#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Tarn::Studio::IntegrationUI {

/// One choice of the POI context menu's category chooser.
struct CategoryMenuEntry {
    std::string text;
    std::int32_t code = 0;
};

/**
 * Draws one ImGui menu item per entry, in order, inside an open menu; when the user picks one,
 * every POI of the current project's selection takes its category code (`ApplyCategory`).
 * The picked entry, or null.
 */
const CategoryMenuEntry* CategoryMenuItems(const CategoryMenuEntry* entries, std::size_t count);

} // namespace Tarn::Studio::IntegrationUI
