/*
 * Draws the asset combo and the paste button of the item inspectors and turns what the user does
 * there into commands. Both rows work the same way: the old and new values go to the command
 * manager, and the command it hands back is redone. The paste takes a detour through a confirm
 * box, so its change happens in a callback after the drawing function has returned.
 */
#include "Tarn/Studio/IntegrationUI/Editable/AssetItemRows.h"

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemAssetChange.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemTransform.h"
#include "Tarn/Studio/IntegrationUI/Dialogs/ConfirmBoxDelegatorPasteTransform.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemAssetable.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"
#include "Tarn/Studio/Command/Localize.h"

#include <imgui.h>

#include <cfloat>
#include <cstdio>
#include <utility>

namespace Tarn::Studio::IntegrationUI {

void RenderAssetRow(ItemAssetable* item, std::int32_t assetKind) {
    const AssetReference& reference = item->assetReference;
    // A destroyed asset is shown as none until the item's next poll empties the reference.
    Asset* current = reference.record != nullptr && !reference.record->IsDisposed()
                             ? reference.asset
                             : nullptr;
    // Passes only assets whose type equals assetKind; a null candidate or an object that is no
    // asset is rejected.
    const ObjectFilter filter = [assetKind](const Identifiable*, const Identifiable* candidate) {
        const Asset* asset = candidate != nullptr ? candidate->asAsset() : nullptr;
        return asset != nullptr && asset->assetType == assetKind;
    };
    // Starts equal to current, so a combo that reports a pick of the same asset pushes no command.
    Asset* picked = current;
    if (AssetCombo(LocalizedLabel("Asset"), current, &picked, filter, "-", true) &&
        picked != current) {
        auto* command = CommandManager::Get().Push<CommandItemAssetChange>(CommandAction::Applied,
                                                                           item, current, picked);
        // Push can return null, and then nothing is redone.
        if (command != nullptr) command->redo();
    }
    if (item->hasIssue()) WarningTag(Localize("Unable to load asset"));
}

void PasteTransformButton(Identifiable* target,
                          std::function<void(const filament::math::mat4&)> apply) {
    char label[160];
    std::snprintf(label, sizeof label, "%s  %s", kIconCopy, Localize("Paste Transform"));
    if (!ImGui::Button(label, ImVec2(-FLT_MIN, 0.0f))) return;
    auto* box = OpenConfirmBox<ConfirmBoxDelegatorPasteTransform>(
            0, {}, ConfirmBoxDelegatorPasteTransform::Callback{});
    // The callback outlives this call, so it owns apply by move and takes the matrix from the box
    // only on closing. The target may be gone by then: the alive check has to come before apply,
    // whose own captures may point at the same item, as in PasteItemTransformButton.
    box->closeCallback = [target, box, apply = std::move(apply)](int result) {
        if (result != ConfirmBoxDelegatorBase::Confirmed || !ReferenceInfo::IsAlive(target)) return;
        apply(box->matrix);
    };
}

void PasteItemTransformButton(ItemAssetable* item) {
    PasteTransformButton(item, [item](const filament::math::mat4& matrix) {
        // The item's old transform is read on confirmation, not when the button was pressed.
        auto* command = CommandManager::Get().Push<CommandItemTransform>(
                CommandAction::Applied, item, item->transform(), matrix);
        if (command != nullptr) command->redo();
    });
}

} // namespace Tarn::Studio::IntegrationUI
