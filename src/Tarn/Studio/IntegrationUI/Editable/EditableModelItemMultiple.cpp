/*
 * Edits the transform, auto-rotation and switches of all selected models. The controls show this
 * object's own state, which resetShown clears; the models are reached through items between begin
 * and end, and a null project from begin ends the draw early.
 */
#include "Tarn/Studio/IntegrationUI/Editable/EditableModelItemMultiple.h"

#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/FieldEdit.h"

#include <imgui.h>

namespace Tarn::Studio::IntegrationUI {

namespace {

constexpr const char* kModelsEdit = "Model - Edit";

/// A switch shown unchecked at first; a toggle goes to the models whose value differs.
void SwitchAll(const std::vector<ModelItem*>& items, const char* key, bool* shown,
               bool ModelItem::*member, std::uint32_t changeFlag) {
    // Checkbox has already flipped *shown here, so the new value is sent. If all models are
    // already on, the first click sends true and alters none; the second sends false to all.
    if (ImGui::Checkbox(LocalizedLabel(key), shown)) {
        EditFieldOfMany(items, member, *shown, true, changeFlag, kModelsEdit);
    }
}

} // namespace

void EditableModelItemMultiple::resetShown() {
    // Clears the editor's project and selection hash with its values, so nothing of an earlier
    // selection is carried over.
    transform.shared = Tarn::Impl::TRS{};
    transform.sameMask = 0;
    transform.project = nullptr;
    transform.selectionHash = 0;
    castsShadows = false;
    receivesShadows = false;
    interactable = false;
    autoRotate = 0;
    refreshTransform = true;
}

void EditableModelItemMultiple::render(TypeBase* object, bool flag) {
    Project* current = begin(object, "ModelItem");
    if (current == nullptr) return;
    // Runs before the editor is drawn, and also while the Transform section is closed.
    if (refreshTransform) transform.refresh(false);
    if (CollapsingHeaderLocalized("Transform", true)) {
        transform.render();
        // Row 0 is "*" and is not written; row 2 stores auto-rotation 1.
        if (EnumComboMixed(EnumTable::AutoRotate, LocalizedLabel("Auto Rotate"), &autoRotate,
                           "*") &&
            autoRotate != 0) {
            EditFieldOfMany(items, &ModelItem::autoRotate, std::int32_t(autoRotate - 1), true, 0u,
                            kModelsEdit);
        }
    }
    if (CollapsingHeaderLocalized("Properties", true)) {
        SwitchAll(items, "IsShadowCaster", &castsShadows, &ModelItem::isShadowCaster, 0x40u);
        SwitchAll(items, "IsShadowReceiver", &receivesShadows, &ModelItem::isShadowReceiver, 0x80u);
        SwitchAll(items, "IsInteractable", &interactable, &ModelItem::isInteractable, 0x100u);
    }
    end(current, flag);
}

} // namespace Tarn::Studio::IntegrationUI
