/*
 * Collects the options of a GeoJSON export and hands them to the opener's callback. The user
 * exports either one stage, with a switch per layer, or all stages, with layers picked by hint;
 * `stage` being null means all. Rendering edits `options`, `layerSwitches` and `layerHints` in
 * place, and onClose turns the switches into `options.lists` just before the callback runs, so the
 * lists aren't up to date earlier. The coordinate system controls depend on whether the project
 * has a system of its own.
 */
#include "Tarn/Studio/IntegrationUI/Dialogs/ConfirmBoxDelegatorExportGeoJSONOptions.h"

#include "Tarn/Coord/CRS.h"
#include "Tarn/Coord/CRSRegistry.h"
#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/LayerTypeRegistry.h"
#include "Tarn/Studio/Command/Localize.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>

namespace Tarn::Studio::IntegrationUI {

namespace {

// The position in each of these arrays is the stored value, so reordering the names would change
// what a choice means. This one is also indexed up to kLayerHintCount in onRender and must hold at
// least that many names.
constexpr const char* kHintNames[] = {"None",     "Ground", "Block", "Sector", "Object",
                                      "Facility", "POI",    "Route", "Misc",   "Furniture"};
constexpr const char* kIdentifierNames[] = {"ID", "UUID", "Serial Number"};
constexpr const char* kAnnotationNames[] = {"Back Face", "Middle Face", "Front Face", "Box"};

void OptionCaption(const char* key) { ImGui::TextWrapped(" %s", Localize(key)); }

/// A combo over fixed names: the preview unlocalized, the entries localized.
template <std::size_t N>
void NameCombo(const char* id, const char* const (&names)[N], std::int32_t& value) {
    // A value outside the array shows an empty preview instead of reading past its end.
    const char* preview = value >= 0 && value < std::int32_t(N) ? names[value] : "";
    if (!ImGuiEx::BeginCombo(id, preview)) return;
    for (std::int32_t i = 0; i < std::int32_t(N); ++i) {
        if (ImGuiEx::SelectableRow(Localize(names[i]), i == value)) value = i;
    }
    ImGuiEx::EndPopupFramed();
}

/// The CRS picker: a filtered combo over the catalog, "-" when none is chosen. It takes the
/// keyboard as the other combos do: typing filters, Up and Down move the highlighted row (the
/// chosen one when it opens, the first match after typing) and Enter takes it.
void PickCRS(const Coord::CRS*& target, const char* id = "##combo.crs") {
    ImGuiEx::FilteredComboState* state = ImGuiEx::BeginFilteredCombo(
            id, target != nullptr ? target->label.c_str() : "-", ImGuiComboFlags_HeightLarge);
    if (state == nullptr) return;
    const auto& all = Coord::CRSRegistry::all();
    std::vector<const Coord::CRS*> shown;
    for (const Coord::CRS* crs : all) {
        // Matches the typed text anywhere in the label, with upper and lower case kept apart; an
        // empty text shows the whole catalog.
        if (state->text.empty() || crs->label.find(state->text) != std::string::npos)
            shown.push_back(crs);
    }
    // One picker is open at a time: its highlighted row.
    static int highlighted = -1;
    const int count = int(shown.size());
    if (state->event == ImGuiEx::ComboOpened) {
        // The highlight is a row of the filtered list, not of the catalog. It starts at -1, no
        // row, when the target isn't among the rows shown.
        const auto at = std::find(shown.begin(), shown.end(), target);
        highlighted = at != shown.end() ? int(at - shown.begin()) : -1;
    } else if (state->event == ImGuiEx::ComboEdited) {
        highlighted = count > 0 ? 0 : -1;
    }
    // The clamp stops at both ends without wrapping: in a list of 5, a step of 1 from row 4 stays
    // at 4. From -1 the same step gives row 0.
    if (state->navigation != 0 && count > 0)
        highlighted = std::clamp(highlighted + state->navigation, 0, count - 1);
    // Filtering can shorten the list: row 5 of a list now 3 long becomes 2. An empty list gives
    // -1, which the checks for >= 0 below rely on before they index `shown`.
    if (highlighted >= count) highlighted = count - 1;
    if (state->event == ImGuiEx::ComboAccepted && highlighted >= 0)
        target = shown[std::size_t(highlighted)];
    // Only on opening and on key moves; done every frame, it would stop the user from scrolling
    // the list freely.
    if ((state->navigation != 0 || state->event == ImGuiEx::ComboOpened) && highlighted >= 0) {
        // Rows the clipper leaves out are not drawn: scroll by the row height.
        const float row = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y;
        ImGui::SetScrollFromPosY(ImGui::GetCursorStartPos().y + row * float(highlighted) -
                                         ImGui::GetScrollY(),
                                 0.5f);
    }
    // Only the rows in view are submitted, which keeps a long catalog cheap to draw.
    ImGuiListClipper clipper;
    clipper.Begin(count);
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const Coord::CRS* crs = shown[std::size_t(i)];
            // The entry's address serves as id, so two systems with the same label remain separate
            // rows.
            ImGui::PushID(crs);
            if (ImGuiEx::SelectableRow(crs->label.c_str(), i == highlighted || crs == target))
                target = crs;
            ImGui::PopID();
        }
    }
    ImGuiEx::EndFilteredCombo();
}

} // namespace

