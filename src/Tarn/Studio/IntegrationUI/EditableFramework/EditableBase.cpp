/*
 * Routes drawing from a document object to the inspector that its type factory supplies, and skips
 * quietly when the object, factory or inspector is null. Appendices take the same route one by
 * one, through either the single or the multiple inspector. EditableScope is separate and only
 * brackets widgets in a disabled block.
 */
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableMultipleBase.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableScope.h"

#include "Tarn/Studio/IntegrationUI/Document/Appendix.h"
#include "Tarn/Studio/IntegrationUI/Document/Identifiable.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeFactoryBase.h"

#include <imgui.h>

namespace Tarn::Studio::IntegrationUI {

bool EditableBase::RenderInspector(TypeBase* object, bool flag) {
    TypeFactoryBase* factory = object != nullptr ? object->typeFactory() : nullptr;
    EditableBase* inspector = factory != nullptr ? factory->editable() : nullptr;
    if (inspector == nullptr) return false;
    inspector->render(object, flag);
    return true;
}

void EditableBase::RenderAppendices(Identifiable* object) {
    if (object == nullptr) return;
    // A copy: an appendix inspector may change the list.
    const std::span<Appendix* const> list = object->GetAppendices();
    const std::vector<Appendix*> appendices(list.begin(), list.end());
    for (Appendix* appendix : appendices) {
        if (appendix != nullptr) RenderInspector(appendix, false);
    }
}

void EditableMultipleBase::RenderAppendicesMultiple(Identifiable* object, TypeBase* project,
                                                    bool flag) {
    if (object == nullptr) return;
    const std::span<Appendix* const> list = object->GetAppendices();
    // Copied for the same reason as in RenderAppendices: the span would not survive a render that
    // changes the list.
    const std::vector<Appendix*> appendices(list.begin(), list.end());
    for (Appendix* appendix : appendices) {
        // The appendix only selects the inspector; what gets drawn is decided from the project
        // passed to render.
        TypeFactoryBase* factory = appendix != nullptr ? appendix->typeFactory() : nullptr;
        EditableMultipleBase* editable = factory != nullptr ? factory->editableMultiple() : nullptr;
        if (editable != nullptr) editable->render(project, flag);
    }
}

// The decision is stored, so the destructor matches BeginDisabled even if an edit flips the state
// bit meanwhile. A null object leaves widgets enabled.
EditableScope::EditableScope(const Statable* object)
    : mDisabled(object != nullptr && (object->GetState() & Statable::kUneditable) != 0) {
    if (mDisabled) ImGui::BeginDisabled(true);
}

EditableScope::~EditableScope() {
    if (mDisabled) ImGui::EndDisabled();
}

} // namespace Tarn::Studio::IntegrationUI
