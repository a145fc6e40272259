/*
 * Draws the settings of the active tool mode with immediate-mode widgets, rebuilt each frame from
 * state that lives elsewhere: the current stage, the stamp settings, the drawing hooks and the
 * project's template list. RenderModePanel maps the mode number to one panel, and that panel
 * writes changes straight back to that state. What persists here between frames is the half-typed
 * vertex text and its focus request, which the shape and graph panels share. Tab shortcuts are
 * polled inside the panels, so they act only while the panel is drawn with its header open.
 */
#include "Tarn/Studio/IntegrationUI/Editable/ModePanels.h"

#include <cfloat>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/Document/AnnotationItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Item.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Editable/LabelingTemplates.h"
#include "Tarn/Studio/IntegrationUI/FileBrowser/FileBrowser.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/Widgets/Notifications.h"
#include "Tarn/Studio/IntegrationUI/EditorState/DrawingHooks.h"
#include "Tarn/Studio/IntegrationUI/EditorState/InteractionModes.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ShapeStampSettings.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

// "Text###key" with the text localized.
const char* KeyedLabel(const char* text, const char* key) {
    // One static buffer serves every call, so the returned pointer holds its text only until the
    // next call; pass it to a widget at once. ImGui takes the ID from the part after "###", so the
    // widget keeps its state when the language changes.
    static char label[192];
    std::snprintf(label, sizeof label, "%s###%s", Localize(text), key);
    return label;
}

// The false argument turns key repeat off: holding Tab down counts as one press, so a toggle does
// not flicker.
bool TabPressed() { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Tab), false); }

// Null both without a project and without a current stage, so callers need a single check.
Stage* CurrentStage() {
    Project* project = DocumentContext::Instance().GetCurrentProject();
    return project != nullptr ? project->selection.currentStage : nullptr;
}

// The combo of a stage's linked layer of a category: "*" (none) and the stage's geometry layers.
void LinkedLayerCombo(const char* text, int category, std::uint32_t changeBit) {
    // Categories count from 1 and the slots from 0, so category 1 uses workingLayers[0]; the
    // caller must not pass 0. The slot is bound by reference, which lets the assignment at the end
    // change the stage itself.
    Stage* stage = CurrentStage();
    if (stage == nullptr) return;
    Layer*& linked = stage->workingLayers[static_cast<std::size_t>(category - 1)];
    // Built every frame, so layers added or removed show at once. Not filtered by the mode's
    // own kind: these are the layers new objects link to, not the ones they go into.
    std::vector<Layer*> layers;
    for (Layer* layer : stage->layers) {
        if (layer != nullptr && Layer::AcceptsItemKind(layer, kItemTypeGeometry))
            layers.push_back(layer);
    }
    // The linked layer is only compared by address here. If it is not among the listed layers, the
    // preview stays "*".
    const char* preview = "*";
    for (Layer* layer : layers) {
        if (layer == linked) preview = layer->displayName();
    }
    if (!ImGuiEx::BeginCombo(KeyedLabel(text, text), preview)) return;
    // A null choice is a valid answer, since "*" removes the link, so a separate flag records that
    // a row was clicked at all.
    bool chosen = false;
    Layer* choice = nullptr;
    if (ImGuiEx::SelectableRow("*", linked == nullptr)) chosen = true;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        // The index serves as ID because two layers may share a display name, and equal labels
        // would otherwise collide.
        ImGui::PushID(static_cast<int>(i));
        if (ImGuiEx::SelectableRow(layers[i]->displayName(), layers[i] == linked)) {
            chosen = true;
            choice = layers[i];
        }
        ImGui::PopID();
    }
    ImGuiEx::EndPopupFramed();
    // Applied once the popup is closed. The change bit is set even if the layer already linked is
    // picked again.
    if (chosen) {
        linked = choice;
        stage->pending |= changeBit;
    }
}

