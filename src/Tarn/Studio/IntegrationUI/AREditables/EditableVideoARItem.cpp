/*
 * Draws the inspectors of AR videos, one for a single item and one for a multiple selection. The
 * single inspector edits the item's fields in place and raises a pending bit or a changed flag for
 * what has to be applied later. The multiple one keeps shared values of its own, resets them when
 * the state reports a newly collected selection, and copies a value to the selected videos when
 * its row is edited.
 */
#include "Tarn/Studio/IntegrationUI/AREditables/EditableVideoARItem.h"

#include <imgui.h>

#include "Tarn/Studio/IntegrationUI/AREditables/ARConfigEditors.h"
#include "Tarn/Studio/IntegrationUI/AREditables/ARItemEditableParts.h"
#include "Tarn/Studio/IntegrationUI/ARModel/VideoARItem.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetType.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableScope.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {

namespace {
// The display fit combo is given the count 3 separately, so the two must change together.
constexpr const char* kFits[] = {"Fill", "Contain", "Cover"};
} // namespace

void EditableVideoARItem::render(TypeBase* object, bool) {
    auto* video = dynamic_cast<VideoARItem*>(object);
    // The cast would also accept a derived class, so the type is compared exactly as well.
    if (video == nullptr || video->typeInfo() != typeid(VideoARItem)) return;
    target = video;
    EditableScope scope(video);
    if (!CollapsingHeaderLocalized("VideoARItem", true)) return;
    RenderIdentityHeader(video, true);
    AssetReferenceCombo(Localize("Asset"), video->assetReference, kAssetVideo);
    if (video->hasIssue()) ErrorTag(Localize("Unable to load asset"));
    if (CollapsingHeaderLocalized("Transform", true)) {
        InputTransform(video);
        NamedValueCombo(LocalizedLabel("Auto Rotate"), kAutoRotateNames, 4, &video->autoRotate);
    }
    if (CollapsingHeaderLocalized("Properties", true)) {
        // Looping belongs to the audio configuration, so it raises that configuration's own flag
        // and not one of the video's pending bits.
        if (ImGui::Checkbox(Localize("Looping"), &video->audioConfig.isLoop)) {
            video->audioConfig.changed = true;
        }
        if (ImGui::DragFloat(Localize("Width"), &video->width, 0.05f, 0.1f, 128.0f, "%.3f")) {
            video->pending |= VideoARItem::kPendingSize;
        }
        // Both dimensions have to be non-zero. At 1920 by 1080 with the lock on, Height is
        // disabled and the lock can be switched. At 0 by 0 Height stays editable even if the lock
        // is set, and the lock itself is disabled.
        const bool sizeKnown = video->videoWidth != 0 && video->videoHeight != 0;
        ImGui::BeginDisabled(sizeKnown && video->lockAspectRatio);
        if (ImGui::DragFloat(Localize("Height"), &video->height, 0.05f, 0.1f, 128.0f, "%.3f")) {
            video->pending |= VideoARItem::kPendingSize;
        }
        ImGui::EndDisabled();
        ImGui::BeginDisabled(!sizeKnown);
        // Raises the size bit although neither number was edited, so switching the lock is enough
        // to have the size handled again.
        if (ImGui::Checkbox(Localize("Lock Aspect Ratio"), &video->lockAspectRatio)) {
            video->pending |= VideoARItem::kPendingSize;
        }
        ImGui::EndDisabled();
        ImGui::Separator();
        if (NamedValueCombo(Localize("Display Fit"), kFits, 3, &video->fit)) {
            video->pending |= VideoARItem::kPendingFit;
        }
        ImGui::Separator();
        if (ImGui::Checkbox(Localize("Video Contains Alpha Mask (Height is doubled)"),
                            &video->isVideoContainsAlphaMask)) {
            video->pending |= VideoARItem::kPendingAlphaMask;
        }
        ImGui::Checkbox(Localize("Use Backface"), &video->useBackface);
        if (ImGui::Checkbox(LocalizedLabel("isInteractable"), &video->isInteractable)) {
            video->pending |= VideoARItem::kPendingInteractable;
        }
    }
    if (CollapsingHeaderLocalized("Audio", true)) {
        // The ID scope keeps the audio rows apart from equally named rows elsewhere in the
        // inspector.
        ImGui::PushID("audio");
        // Names the looping row because it is already drawn under Properties.
        RenderAudioConfigEditable(video->audioConfig, {"Looping"});
        ImGui::PopID();
    }
    if (CollapsingHeaderLocalized("AR", true))
        RenderObjectConfigEditable(video->objectConfig, video);
    RenderAppendices(video);
}

void EditableVideoARItemMultiple::render(TypeBase* object, bool flag) {
    // The object passed in is the project, from which the selected videos are collected.
    auto* project = dynamic_cast<Project*>(object);
    if (project == nullptr) return;
    if (state.Collect(project, typeid(VideoARItem))) {
        // The shared values restart from defaults and are not read from the videos, so the rows do
        // not show what the items hold. The -1 for auto-rotate is no valid index into a list of
        // names.
        sharedAudio = AudioConfigAR{};
        sharedObject = ObjectConfigAR{};
        sharedUseBackface = false;
        sharedInteractable = false;
        sharedAutoRotate = -1;
    }
    state.RenderTitle("VideoARItem");
    state.RenderTransformSectionOf<VideoARItem>(sharedAutoRotate);
    if (CollapsingHeaderLocalized("Properties", true)) {
        if (ImGui::Checkbox(LocalizedLabel("Use Backface"), &sharedUseBackface)) {
            // One click makes a mixed selection uniform: with the box off and videos set to on,
            // off, on, ticking it turns all three on.
            for (Identifiable* item : state.items) {
                // The unchecked cast relies on the state holding only the kind passed to Collect.
                static_cast<VideoARItem*>(item)->useBackface = sharedUseBackface;
            }
        }
        if (ImGui::Checkbox(LocalizedLabel("IsInteractable"), &sharedInteractable)) {
            for (Identifiable* item : state.items) {
                static_cast<VideoARItem*>(item)->isInteractable = sharedInteractable;
            }
        }
    }
    state.RenderAudioSection(sharedAudio, {"Looping"}, VideoARItem::kPendingAudio);
    if (CollapsingHeaderLocalized("AR", true))
        state.RenderObjectConfigRows(sharedObject, VideoARItem::kPendingRange);
    state.RenderAppendices(project, flag);
}

} // namespace Tarn::Studio::IntegrationUI
