/*
 * Draws the inspector of one graph node and turns what is clicked or dragged in it into field
 * edits and commands. The widgets under Properties work on local copies, so the node itself is
 * written through CommitField or EditField. A new transit type goes through ApplyTransitType,
 * which sets three fields in one batch. JointRows pushes direction changes itself but hands a row
 * picked for selection or unlinking back to render, which acts once all the rows are drawn.
 */
#include "Tarn/Studio/IntegrationUI/Editable/EditableGraphNodeItem.h"

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandGraphNodeJointDirection.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandGraphNodeLinkOrUnlinkJoint.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableScope.h"
#include "Tarn/Studio/IntegrationUI/EditorState/RequestFocusOnSelection.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/FieldEdit.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"
#include "Tarn/Studio/Command/Localize.h"

#include <imgui.h>
#include <math/mat4.h>
#include <math/vec3.h>

#include <cstdio>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

namespace {

constexpr const char* kGraphNodeEdit = "Graph Node - Edit";
// Indexed by the direction GetJointDirection reports, so the order must match its values 0 to 2.
// Clicks step through the glyphs in this order.
constexpr const char* kDirectionGlyphs[3] = {kIconToTarget, kIconFromTarget, kIconBothWays};

/// The transit rule: the constraint and weight a transit type brings, each written only when it
/// differs.
void ApplyTransitType(GraphNodeItem* node, std::int32_t type) {
    // The fallback for types not named below, 0 among them: constraint 3, weight 1. Type 6 gives
    // constraint 2 and weight 10; type 1 gives constraint 0 and keeps weight 1.
    std::int32_t constraint = 3;
    float weight = 1.0f;
    if (type == 5 || type == 6 || type == 7) {
        constraint = 2;
        weight = 10.0f;
    } else if (type == 1) {
        constraint = 0;
    }
    CommandManager& manager = CommandManager::Get();
    // Groups the three edits, so the type and the values it brings make one history entry and are
    // undone together.
    manager.BeginBatch();
    EditField(node, &node->transitType, type, 0x40u, kGraphNodeEdit);
    EditField(node, &node->transitConstraintType, constraint, 0x80u, kGraphNodeEdit);
    EditField(node, &node->weight, weight, 0x20u, kGraphNodeEdit);
    manager.EndBatch();
}

/// The joint rows; the target chosen for selection and for unlinking come back through the
/// out parameters (both acted on after the loop).
void JointRows(GraphNodeItem* node, GraphNodeItem** select, GraphNodeItem** unlink) {
    // Zero alpha in all three button states makes the buttons below look like plain text and
    // icons. The three pushes are matched by PopStyleColor(3) at the end.
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0, 0, 0, 0));
    // A copy: a direction command changes the map's values while we walk it.
    std::vector<GraphNodeItem*> targets;
    for (const auto& [joined, weight] : node->joints) targets.push_back(joined);
    int rows = 0;
    for (GraphNodeItem* joined : targets) {
        // The null and alive tests must come first, since the later ones read the joined node.
        // Joints to nodes of another transit type stay in the map but get no row.
        if (joined == nullptr || !ReferenceInfo::IsAlive(joined) || !IsSelectableObject(joined) ||
            joined->transitType != node->transitType) {
            continue;
        }
        ++rows;
        // Rows repeat the same button labels, such as the cancel icon, so the node's id keeps
        // their ImGui ids apart.
        ImGui::PushID(joined->GetId());
        // Stays -1 when no direction is found. Both the glyph lookup and the click below test
        // known first, so -1 never indexes the table.
        int direction = -1;
        const bool known = GetJointDirection(node, joined, &direction);
        char label[160];
        // ImGui takes the id from the part after ###, so the button keeps its identity when a
        // click changes the glyph before it.
        std::snprintf(label, sizeof label, "%s###button.direction",
                      known ? kDirectionGlyphs[direction] : "");
        if (ImGui::Button(label) && known) {
            // Steps the direction round: 0 to 1, 1 to 2, and 2 back to 0, as (2 + 1) % 3 is 0. The
            // command is pushed as Applied and run here by redo(), while the link and unlink
            // commands in render are pushed with Redo.
            auto* command = CommandManager::Get().Push<CommandGraphNodeJointDirection>(
                    CommandAction::Applied, node, joined, (direction + 1) % 3);
            if (command != nullptr) command->redo();
        }
        ImGui::SameLine();
        ImGui::AlignTextToFramePadding();
        Stage* stage = joined->stage();
        const char* stageName = stage != nullptr ? stage->displayName() : "";
        // A node without a name is shown by its id, as in "#12 [stage]". Longer texts are cut to
        // the buffer by snprintf.
        if (joined->GetName().empty()) {
            std::snprintf(label, sizeof label, "#%d [%s]", joined->GetId(), stageName);
        } else {
            std::snprintf(label, sizeof label, "%s [%s]", joined->GetName().c_str(), stageName);
        }
        if (ImGui::Button(label)) *select = joined;
        const ImGuiStyle& style = ImGui::GetStyle();
        const char* unlinkLabel = kIconCancel;
        // The button's width is its text plus the frame padding on both sides, which puts it
        // against the right edge: with a window of 300, padding 8 and width 22 it starts at 270.
        const float width = ImGui::CalcTextSize(unlinkLabel).x + style.FramePadding.x * 2.0f;
        ImGui::SameLine(ImGui::GetWindowWidth() - style.WindowPadding.x - width);
        if (ImGui::Button(unlinkLabel)) *unlink = joined;
        ImGui::PopID();
    }
    // Counts drawn rows, not joints, so the warning also appears when every joint was skipped
    // above.
    if (rows == 0) WarningTag(Localize("No joints available"));
    ImGui::PopStyleColor(3);
}

} // namespace

