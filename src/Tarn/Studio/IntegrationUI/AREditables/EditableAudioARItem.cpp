/*
 * Draws the inspectors of AR audio items, for one item and for a selection. The single one edits
 * the item's own fields. The multiple one edits shared values that live between frames and hands
 * them to its ARMultipleEditState, which gathers the items; Collect has to run first there, as its
 * result tells when the shared values must start afresh.
 */
#include "Tarn/Studio/IntegrationUI/AREditables/EditableAudioARItem.h"

#include <cstdio>

#include <imgui.h>

#include "Tarn/Studio/IntegrationUI/AREditables/ARConfigEditors.h"
#include "Tarn/Studio/IntegrationUI/AREditables/ARItemEditableParts.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AudioARItem.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetType.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableScope.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {

void EditableAudioARItem::render(TypeBase* object, bool) {
    auto* audio = dynamic_cast<AudioARItem*>(object);
    // The cast alone would also let derived classes in; comparing the type info limits this
    // inspector to AudioARItem itself. A null object fails the first test.
    if (audio == nullptr || audio->typeInfo() != typeid(AudioARItem)) return;
    target = audio;
    EditableScope scope(audio);
    if (!CollapsingHeaderLocalized("AudioARItem", true)) return;
    RenderIdentityHeader(audio, true);
    AssetReferenceCombo(Localize("Asset"), audio->assetReference, kAssetAudio);
    // Asked after the combo, so it sees the reference as this frame's pick left it.
    if (audio->hasIssue()) ErrorTag(Localize("Unable to load asset"));
    if (CollapsingHeaderLocalized("Transform", true)) InputTransform(audio);
    if (CollapsingHeaderLocalized("Audio", true)) RenderAudioConfigEditable(audio->audioConfig, {});
    if (CollapsingHeaderLocalized("AR", true))
        RenderObjectConfigEditable(audio->objectConfig, audio);
    RenderAppendices(audio);
}

void EditableAudioARItemMultiple::render(TypeBase* object, bool flag) {
    auto* project = dynamic_cast<Project*>(object);
    if (project == nullptr) return;
    if (state.Collect(project, typeid(AudioARItem))) {
        // Back to the defaults, so that values entered for an earlier set of items do not show up
        // for the new one.
        sharedAudio = AudioConfigAR{};
        sharedObject = ObjectConfigAR{};
    }
    state.RenderTitle("AudioARItem");
    state.RenderTransformSection(nullptr);
    state.RenderAudioSection(sharedAudio, {}, AudioARItem::kPendingAudio);
    if (CollapsingHeaderLocalized("AR", true))
        state.RenderObjectConfigRows(sharedObject, AudioARItem::kPendingRange);
    state.RenderAppendices(project, flag);
}

} // namespace Tarn::Studio::IntegrationUI
