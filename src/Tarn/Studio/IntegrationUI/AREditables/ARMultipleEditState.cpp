/*
 * Keeps the state behind inspectors that edit several selected objects together. Collect() comes
 * first in a frame and rebuilds the item list when the selection changed; the render methods then
 * work on that list. Edited rows write into the items through the shared editors, after which
 * Raise() marks the items as pending.
 */
#include "Tarn/Studio/IntegrationUI/AREditables/ARMultipleEditState.h"

#include <cstdio>

#include <imgui.h>

#include "Tarn/Studio/IntegrationUI/AREditables/ARConfigEditors.h"
#include "Tarn/Studio/IntegrationUI/AREditables/ARItemEditableParts.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"

#include "Tarn/Studio/IntegrationUI/Document/Appendix.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeFactoryBase.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableMultipleBase.h"

namespace Tarn::Studio::IntegrationUI {

bool ARMultipleEditState::Collect(Project* project, std::type_index kind) {
    if (project == nullptr) return false;
    const Selection& current = project->selection;
    // The address catches a switch to another project, the hash a changed selection in the same
    // one. Items are raw pointers kept until either differs.
    if (selection == &current && selectionHash == current.hash) return false;
    selection = &current;
    selectionHash = current.hash;
    items.clear();
    for (Identifiable* object : current.selected) {
        if (object != nullptr && object->typeInfo() == kind) items.push_back(object);
    }
    transform = TransformEditor{};
    return true;
}

void ARMultipleEditState::RenderTransform() {
    transform.refresh(false);
    transform.render();
}

void ARMultipleEditState::RenderTitle(const char* kindName) const {
    char title[96];
    // snprintf() cuts a long name to fit the 96 bytes and still terminates it.
    std::snprintf(title, sizeof title, "%s (%d)", kindName, int(items.size()));
    ImGui::CollapsingHeader(title, ImGuiTreeNodeFlags_DefaultOpen);
}

std::int32_t ARMultipleEditState::RenderTransformSection(std::int32_t* autoRotate) {
    if (!CollapsingHeaderLocalized("Transform", true)) return -1;
    RenderTransform();
    if (autoRotate != nullptr &&
        NamedValueCombo(LocalizedLabel("Auto Rotate"), kAutoRotateNames, 4, autoRotate, "*")) {
        // Picking the "*" row returns -1, the same as no pick, so the caller leaves the items'
        // modes alone.
        return *autoRotate;
    }
    return -1;
}

void ARMultipleEditState::Raise(std::uint32_t bits) {
    // Bits are added with |=, so changes already waiting on an item are kept.
    for (Identifiable* item : items) item->pending |= bits;
}

void ARMultipleEditState::RenderAudioSection(AudioConfigAR& shared, DisabledRows disabled,
                                             std::uint32_t pending) {
    // A collapsed section skips the rows and so raises nothing.
    if (CollapsingHeaderLocalized("Audio", true) &&
        RenderAudioConfigEditableMultiple(shared, items.data(), items.size(), disabled)) {
        Raise(pending);
    }
}

bool ARMultipleEditState::RenderObjectConfigRows(ObjectConfigAR& shared, std::uint32_t pending) {
    if (!RenderObjectConfigEditableMultiple(shared, items.data(), items.size())) return false;
    Raise(pending);
    return true;
}

void ARMultipleEditState::RenderAppendices(Project* project, bool flag) {
    if (items.empty()) return;
    // The first item decides which inspectors appear; appendices without a factory or a multiple
    // inspector are passed over. The inspector receives the project, not the appendix.
    for (Appendix* appendix : items.front()->GetAppendices()) {
        TypeFactoryBase* factory = appendix != nullptr ? appendix->typeFactory() : nullptr;
        if (EditableMultipleBase* inspector =
                    factory != nullptr ? factory->editableMultiple() : nullptr) {
            inspector->render(project, flag);
        }
    }
}

} // namespace Tarn::Studio::IntegrationUI