void EditableGraphNodeItem::render(TypeBase* object, bool) {
    auto* node = dynamic_cast<GraphNodeItem*>(object);
    if (node == nullptr) return;
    target = node;
    EditableScope scope(node);
    if (CollapsingHeaderLocalized("GraphNodeItem", true)) RenderIdentityHeader(node, true);
    if (CollapsingHeaderLocalized("Coordinate", true)) InputItemPosition(node);
    if (CollapsingHeaderLocalized("Properties", true)) {
        float weight = node->weight;
        const bool dragged =
                ImGui::DragFloat(Localize("Weight"), &weight, 1.0f, 1.0f, 64.0f, "%.0f");
        CommitField(node, &node->weight, weight, dragged, 0x20u, kGraphNodeEdit);
        int type = node->transitType;
        // Picking the current type again must not run the rule: a node of type 1 with a weight set
        // by hand to 20 would fall back to weight 1.
        if (EnumCombo(EnumTable::TransitType, LocalizedLabel("Transit Type"), &type) &&
            type != node->transitType) {
            ApplyTransitType(node, type);
        }
        int constraint = node->transitConstraintType;
        if (EnumCombo(EnumTable::TransitConstraint, LocalizedLabel("Transit Constraint Type"),
                      &constraint)) {
            EditField(node, &node->transitConstraintType, std::int32_t(constraint), 0x80u,
                      kGraphNodeEdit);
        }
    }
    // Transit type 0 gets neither the joint list nor the selector; the test comes first, so not
    // even the header is drawn.
    if (node->transitType != 0 && CollapsingHeaderLocalized("Joints", true)) {
        GraphNodeItem* select = nullptr;
        GraphNodeItem* unlink = nullptr;
        JointRows(node, &select, &unlink);
        if (unlink != nullptr) {
            CommandManager::Get().Push<CommandGraphNodeLinkOrUnlinkJoint<1>>(CommandAction::Redo,
                                                                             node, unlink);
        }
        // The selection belongs to the node's owner, so a node without one cannot pass the
        // selection on.
        if (select != nullptr && node->GetOwner() != nullptr) {
            node->GetOwner()->selection.Select(select);
            RequestFocusOnSelection();
        }
        if (CollapsingHeaderLocalized("Jointable Graph Nodes", false)) {
            JointSelectorState& state = JointSelectorState::Instance();
            JointSelector(state, node);
            if (state.picked != nullptr) {
                // The template argument sets the direction of the command: 0 links the picked
                // node, 1 above unlinks.
                CommandManager::Get().Push<CommandGraphNodeLinkOrUnlinkJoint<0>>(
                        CommandAction::Redo, node, state.picked);
            }
        }
    }
    RenderAppendices(node);
}

} // namespace Tarn::Studio::IntegrationUI
