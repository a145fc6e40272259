/*
 * Draws the inspector of one stage. Each field is copied out of the stage, the widget edits the
 * copy, and CommitField receives the field's address, the new value and whether it was edited this
 * frame. The batch action works differently: its callback runs on confirmation and pushes one
 * command for the whole stage. An object that is not a stage ends the call before target changes.
 */
#include "Tarn/Studio/IntegrationUI/Editable/EditableStage.h"

#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandStageTransform.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Editable/AssetItemRows.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableScope.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/FieldEdit.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"
#include "Tarn/Studio/Command/Localize.h"

#include <imgui.h>

namespace Tarn::Studio::IntegrationUI {

namespace {

constexpr const char* kStageEdit = "Stage - Edit";

} // namespace

void EditableStage::render(TypeBase* object, bool) {
    auto* stage = dynamic_cast<Stage*>(object);
    if (stage == nullptr) return;
    target = stage;
    EditableScope scope(stage);
    if (CollapsingHeaderLocalized("Stage", true)) RenderIdentityHeader(stage, true);
    if (CollapsingHeaderLocalized("Label", true)) {
        ImGui::PushID("label");
        LocaleString label = stage->label;
        // After EndGroup ImGui treats the inputs as one item, so a query about the last item
        // covers every locale's input and not just the one drawn last.
        ImGui::BeginGroup();
        const unsigned changed = LocaleStringInput(&label, 1);
        ImGui::EndGroup();
        CommitField(stage, &stage->label, label, changed != 0, 0x10u, kStageEdit);
        ImGui::PopID();
    }
    if (CollapsingHeaderLocalized("Properties", true)) {
        // Lower end first, then upper. Dragging one end stops at the other: with -2 and 5, the
        // lower end can be dragged up to 5 and no further.
        float range[2] = {stage->clipRangeY.x, stage->clipRangeY.y};
        bool edited = ImGui::DragFloatRange2(LocalizedLabel("ClipRangeY"), &range[0], &range[1],
                                             0.5f, -300.0f, 300.0f, "%.3f");
        // The commits in this inspector pass different bits, 0x10, 0x20, 0x40 and 0x80, one for
        // each field.
        CommitField(stage, &stage->clipRangeY, filament::math::float2{range[0], range[1]}, edited,
                    0x20u, kStageEdit);
        float elevation = stage->elevation;
        edited = ImGui::DragFloat(LocalizedLabel("Elevation (Virtual)"), &elevation, 0.5f, -300.0f,
                                  300.0f, "%.3f");
        CommitField(stage, &stage->elevation, elevation, edited, 0x40u, kStageEdit);
        float height = stage->height;
        edited = ImGui::DragFloat(LocalizedLabel("Height (Physical)"), &height, 0.5f, -300.0f,
                                  300.0f, "%.3f");
        CommitField(stage, &stage->height, height, edited, 0x80u, kStageEdit);
    }
    if (CollapsingHeaderLocalized("Batch", true)) {
        // The confirmed matrix transforms every item of the stage (the stage last asked for).
        PasteTransformButton(stage, [stage](const filament::math::mat4& matrix) {
            auto* command = CommandManager::Get().Push<CommandStageTransform>(
                    CommandAction::Applied, stage, matrix);
            // Push may answer null, and then no item is transformed.
            if (command != nullptr) command->redo();
        });
    }
    RenderAppendices(stage);
}

} // namespace Tarn::Studio::IntegrationUI
