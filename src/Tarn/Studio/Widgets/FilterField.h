#pragma once

struct ImGuiTextFilter;

namespace Tarn::Studio::IntegrationUI {

/**
 * The common search field: a search icon, then the filter's input with a transparent frame
 * across the rest of the line minus the reserved width, underlined. True when the text changed.
 */
bool DrawFilterField(ImGuiTextFilter& filter, float reservedWidth);
/// Puts the text into the filter as if typed (cut to the filter's buffer) and parses its terms.
void SetFilterText(ImGuiTextFilter& filter, const char* text);

} // namespace Tarn::Studio::IntegrationUI
