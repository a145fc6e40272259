/*
 * Lets the user choose a stage, a style for each shape layer and the depth and saturation values
 * for a GLB export. chooseStage rebuilds the layer settings, onRender edits them in place, and
 * onClose copies them with the stage into an exporter that runs once a save path has been chosen.
 * The entries of settings.layers run parallel to stage->layers, including null and non-shape
 * layers, so one index serves both lists.
 */
#include "Tarn/Studio/IntegrationUI/GlbExport/ConfirmBoxDelegatorG2G.h"

#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/LayerTypeRegistry.h"
#include "Tarn/Studio/IntegrationUI/FileBrowser/FileBrowser.h"
#include "Tarn/Studio/IntegrationUI/Dialogs/ExportNotice.h"
#include "Tarn/Studio/IntegrationUI/GlbExport/G2GExporter.h"
#include "Tarn/Studio/Command/Localize.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace Tarn::Studio::IntegrationUI {

namespace {

// The order is tied to the stored kind: table column 1 is Fill and stores kind 1, up to column 4,
// Volume, which stores 4.
constexpr const char* kStyleColumns[] = {"Fill", "Stroke", "Wall", "Volume"};

void G2GCaption(const char* key) { ImGui::Text(" %s", Localize(key)); }

} // namespace

ConfirmBoxDelegatorG2G::ConfirmBoxDelegatorG2G() {
    // The dialog's own defaults; the others are the converter's.
    settings.saturation = 1.0f;
    settings.depthDiff = 0.001f;
}

