#include "Tarn/Studio/IntegrationUI/Editable/EditableStage.h"

#include "Tarn/Studio/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandStageTransform.h"
#include "Tarn/Studio/IntegrationUI/ConfirmBoxDelegatorPasteTransform.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditableScope.h"
#include "Tarn/Studio/IntegrationUI/FieldEdit.h"
#include "Tarn/Studio/IntegrationUI/PropertyWidgets.h"
#include "Tarn/Studio/Localize.h"

#include <imgui.h>

#include <cfloat>
#include <cstdio>

namespace Tarn::Studio::IntegrationUI {

namespace {

constexpr const char* kEdit = "Stage - Edit";

/// Opens the paste-transform box with its callback bound to this stage (an earlier opening's
/// binding is replaced, so a confirmation acts on the stage last asked for).
void OpenPasteTransform(Stage* stage) {
    auto* box = OpenConfirmBox<ConfirmBoxDelegatorPasteTransform>(
            0, {}, ConfirmBoxDelegatorPasteTransform::Callback{});
    box->closeCallback = [stage, box](int result) {
        if (result != ConfirmBoxDelegatorBase::Confirmed || !ReferenceInfo::IsAlive(stage)) return;
        auto* command = CommandManager::Get().Push<CommandStageTransform>(
                CommandAction::Applied, stage, box->matrix);
        if (command != nullptr) command->redo();
    };
}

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
        ImGui::BeginGroup();
        const unsigned changed = LocaleStringInput(&label, 1);
        ImGui::EndGroup();
        CommitField(stage, &stage->label, label, changed != 0, 0x10u, kEdit);
        ImGui::PopID();
    }
    if (CollapsingHeaderLocalized("Properties", true)) {
        float range[2] = {stage->clipRangeY.x, stage->clipRangeY.y};
        bool edited = ImGui::DragFloatRange2(LocalizedLabel("ClipRangeY"), &range[0], &range[1],
                                             0.5f, -300.0f, 300.0f, "%.3f");
        CommitField(stage, &stage->clipRangeY, filament::math::float2{range[0], range[1]}, edited,
                    0x20u, kEdit);
        float elevation = stage->elevation;
        edited = ImGui::DragFloat(LocalizedLabel("Elevation (Virtual)"), &elevation, 0.5f, -300.0f,
                                  300.0f, "%.3f");
        CommitField(stage, &stage->elevation, elevation, edited, 0x40u, kEdit);
        float height = stage->height;
        edited = ImGui::DragFloat(LocalizedLabel("Height (Physical)"), &height, 0.5f, -300.0f,
                                  300.0f, "%.3f");
        CommitField(stage, &stage->height, height, edited, 0x80u, kEdit);
    }
    if (CollapsingHeaderLocalized("Batch", true)) {
        char label[160];
        std::snprintf(label, sizeof label, "%s  %s", "\xee\xa1\xba", Localize("Paste Transform"));
        if (ImGui::Button(label, ImVec2(-FLT_MIN, 0.0f))) OpenPasteTransform(stage);
    }
    RenderAppendices(stage);
}

} // namespace Tarn::Studio::IntegrationUI