/// The next vertex of the shape or route being drawn, typed: Enter takes it (the field keeps
/// the keyboard for the next one), Enter on an empty field finishes the drawing and lets the
/// keyboard go.
void RenderTypedVertexField() {
    // Both statics outlive the frame and the mode: text left unfinished in the shape panel is
    // still there in the graph panel.
    static char typed[128] = "";
    static bool keepFocus = false;
    ImGui::TextUnformatted(Localize("Next Vertex"));
    // Enter deactivates the field, so the focus is asked for again one frame later. The request
    // applies to the next widget and must therefore stand before the input field; it is cleared at
    // once so that it does not hold the keyboard on later frames.
    if (keepFocus) {
        ImGui::SetKeyboardFocusHere();
        keepFocus = false;
    }
    ImGui::SetNextItemWidth(-FLT_MIN);
    // With EnterReturnsTrue the call yields true only on Enter, so everything below runs once per
    // confirmed entry, not on each keystroke.
    if (!ImGui::InputTextWithHint("###typed.vertex", "E, N   @dE, dN   @length<angle", typed,
                                  sizeof typed, ImGuiInputTextFlags_EnterReturnsTrue)) {
        return;
    }
    DrawingHooks& hooks = DrawingHooks::Get();
    const std::string text = typed;
    if (text.find_first_not_of(" \t") == std::string::npos) {
        // The shape is done: the keyboard goes back to the views and their shortcuts.
        hooks.typeDrawnVertex(std::nullopt);
        typed[0] = '\0';
        return;
    }
    // Set before the text is parsed, so a refused entry also keeps the keyboard. The text itself
    // is cleared only after success, which leaves a mistyped vertex in the field to be corrected.
    keepFocus = true;
    const Stage* stage = CurrentStage();
    // Only the height is filled in, from the stage's elevation, or 0 without a stage.
    const double current[3] = {0.0, stage != nullptr ? stage->elevation : 0.0, 0.0};
    const std::optional<filament::math::double3> last = hooks.lastDrawnVertex();
    const double before[3] = {last ? last->x : 0.0, last ? last->y : 0.0, last ? last->z : 0.0};
    double point[3] = {0.0, 0.0, 0.0};
    // Without an earlier vertex the parser gets null instead of the zeros in `before`, so a
    // missing base point cannot be mistaken for one at the origin.
    if (!ParseNextVertexText(text, last ? before : nullptr, current, point)) {
        PushNotification(kNotifyWarning, Localize("Not a Vertex"),
                         Localize("Type east and north (E, N), an offset from the last vertex "
                                  "(@dE, dN) or a length and an angle from east (@length<angle)."));
        return;
    }
    if (!hooks.typeDrawnVertex(filament::math::double3(point[0], point[1], point[2]))) {
        PushNotification(kNotifyWarning, Localize("Vertex Refused"),
                         Localize("The vertex would repeat a point or make the outline cross "
                                  "itself."));
        return;
    }
    typed[0] = '\0';
}

} // namespace

// C++ keeps the sign of the dividend in a remainder, so adding the count before the second modulo
// brings negative rows into range. With count 3, row -1 gives (3 - 1) % 3 = 2, and row 3 gives (3
// + 0) % 3 = 0.
std::int32_t ChooseTemplateIndex(std::int32_t row, std::int32_t count) {
    if (count <= 0) return -1;
    if (count == 1) return 0;
    return (count + row % count) % count;
}

// Wraps through ChooseTemplateIndex: with 3 templates, index 2 leads to row 3 and so to 0. An
// index of -1, no choice yet, leads to 0, the first template.
std::int32_t NextTemplateIndex(std::int32_t index, std::int32_t count) {
    if (count <= 0) return -1;
    return ChooseTemplateIndex(index + 1, count);
}

void RenderDrawShapePanel() {
    if (!ImGui::CollapsingHeader(KeyedLabel("Mode - Draw Shape", "Mode - Draw Shape"),
                                 ImGuiTreeNodeFlags_DefaultOpen)) {
        return;
    }
    bool lines = DocumentContext::Instance().GetFlag(GlobalFlag::ShapeAsLines, false);
    // A click has already flipped `lines` when Checkbox returns true, and the short circuit then
    // skips the Tab test, so both in one frame cannot cancel out. On Tab alone the comma
    // expression flips the value and yields true.
    if (ImGui::Checkbox(KeyedLabel("Shape As Lines", "Shape As Lines"), &lines) ||
        (TabPressed() && (lines = !lines, true))) {
        SetShapeAsLines(lines);
    }
    RenderTypedVertexField();
}