float ConfirmBoxDelegatorG2G::LinearFromSRGB(float c) {
    return c < 0.040449936f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// Choosing a stage discards all earlier layer choices. A null stage leaves the list empty, which
// keeps the confirm button disabled.
void ConfirmBoxDelegatorG2G::chooseStage(Stage* chosen) {
    stage = chosen;
    settings.layers.clear();
    if (stage == nullptr) return;
    for (Layer* layer : stage->layers) {
        g2g::LayerStyleChoice entry;
        if (layer != nullptr) {
            // Only visible shape layers start out ticked; a hidden shape layer still gets a row
            // and can be ticked by hand.
            entry.enabled = layer->layerType == kLayerShape && !layer->isHidden();
            entry.layerIndex = std::int32_t(layer->GetIndex());
            entry.colour = {LinearFromSRGB(layer->color.r), LinearFromSRGB(layer->color.g),
                            LinearFromSRGB(layer->color.b)};
        }
        entry.depthRank = -1;
        entry.kind = 1;
        settings.layers.push_back(entry);
    }
}

// The bounds check covers a stage that has lost layers since it was chosen; the caller skips the
// row when it gets null.
Layer* ConfirmBoxDelegatorG2G::layerOf(std::size_t i) const {
    return stage != nullptr && i < stage->layers.size() ? stage->layers[i] : nullptr;
}

bool ConfirmBoxDelegatorG2G::isConfirmEnabled() {
    return std::any_of(settings.layers.begin(), settings.layers.end(),
                       [](const g2g::LayerStyleChoice& entry) { return entry.enabled; });
}

void ConfirmBoxDelegatorG2G::onRender() {
    Project* project = DocumentContext::Instance().GetCurrentProject();
    // In ImGui a width of -FLT_MIN stretches the following widgets to the right edge.
    ImGui::PushItemWidth(-FLT_MIN);
    G2GCaption("Export Target");
    // The current stage is adopted only while none is chosen, so later selection changes do not
    // replace the user's choice.
    if (stage == nullptr && project != nullptr && project->selection.currentStage != nullptr) {
        chooseStage(project->selection.currentStage);
    }
    char label[256];
    // ImGui takes the id from the part after "###", so the combo keeps its identity when the
    // translated label changes.
    std::snprintf(label, sizeof label, "%s###Stage", Localize("Stage"));
    if (ImGuiEx::BeginCombo(label, stage != nullptr ? stage->displayName() : "")) {
        if (project != nullptr) {
            for (Stage* each : project->stages) {
                if (each == nullptr) continue;
                ImGui::PushID(each);
                // Clicking the stage already chosen is ignored, because chooseStage would reset
                // its layer settings.
                if (ImGuiEx::SelectableRow(each->displayName(), each == stage) && each != stage) {
                    chooseStage(each);
                }
                ImGui::PopID();
            }
        }
        ImGuiEx::EndPopupFramed();
    }

    if (ImGui::BeginTable("##g2g.table", 5)) {
        ImGui::TableSetupColumn(Localize("Layer"), ImGuiTableColumnFlags_WidthStretch, 4.0f);
        for (const char* column : kStyleColumns) {
            ImGui::TableSetupColumn(Localize(column), ImGuiTableColumnFlags_WidthFixed, 40.0f);
        }
        ImFontAtlas* fonts = ImGui::GetIO().Fonts;
        const bool secondFont = fonts->Fonts.Size > 1;
        if (secondFont) ImGui::PushFont(fonts->Fonts[1]);
        ImGui::TableHeadersRow();
        if (secondFont) ImGui::PopFont();
        // Testing before decrementing keeps the unsigned index from wrapping: three layers are
        // visited as 2, 1, 0, which puts the last layer in the top row.
        for (std::size_t i = settings.layers.size(); i-- > 0;) {
            Layer* layer = layerOf(i);
            if (layer == nullptr || layer->layerType != kLayerShape) continue;
            g2g::LayerStyleChoice& entry = settings.layers[i];
            ImGui::PushID(layer);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            std::snprintf(label, sizeof label, "%s   %s", LayerTypeRegistry::Icon(layer->layerType),
                          layer->displayName());
            ImGui::Checkbox(label, &entry.enabled);
            // Read after the checkbox, so unticking a layer dims its style buttons in the same
            // frame.
            const bool disabled = !entry.enabled;
            if (disabled) {
                ImGui::PushStyleVar(ImGuiStyleVar_DisabledAlpha, 0.2f);
                ImGui::BeginDisabled();
            }
            for (int column = 1; column <= 4; ++column) {
                ImGui::TableNextColumn();
                std::snprintf(label, sizeof label, "##g2g.table.%d.%d", int(i), column);
                if (ImGui::RadioButton(label, entry.kind == column)) entry.kind = column;
            }
            if (disabled) {
                ImGui::EndDisabled();
                ImGui::PopStyleVar();
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }

    G2GCaption("Layer Distance (Meter)");
    // The slider moves the base-10 exponent, so -3 to 0 covers 0.001 to 1 metre and -1 means 0.1.
    // The lower bound keeps log10 away from zero.
    float exponent = std::log10(std::max(settings.depthDiff, 1e-3f));
    // Passed as the slider's format string, this already formatted number shows the distance in
    // place of the exponent.
    std::snprintf(label, sizeof label, "%.3f", settings.depthDiff);
    if (ImGui::SliderFloat("###g2g.slider.depth", &exponent, -3.0f, 0.0f, label)) {
        settings.depthDiff = std::pow(10.0f, exponent);
    }
    G2GCaption("Saturation");
    ImGui::SliderFloat("###g2g.slider.saturation", &settings.saturation, 0.0f, 1.0f, "%.3f");
    ImGui::PopItemWidth();
}

void ConfirmBoxDelegatorG2G::onClose(int result) {
    if (result != Confirmed) return;
    G2GExporter exporter;
    exporter.object = stage;
    exporter.settings = settings;
    // The request only queues the save dialog, so the lambda captures the exporter by value, with
    // its own copy of the settings.
    NFD::FileBrowser::Get().request(
            NFD::FileBrowser::SaveFile,
            [exporter](NFD::FileBrowser::Result answer,
                       const std::vector<const char*>& paths) mutable {
                // Cancelling the save dialog ends the export without a notice.
                if (answer != NFD::FileBrowser::Okay || paths.empty()) return;
                if (exporter.exportAs(answer, paths)) {
                    NotifyExportEnd({exporter.target}, {});
                } else {
                    NotifyExportEnd({}, Localize("The GLB file could not be written (the Message "
                                                 "window says why)."));
                }
            },
            Localize(title()), "glb");
}

} // namespace Tarn::Studio::IntegrationUI
