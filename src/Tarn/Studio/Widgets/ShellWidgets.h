#pragma once

#include <functional>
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

/**
 * What the list editor asks of its list. Each answers whether it changed the list: remove
 * (index) erases an entry, row (index) draws the fields of one entry (inside an ID scope of the
 * index), move (source, target, offset) moves the source entry in front of position
 * target + offset of the list as it stood, append () adds a new entry at the end.
 */
struct ArrayEditorCallbacks {
    std::function<bool(int)> remove;
    std::function<bool(int)> row;
    std::function<bool(int, int, int)> move;
    std::function<bool()> append;
};

/**
 * A list of `count` entries under the label: each row is a drag handle (drop a row on another
 * handle to move it there), the entry's fields and a remove button; an add button follows. Edits
 * of the list are applied after the rows are drawn. True when any callback reported a change.
 */
bool RenderArrayEditor(const char* label, int count, const ArrayEditorCallbacks& callbacks);


} // namespace Tarn::Studio::IntegrationUI

namespace ImGuiEx {
/// Pushes the style's frame background with its alpha times the factor (clamped to 0..1).
Tarn::Studio::IntegrationUI::ImGuiStyleScope&
PushFrameBgAlpha(Tarn::Studio::IntegrationUI::ImGuiStyleScope& scope, float factor);
/// The same with the window background.
Tarn::Studio::IntegrationUI::ImGuiStyleScope&
PushWindowBgAlpha(Tarn::Studio::IntegrationUI::ImGuiStyleScope& scope, float factor);
} // namespace ImGuiEx