void LoadStampTemplateFile(const std::string& path) {
    ShapeStampSettings& settings = ShapeStampSettings::Get();
    // The old size is also the index of the first template appended: with 3 templates before, a
    // file with 2 more fills 3 and 4, and 3 becomes current. A file that loads but adds nothing
    // leaves the choice alone.
    const std::size_t before = settings.templates.size();
    std::string error;
    if (!settings.loadFile(path, &error)) {
        PushNotification(kNotifyError, Localize("Shape Templates"),
                         std::string(Localize("The file was not loaded")) + ": " + error);
        return;
    }
    // The first template of the file becomes the one stamped.
    if (settings.templates.size() > before) settings.current = static_cast<std::int32_t>(before);
}

void RequestStampTemplateFile() {
    // The loading happens in the callback, which captures nothing and so does not depend on the
    // panel still being shown. Any result other than Okay, such as a cancelled dialog, is dropped
    // silently.
    NFD::FileBrowser::Get().request(
            NFD::FileBrowser::OpenFile,
            [](NFD::FileBrowser::Result result, const std::vector<const char*>& paths) {
                if (result == NFD::FileBrowser::Okay && !paths.empty() && paths[0] != nullptr)
                    LoadStampTemplateFile(paths[0]);
            },
            Localize("Load Templates"), "geojson,json");
}

void RenderStampShapePanel() {
    if (!ImGui::CollapsingHeader(KeyedLabel("Mode - Stamp Shape", "Mode - Stamp Shape"),
                                 ImGuiTreeNodeFlags_DefaultOpen)) {
        return;
    }
    ShapeStampSettings& settings = ShapeStampSettings::Get();
    const auto count = static_cast<std::int32_t>(settings.templates.size());
    const ShapeTemplate* chosen = settings.currentTemplate();
    const char* preview = chosen != nullptr ? chosen->name.c_str() : "-";
    if (ImGuiEx::BeginCombo(Localize("Template"), preview)) {
        for (std::int32_t row = 0; row < count; ++row) {
            ImGui::PushID(row);
            if (ImGuiEx::SelectableRow(
                        settings.templates[static_cast<std::size_t>(row)].name.c_str(),
                        row == settings.current)) {
                // A row from this loop lies within 0 to count - 1, so it comes back unchanged.
                settings.current = ChooseTemplateIndex(row, count);
            }
            ImGui::PopID();
        }
        ImGuiEx::EndPopupFramed();
    }
    if (ImGui::Button(KeyedLabel("Load Templates...", "stamp.templates.load"))) {
        RequestStampTemplateFile();
    }
    auto& fill = settings.fillOptions;
    // One slider drives both axes. It shows the first component, and the second is overwritten
    // only when the value is dragged, so merely showing the panel changes neither.
    double scaling = fill.scale[0];
    if (ImGuiEx::DragDouble(Localize("Scaling"), &scaling, 0.01f, 0.1f, 2.0f, "%.3f")) {
        fill.scale[0] = scaling;
        fill.scale[1] = scaling;
    }
    ImGuiEx::DragDouble2(Localize("Margin"), fill.margin, 0.01f, 0.0f, 16.0f, "%.3f");
    ImGuiEx::DragDouble2(Localize("Padding"), fill.padding, 0.01f, 0.0f, 16.0f, "%.3f");
    if (TabPressed()) settings.current = NextTemplateIndex(settings.current, count);
}

void RenderDrawGraphPanel() {
    if (!ImGui::CollapsingHeader(KeyedLabel("Mode - Draw Graph", "Mode - Draw Graph"),
                                 ImGuiTreeNodeFlags_DefaultOpen)) {
        return;
    }
    LinkedLayerCombo("Graph Linkable Layer", Stage::kCategoryRouteGraph,
                     Stage::kPendingRouteGraphLayer);
    RenderTypedVertexField();
}

