#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

/// Counts the style pushes made through the helpers below; pop() undoes exactly those.
struct ImGuiStyleScope {
    int styleVarCount = 0;
    int styleColorCount = 0;
    void pop();
};

/**
 * A widget label whose identity does not depend on the language: prefix, the localized text
 * key, "###" (or "##" when nothing was written before it), the id key (the text key when null)
 * and the index when it is not negative. Written into the next rotating scratch buffer, cut
 * at its 511 bytes whatever the length of a translation.
 */
const char* FormatWidgetId(const char* textKey, const char* idKey, const char* prefix, int index);

/// The rows a help tooltip shows: the text split at line breaks; an empty line is an empty row,
/// a trailing line break adds no row.
std::vector<std::string_view> HelpMarkerLines(std::string_view text);

/// A help glyph in the disabled text colour with the text as its tooltip.
void HelpMarker(const char* text);

/// One row: a square button with the folder glyph, a read-only box with the text, the label.
/// True when the button was clicked.
bool LabeledButtonRow(const char* label, const std::string& text);

/// A drag field over three doubles (speed 0.1, no limits, "%.3f").
bool InputDouble3(const char* label, double values[3]);

/// Sets the main window's title suffix " - <name>".
void SetTitleProject(const char* name);

} // namespace Tarn::Studio::IntegrationUI

namespace ImGuiEx {
/// Pushes the style's frame background with its alpha times the factor (clamped to 0..1).
Tarn::Studio::IntegrationUI::ImGuiStyleScope& PushFrameBgAlpha(
        Tarn::Studio::IntegrationUI::ImGuiStyleScope& scope, float factor);
/// The same with the window background.
Tarn::Studio::IntegrationUI::ImGuiStyleScope& PushWindowBgAlpha(
        Tarn::Studio::IntegrationUI::ImGuiStyleScope& scope, float factor);
} // namespace ImGuiEx
