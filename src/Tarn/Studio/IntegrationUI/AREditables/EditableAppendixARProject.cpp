/*
 * Draws the project's AR section: three combos that store the chosen configuration in the
 * appendix, and two button rows that open separate windows. The POI style button sets up an editor
 * found by type, while the miscellaneous button only raises a flag in the appendix. That flag, not
 * the section header, decides whether the miscellaneous window is drawn, so the window stays up
 * when the section is collapsed.
 */
#include "Tarn/Studio/IntegrationUI/AREditables/EditableAppendixARProject.h"

#include <cstdio>

#include <imgui.h>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/IntegrationUI/AREditables/AREditableRows.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARProject.h"
#include "Tarn/Studio/IntegrationUI/ARModel/IndicatorConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/POIConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/POIStyleAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/PathFinderConfigAR.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableBinding.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableScope.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/ViewTypeEditorBase.h"
#include "Tarn/Studio/Widgets/ShellWidgets.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

/// A global configuration: the combo offers no empty choice.
template <class Kind>
void GlobalConfigurationRow(const char* text, const char* key, Kind*& selected) {
    Identifiable* picked = nullptr;
    if (ConfigurationRow(typeid(Kind), text, key, selected, &picked, nullptr)) {
        // The cast is unchecked and relies on the row offering only objects of the typeid(Kind) it
        // was given.
        selected = static_cast<Kind*>(picked);
    }
}

/// The misc settings' window: 40 % x 60 % of the display, centred, the first time it shows.
void RenderMiscWindow(AppendixARProject& appendix) {
    const ImGuiIO& io = ImGui::GetIO();
    // On a 1920 x 1080 display this gives 768 x 648. The condition lets a size the user has set
    // since then stand.
    ImGui::SetNextWindowSize(ImVec2(io.DisplaySize.x * 0.4f, io.DisplaySize.y * 0.6f),
                             ImGuiCond_FirstUseEver);
    // The pivot of 0.5, 0.5 puts the window's centre, not its corner, on the point, which is 960,
    // 540 on the same display.
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f),
                            ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
    char title[192];
    // ImGui hides what follows ## but counts it in the window's ID, so the pointer keeps the
    // windows of different misc objects apart.
    std::snprintf(title, sizeof title, "%s  %s##%p", kIconEdit, Localize("Miscellaneous"),
                  static_cast<void*>(appendix.misc.get()));
    bool open = true;
    // ImGui wants End after Begin and EndChild after BeginChild whatever they returned, so both
    // stand outside the conditions. As no settings are saved, the first-use size and position
    // apply again in each session.
    if (ImGui::Begin(title, &open, ImGuiWindowFlags_NoSavedSettings)) {
        if (ImGui::BeginChild("##", ImVec2(0.0f, 0.0f), false,
                              ImGuiWindowFlags_AlwaysUseWindowPadding) &&
            appendix.misc != nullptr) {
            appendix.misc->render();
        }
        ImGui::EndChild();
    }
    ImGui::End();
    // Begin clears `open` when the close button is pressed; copying it back stops the drawing from
    // the next frame on.
    appendix.miscWindowOpen = open;
}

/// The POI style window lists the project's styles with the inspector of the chosen one; the
/// project has exactly one style, so it offers no way to add or remove one.
void ShowPOIStyleWindow() {
    // The editor is held by reference, so these settings stay on it after the return. Nothing is
    // drawn here; the open flag only asks for the window.
    ViewTypeEditorBase& editor = GetViewTypeEditor<POIStyleAR>();
    editor.showListPanel = true;
    editor.showPropertyPanel = true;
    editor.showFilter = true;
    editor.showAddButton = false;
    editor.showRemoveButtons = false;
    editor.open = true;
}

} // namespace

void EditableAppendixARProject::renderAppendix(AppendixARProject& appendix) {
    if (CollapsingHeaderLocalized("AR", false)) {
        GlobalConfigurationRow("Global Indicator Config", "combo.config.indicator",
                               appendix.indicatorConfig);
        GlobalConfigurationRow("Global PathFinder Config", "combo.config.pathfinder",
                               appendix.pathFinderConfig);
        GlobalConfigurationRow("Global POI Config", "combo.config.poi", appendix.poiConfig);
        if (LabeledButtonRow(Localize("Global POI Style"), Localize("POIStyle (Default)"))) {
            ShowPOIStyleWindow();
        }
        if (LabeledButtonRow(Localize("Miscellaneous"), Localize("Miscellaneous (Default)"))) {
            appendix.miscWindowOpen = true;
        }
    }
    // Tested after the buttons, so a click shows the window in the same frame.
    if (appendix.miscWindowOpen) {
        RenderMiscWindow(appendix);
    }
}

} // namespace Tarn::Studio::IntegrationUI
