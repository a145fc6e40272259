/*
 * Holds the editor windows in a plain vector and finds them by a linear search on their kind.
 * Registration relies on that search to keep kinds unique, and drawing follows the vector's order.
 */
#include "Tarn/Studio/IntegrationUI/EditableFramework/ViewTypeEditorRegistry.h"

#include <algorithm>

#include "Tarn/Studio/IntegrationUI/EditableFramework/ViewTypeEditorBase.h"

namespace Tarn::Studio::IntegrationUI {

ViewTypeEditorRegistry& ViewTypeEditorRegistry::Instance() {
    // Built on first call, so registration from another static initialiser finds it ready.
    static ViewTypeEditorRegistry registry;
    return registry;
}

bool ViewTypeEditorRegistry::Register(ViewTypeEditorBase* editor) {
    // The kind is read from the editor itself, so it must be set before registering and stay
    // unchanged.
    if (editor == nullptr || Find(editor->kind) != nullptr) return false;
    mEditors.push_back(editor);
    return true;
}

bool ViewTypeEditorRegistry::Unregister(ViewTypeEditorBase* editor) {
    const auto found = std::find(mEditors.begin(), mEditors.end(), editor);
    if (found == mEditors.end()) return false;
    mEditors.erase(found);
    return true;
}

ViewTypeEditorBase* ViewTypeEditorRegistry::Find(std::type_index kind) const {
    for (ViewTypeEditorBase* editor : mEditors) {
        if (editor->kind == kind) return editor;
    }
    return nullptr;
}

void ViewTypeEditorRegistry::RenderOpen() {
    // An editor's callbacks may open or close others; walk a copy.
    const std::vector<ViewTypeEditorBase*> editors = mEditors;
    for (ViewTypeEditorBase* editor : editors) {
        // open is read at the editor's turn, so one opened by an earlier editor is still drawn in
        // this pass. One registered during the walk waits for the next.
        if (editor->open) editor->render();
    }
}

} // namespace Tarn::Studio::IntegrationUI
