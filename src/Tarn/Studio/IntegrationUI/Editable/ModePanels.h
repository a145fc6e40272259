#pragma once

#include <cstdint>
#include <string>

namespace Tarn::Studio::IntegrationUI {

// The settings panels of the tool modes, shown in the "Editable" window in place of the
// inspector while their mode is on (see InspectorWindow). Main thread, inside the window.

/// The panel of the mode (1 to 3 draw shape, 4 stamp shape, 5 draw graph, 7 stamp POI, 8
/// labeling); false, with nothing drawn, for a mode without one.
bool RenderModePanel(int mode);

/// Modes 1 to 3: "Shape As Lines" (also toggled by Tab while the panel shows) and the Next
/// Vertex field, whose typed coordinates are taken as clicks.
void RenderDrawShapePanel();
/// Mode 4: the template, its scaling, margin and padding (Tab: the next template), and a
/// button that loads further templates from a GeoJSON file.
void RenderStampShapePanel();
/// Loads the templates of a GeoJSON file; the first of them becomes the current template. A
/// file that is refused adds nothing and shows an error notification with the reason.
void LoadStampTemplateFile(const std::string& path);
/// Asks for the file with the native open dialog and loads it.
void RequestStampTemplateFile();
/// Mode 5: the current stage's layer that new graph nodes link to, and the Next Vertex field.
void RenderDrawGraphPanel();
/// Mode 7: the current stage's layer that new POIs link to.
void RenderStampPOIPanel();
/// Mode 8: the project's labeling templates and the current one's fields.
void RenderLabelingPanel();

/// The template index after choosing row `row` of `count` templates: -1 without templates,
/// else the row taken modulo the count (a negative row counts from the end).
std::int32_t ChooseTemplateIndex(std::int32_t row, std::int32_t count);
/// The template after `index`, cyclically; -1 without templates.
std::int32_t NextTemplateIndex(std::int32_t index, std::int32_t count);

} // namespace Tarn::Studio::IntegrationUI
