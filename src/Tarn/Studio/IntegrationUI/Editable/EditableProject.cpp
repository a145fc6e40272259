/*
 * Draws the project inspector, with the coordinate reference system edited as a draft. Edits go
 * into crsTarget and raise crsChangePending, while crs keeps the applied system. Cancel copies crs
 * back over the draft; Apply opens a confirm box whose callback pushes a conversion command built
 * from both blocks. Locale edits have no such draft: they are written to the project at once and
 * copied to LocaleConfig::Current().
 */
#include "Tarn/Studio/IntegrationUI/Editable/EditableProject.h"

#include "Tarn/Coord/CRS.h"
#include "Tarn/Core/IconNames.h"
#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandProjectConvertCRS.h"
#include "Tarn/Studio/IntegrationUI/Document/LocaleConfig.h"
#include "Tarn/Studio/IntegrationUI/Document/LocaleString.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableScope.h"
#include "Tarn/Studio/IntegrationUI/Dialogs/PopupApplyCRS.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"
#include "Tarn/Studio/Command/Localize.h"

#include <imgui.h>

#include <cstdio>
#include <string>

namespace Tarn::Studio::IntegrationUI {

namespace {

// A block without a system counts as kind 0, the same as a system whose type is 0, so it gets the
// plain X and Y fields.
int KindOf(const ProjectCRS& block) {
    return block.crs != nullptr ? static_cast<int>(block.crs->type) : 0;
}

/// The origin fields of a block, by the kind of its system; true when one of them was left
/// after an edit this frame.
bool OriginFields(ProjectCRS& block) {
    // The fields index x, y and z as one array, which relies on the three doubles lying next to
    // each other in origin.
    double* origin = &block.origin.x;
    bool released = false;
    auto field = [&](const char* key, int index, float speed, const char* format) {
        ImGuiEx::DragDouble(LocalizedLabel(key), &origin[index], speed, 0.0f, 0.0f, format);
        // ImGui answers for the widget drawn last, so this query must directly follow its
        // DragDouble. The || keeps the result of an earlier field.
        released = ImGui::IsItemDeactivatedAfterEdit() || released;
    };
    // Kinds 0 and 2 show two components and leave origin.z as it was. A kind outside 0 to 2 draws
    // no field and answers false.
    switch (KindOf(block)) {
    case 0:
        field("X", 0, 0.1f, "%.4f");
        field("Y", 1, 0.1f, "%.4f");
        break;
    case 1:
        field("Longitude", 0, 0.0001f, "%.8f");
        field("Latitude", 1, 0.0001f, "%.8f");
        field("Altitude", 2, 0.0001f, "%.8f");
        break;
    case 2:
        field("Longitude", 0, 0.0001f, "%.8f");
        field("Latitude", 1, 0.0001f, "%.8f");
        break;
    default: break;
    }
    return released;
}

// The filter for the system combos. The first argument is ignored, and a null candidate is refused
// before its projected flag is read.
bool ProjectedOnly(const Coord::CRS*, const Coord::CRS* candidate) {
    return candidate != nullptr && candidate->projected;
}

/// Opens the apply box bound to this project's two blocks: a confirmation records the
/// conversion from the applied to the edited system, converting the items or keeping them.
void OpenApplyCRS(Project* project) {
    auto* box = OpenConfirmBox<PopupApplyCRS>(0, {}, Localize("Apply new CRS to current project.."),
                                              kIconCoordinateSystem, PopupApplyCRS::Callback{});
    // Set after the box is opened, because the callback needs the box pointer to read
    // box->convert. It runs later, so it checks that the project is still alive before touching
    // it, and it reads both blocks at the moment of confirmation, not as they were when the box
    // opened.
    box->closeCallback = [project, box](int result) {
        if (result != ConfirmBoxDelegatorBase::Confirmed || !ReferenceInfo::IsAlive(project))
            return;
        auto* command = CommandManager::Get().Push<CommandProjectConvertCRS>(
                CommandAction::Applied, project, project->crs.crs, project->crsTarget.crs,
                project->crs.origin, project->crsTarget.origin, box->convert);
        // Push may answer null, and then nothing is converted; otherwise the command is run here
        // through redo().
        if (command != nullptr) command->redo();
    };
}

void RenderCoordinateSystem(Project* project) {
    ImGuiEx::BeginGroupPanel();
    if (project->crsChangePending) {
        // Both blocks draw widgets with the same labels. Pushing each block's address keeps their
        // ImGui IDs apart, and the ID of crsTarget stays the same when its heading changes from
        // "Current" to "To".
        ImGui::PushID(&project->crs);
        if (ImGuiEx::SectionHeader("From", true, 0.0f)) {
            ImGuiEx::BeginGroupPanel();
            // The applied system is for reading only: the widgets are disabled, the combo gets no
            // output pointer and the result of OriginFields is dropped.
            ImGui::BeginDisabled(true);
            FilteredCombo(nullptr, project->crs.crs, nullptr, ProjectedOnly, "-", true);
            OriginFields(project->crs);
            ImGui::EndDisabled();
            ImGuiEx::EndGroupPanel();
        }
        ImGui::PopID();
    }
    ImGui::PushID(&project->crsTarget);
    if (ImGuiEx::SectionHeader(project->crsChangePending ? "To" : "Current", true, 0.0f)) {
        ImGuiEx::BeginGroupPanel();
        const Coord::CRS* picked = project->crsTarget.crs;
        // picked starts as the draft's own system, so choosing the same entry again changes
        // nothing. A real change computes the origin afresh from the applied block, which replaces
        // an origin typed into the draft before.
        if (FilteredCombo(nullptr, project->crsTarget.crs, &picked, ProjectedOnly, "-", true) &&
            picked != project->crsTarget.crs) {
            // The same place as origin: the applied origin expressed in the picked system.
            project->crsTarget.origin = CommandProjectConvertCRS::OriginIn(
                    project->crs.crs, project->crs.origin, picked);
            project->crsTarget.crs = picked;
            // Has to follow the assignment of crs, since KindOf reads it from the block; the other
            // way round the previous system's kind would be stored.
            project->crsTarget.kind = KindOf(project->crsTarget);
            project->crsChangePending = true;
        }
        // The drag writes into crsTarget while it is under way, but the change becomes pending
        // only when a field is left after an edit.
        if (OriginFields(project->crsTarget)) project->crsChangePending = true;
        ImGuiEx::EndGroupPanel();
    }
    ImGui::PopID();
    if (project->crsChangePending) {
        // Two buttons and the gap between them fill the row: with 300 available and a spacing of
        // 8, each is (300 - 8) * 0.5 = 146 wide.
        const float width =
                (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) * 0.5f;
        char label[128];
        std::snprintf(label, sizeof label, "%s  %s", kIconCancel, Localize("Cancel"));
        if (ImGui::Button(label, ImVec2(width, 0.0f))) {
            // Copies the whole block, so the system, its origin and its kind go back together.
            project->crsTarget = project->crs;
            project->crsChangePending = false;
        }
        ImGui::SameLine();
        std::snprintf(label, sizeof label, "%s  %s", kIconConfirm, Localize("Apply"));
        if (ImGui::Button(label, ImVec2(width, 0.0f))) OpenApplyCRS(project);
    }
    ImGuiEx::EndGroupPanel();
}

void RenderLocales(Project* project) {
    LocaleConfig& locale = project->locale;
    bool changed = EnumCombo(EnumTable::Locale, Localize("Primary"), &locale.primary);
    ImGuiEx::BeginGroupPanel();
    ImGuiEx::TextBox(Localize("Editable locale(s)"));
    if (ImGui::BeginTable("###table.editable.locale(s)", 3)) {
        for (int i = 0; i < LocaleConfig::kLocaleCount; ++i) {
            ImGui::TableNextColumn();
            // A flag above 0 shows as ticked; a click stores exactly 1 or 0.
            bool editable = locale.flags[std::size_t(i)] > 0;
            if (ImGui::Checkbox(LocaleString::kKeys[std::size_t(i)], &editable)) {
                locale.flags[std::size_t(i)] = editable ? 1 : 0;
                changed = true;
            }
        }
        ImGui::EndTable();
    }
    ImGuiEx::EndGroupPanel();
    if (changed) {
        // The whole configuration is copied, so the shared one also takes over the fields not
        // touched this frame.
        LocaleConfig::Current() = locale;
        project->MarkChanged();
    }
}

} // namespace

std::function<bool()>& EditableProject::BaseMapPanel() {
    // Created on the first call, so a panel can be installed whatever the order of static
    // initialisation. It starts empty, which render() tests before calling it.
    static std::function<bool()> panel;
    return panel;
}

void EditableProject::render(TypeBase* object, bool) {
    auto* project = dynamic_cast<Project*>(object);
    if (project == nullptr) return;
    target = project;
    EditableScope scope(project);
    if (CollapsingHeaderLocalized("Project", true)) {
        ImGui::LabelText(LocalizedLabel("UUID"), "%s", EncodeBase64(project->GetUUID()).c_str());
        ImGui::LabelText(LocalizedLabel("Version"), "%d", project->version);
        ImGui::LabelText(LocalizedLabel("Path"), "%s", project->path.string().c_str());
        ImGui::LabelText(LocalizedLabel("Checksum"), "%u", project->checksum);
    }
    if (CollapsingHeaderLocalized("Coordinate Reference System", true))
        RenderCoordinateSystem(project);
    // Read from left to right: a closed section or an empty panel moves on to the next section.
    // Only a panel that was drawn and answered false ends the frame here, which leaves out Sync,
    // Locale and the appendices.
    if (CollapsingHeaderLocalized("Tilemap", false) && BaseMapPanel() && !BaseMapPanel()()) return;
    if (!project->syncProject.empty() && CollapsingHeaderLocalized("Sync", true)) {
        ImGui::LabelText(LocalizedLabel("Project"), "%s", project->syncProject.c_str());
        ImGui::LabelText(LocalizedLabel("Snapshot"), "%s", project->syncSnapshot.c_str());
    }
    if (CollapsingHeaderLocalized("Locale", false)) RenderLocales(project);
    RenderAppendices(project);
}

} // namespace Tarn::Studio::IntegrationUI