ConfirmBoxDelegatorExportGeoJSONOptions::ConfirmBoxDelegatorExportGeoJSONOptions(Callback callback)
    : mCallback(std::move(callback)) {
    options.identifierType = kIdentifierUUID;
    const Project* project = DocumentContext::Instance().GetCurrentProject();
    // A project with a coordinate system starts with that system as the target and `asIs` off.
    // Without one, the target is null and `asIs` on, until the user names a source system in
    // onRender.
    options.targetCRS = project != nullptr ? project->crs.crs : nullptr;
    options.asIs = options.targetCRS == nullptr;
}

const char* ConfirmBoxDelegatorExportGeoJSONOptions::title() { return Localize("Export GeoJSON"); }

// Used both for showing layer switches and for filling the list of a chosen stage, so the two
// agree on which layers can be exported.
bool ConfirmBoxDelegatorExportGeoJSONOptions::IsExportableLayerType(int layerType) {
    return layerType == kLayerShape || layerType == kLayerSymbol || layerType == kLayerRoute ||
           layerType == kLayerLabeling;
}

void ConfirmBoxDelegatorExportGeoJSONOptions::chooseStage(Stage* chosen) {
    // Picking the current stage again changes nothing, so switches the user has turned off
    // survive. A different stage starts with every switch on.
    if (chosen == stage) return;
    stage = chosen;
    layerSwitches.assign(stage != nullptr ? stage->layers.size() : 0, true);
}

// Rebuilds `options.lists` from scratch, so it can be called again. A chosen stage gives exactly
// one list; otherwise there is one list per stage of the project, or none without a project.
void ConfirmBoxDelegatorExportGeoJSONOptions::fillLists(const Project* project) {
    options.lists.clear();
    if (stage != nullptr) {
        options.allStages = false;
        std::vector<Identifiable*> layers;
        // Both sizes are checked because the stage may have gained or lost layers since the
        // switches were last sized.
        for (std::size_t i = 0; i < stage->layers.size() && i < layerSwitches.size(); ++i) {
            Layer* layer = stage->layers[i];
            if (layerSwitches[i] && layer != nullptr && IsExportableLayerType(layer->layerType)) {
                layers.push_back(layer);
            }
        }
        options.lists.push_back(std::move(layers));
        return;
    }
    options.allStages = true;
    if (project == nullptr) return;
    for (Stage* each : project->stages) {
        std::vector<Identifiable*> layers;
        if (each != nullptr) {
            for (Layer* layer : each->layers) {
                // The range check must come first, as the hint is then used as an index into
                // `layerHints`.
                if (layer != nullptr && layer->hint >= 0 && layer->hint < kLayerHintCount &&
                    layerHints[std::size_t(layer->hint)]) {
                    layers.push_back(layer);
                }
            }
        }
        // Added even for a null stage or one without matching layers, so that list i belongs to
        // stage i.
        options.lists.push_back(std::move(layers));
    }
}

