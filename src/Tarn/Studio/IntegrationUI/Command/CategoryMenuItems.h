#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace Tarn::Studio::IntegrationUI {

class Identifiable;

/// One choice of the POI context menu's category chooser.
struct CategoryMenuEntry {
    std::string text;
    std::int32_t code = 0;
};

/**
 * Writes the category code into every POI of the objects, at once. The change is not recorded
 * as a command (it cannot be undone) and marks nothing as changed. The number of POIs changed.
 */
std::size_t ApplyCategory(std::span<Identifiable* const> objects, std::int32_t code);

/**
 * Draws one ImGui menu item per entry, in order, inside an open menu; when the user picks one,
 * every POI of the current project's selection takes its category code (`ApplyCategory`).
 * The picked entry, or null.
 */
const CategoryMenuEntry* CategoryMenuItems(const CategoryMenuEntry* entries, std::size_t count);

} // namespace Tarn::Studio::IntegrationUI