void RenderStampPOIPanel() {
    if (!ImGui::CollapsingHeader(KeyedLabel("Mode - Stamp POI", "Mode - Stamp POI"),
                                 ImGuiTreeNodeFlags_DefaultOpen)) {
        return;
    }
    LinkedLayerCombo("POI Linkable Layer", Stage::kCategoryPOIs, Stage::kPendingPOIsLayer);
}

void RenderLabelingPanel() {
    ImGui::CollapsingHeader(KeyedLabel("Mode - Labeling Mode", "Mode - Labeling Mode"),
                            ImGuiTreeNodeFlags_DefaultOpen);
    Project* project = DocumentContext::Instance().GetCurrentProject();
    if (project == nullptr) return;
    std::vector<AnnotationItem*>& templates = project->annotationPrototypes;
    char header[128];
    // The part after "###" stays constant while the count in the text changes, so the header keeps
    // its open or closed state as templates come and go.
    std::snprintf(header, sizeof header, "%s (%llu)###templates", Localize("Templates"),
                  static_cast<unsigned long long>(templates.size()));
    if (ImGui::CollapsingHeader(header, ImGuiTreeNodeFlags_DefaultOpen)) {
        if (templates.empty()) {
            ImGui::TextDisabled("%s", Localize("No entry exists"));
        } else {
            const ImGuiStyle& style = ImGui::GetStyle();
            ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, 0.0f));
            // The click is only noted in the loop and applied after it, so all rows of this frame
            // are highlighted against the same current template.
            AnnotationItem* toggled = nullptr;
            for (AnnotationItem* item : templates) {
                if (item == nullptr) continue;
                // Every row uses the label "##", so the item's address is what tells their IDs
                // apart.
                ImGui::PushID(item);
                const bool current = item == project->labelingTemplate;
                const float height = ImGui::GetFrameHeight();
                if (ImGui::Selectable("##", current,
                                      ImGuiSelectableFlags_SpanAllColumns |
                                              ImGuiSelectableFlags_AllowItemOverlap,
                                      ImVec2(0.0f, height))) {
                    toggled = item;
                }
                // The selectable has no visible text and serves as the clickable background; the
                // icon and name are drawn over it on the same line.
                ImGui::SameLine(0.0f, 0.0f);
                const ImVec4 color =
                        ImGui::GetStyleColorVec4(current ? ImGuiCol_Text : ImGuiCol_TextDisabled);
                ImGui::AlignTextToFramePadding();
                ImGui::TextColored(color, "%s  %s", kIconLabeling, item->displayName());
                ImGui::PopID();
            }
            ImGui::PopStyleVar();
            // Clicking the current template again clears the choice.
            if (toggled != nullptr)
                project->labelingTemplate =
                        toggled == project->labelingTemplate ? nullptr : toggled;
        }
    }
    // Read after the click is applied, so a new choice shows its fields in the same frame. The
    // editor comes last because its "Remove Template" can clear the current template; `current` is
    // not touched after that call.
    if (AnnotationItem* current = project->labelingTemplate) {
        std::snprintf(header, sizeof header, "%s - %s###template.current",
                      Localize("Current Template"), current->displayName());
        if (ImGui::CollapsingHeader(header, ImGuiTreeNodeFlags_DefaultOpen))
            RenderClassIdAndElevation(current);
    }
}

bool RenderModePanel(int mode) {
    // True means the mode has a panel, even if that panel drew only a collapsed header or found no
    // project.
    switch (mode) {
    case InteractionMode::ShapeDrawing:
    case InteractionMode::RectangleDrawing:
    case InteractionMode::EllipseDrawing: RenderDrawShapePanel(); return true;
    case InteractionMode::ShapeStamping: RenderStampShapePanel(); return true;
    case InteractionMode::GraphDrawing: RenderDrawGraphPanel(); return true;
    case InteractionMode::POIStamping: RenderStampPOIPanel(); return true;
    case InteractionMode::ObjectLabeling: RenderLabelingPanel(); return true;
    default: return false;
    }
}

} // namespace Tarn::Studio::IntegrationUI