void ConfirmBoxDelegatorExportGeoJSONOptions::onRender() {
    Project* project = DocumentContext::Instance().GetCurrentProject();
    ImGui::PushItemWidth(-FLT_MIN);

    OptionCaption("Stage");
    if (ImGuiEx::BeginCombo("###combo.stage",
                            stage != nullptr ? stage->displayName() : Localize("All"))) {
        ImGui::PushID("stage.all");
        if (ImGuiEx::SelectableRow(Localize("All"), stage == nullptr)) chooseStage(nullptr);
        ImGui::PopID();
        if (project != nullptr) {
            for (Stage* each : project->stages) {
                if (each == nullptr) continue;
                // Rows are told apart by the stage's id, so stages with equal names don't collide.
                ImGui::PushID(each->GetId());
                if (ImGuiEx::SelectableRow(each->displayName(), each == stage)) chooseStage(each);
                ImGui::PopID();
            }
        }
        ImGuiEx::EndPopupFramed();
    }

    if (stage != nullptr) {
        OptionCaption("Layers");
        // Repeated each frame to follow the stage. A layer added after the stage was chosen starts
        // switched off, unlike those present when it was chosen.
        layerSwitches.resize(stage->layers.size(), false);
        // Runs from the last layer to the first; testing before decrementing keeps the unsigned
        // index from wrapping below 0. Three layers give 2, 1, 0.
        for (std::size_t i = stage->layers.size(); i-- > 0;) {
            Layer* layer = stage->layers[i];
            if (layer == nullptr || !IsExportableLayerType(layer->layerType)) {
                layerSwitches[i] = false;
                continue;
            }
            char label[256];
            std::snprintf(label, sizeof label, "%s   %s", LayerTypeRegistry::Icon(layer->layerType),
                          layer->displayName());
            ImGui::PushID(layer->GetId());
            // ImGui needs the address of a bool, so the switch goes through a local variable and
            // is written back only when clicked.
            bool on = layerSwitches[i];
            if (ImGui::Checkbox(label, &on)) layerSwitches[i] = on;
            ImGui::PopID();
        }
    } else {
        OptionCaption("Prefix");
        ImGuiEx::InputText("###input.prefix", &options.prefix);
        OptionCaption("Layer Hint");
        for (int hint = 0; hint < kLayerHintCount; ++hint) {
            ImGui::PushID(hint);
            ImGui::Checkbox(kHintNames[hint], &layerHints[std::size_t(hint)]);
            ImGui::PopID();
        }
    }

    OptionCaption("Identifier Type");
    NameCombo("###combo.id", kIdentifierNames, options.identifierType);
    OptionCaption("Annotation Polygon Type");
    NameCombo("###combo.annotation.polygon.type", kAnnotationNames, options.annotationPolygonType);

    // A project with a system offers a choice between unchanged coordinates and a target system.
    // Without a project neither branch runs and no such controls appear.
    if (project != nullptr && project->crs.crs != nullptr) {
        OptionCaption("Coordinate Reference System");
        ImGui::Checkbox(Localize("Export as-is"), &options.asIs);
        ImGui::SameLine();
        ImGui::TextDisabled("%s", kIconHelp);
        if (ImGui::IsItemHovered()) {
            ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(4.0f, 4.0f));
            ImGui::BeginTooltip();
            ImGui::PushTextWrapPos(ImGui::GetFontSize() * 32.0f);
            ImGui::TextUnformatted(Localize("Export the position of exporting coordinates as-is.\n"
                                            "No \"crs\" will be made in exported GeoJSON."));
            ImGui::PopTextWrapPos();
            ImGui::EndTooltip();
            ImGui::PopStyleVar();
        }
        if (!options.asIs) PickCRS(options.targetCRS);
    } else if (project != nullptr) {
        // Without a system the file would hold metres that every RFC 7946 reader takes for
        // degrees: say so, and let the author name the system the coordinates are in.
        OptionCaption("Coordinate Reference System");
        // Wrapped at the dialog's edge, whatever its width and the font.
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextColored(ImVec4(1.0f, 0.8f, 0.3f, 1.0f), "%s",
                           Localize("The project has no coordinate system: the file will hold "
                                    "local coordinates, which GeoJSON readers take for longitude "
                                    "and latitude. Name the system they are in to convert them."));
        ImGui::PopTextWrapPos();
        OptionCaption("Coordinates are in");
        // Remembered so that a new choice can be told from an unchanged one after the picker has
        // run.
        const Coord::CRS* before = options.sourceCRS;
        PickCRS(options.sourceCRS, "##combo.source.crs");
        if (options.sourceCRS != before) {
            // Naming a source system makes conversion possible, so `asIs` goes off. A target still
            // empty, as the constructor leaves it for such a project, becomes EPSG:4326, longitude
            // and latitude; one already chosen is kept.
            options.asIs = options.sourceCRS == nullptr;
            if (options.targetCRS == nullptr)
                options.targetCRS = Coord::CRSRegistry::find("EPSG:4326");
        }
        if (options.sourceCRS != nullptr) {
            OptionCaption("Convert to");
            PickCRS(options.targetCRS);
        }
    }
    ImGui::PopItemWidth();
}

void ConfirmBoxDelegatorExportGeoJSONOptions::onClose(int result) {
    // The lists are filled and the callback is called for every result, including a cancelled
    // dialog, so the callback must check `result` before it exports.
    fillLists(DocumentContext::Instance().GetCurrentProject());
    if (mCallback) mCallback(*this, result);
}

} // namespace Tarn::Studio::IntegrationUI
