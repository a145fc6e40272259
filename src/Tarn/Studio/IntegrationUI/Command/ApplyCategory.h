#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace Tarn::Studio::IntegrationUI {

class Identifiable;

/**
 * Writes the category code into every POI of the objects, at once. The change is not recorded
 * as a command (it cannot be undone) and marks nothing as changed. The number of POIs changed.
 */
std::size_t ApplyCategory(std::span<Identifiable* const> objects, std::int32_t code);

} // namespace Tarn::Studio::IntegrationUI
