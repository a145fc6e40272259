#pragma once

#include <typeindex>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

class ViewTypeEditorBase;

/**
 * The process-wide table of per-kind editor windows, one per kind, in registration order. The
 * editors are owned by whoever registered them (expansions keep them for the process) and must
 * outlive their entry. Main thread only.
 */
class ViewTypeEditorRegistry {
public:
    static ViewTypeEditorRegistry& Instance();

    /// Enters the editor under its kind; false (nothing changed) when the kind has one.
    bool Register(ViewTypeEditorBase* editor);
    /// Takes the editor out; false when it was not registered.
    bool Unregister(ViewTypeEditorBase* editor);
    /// The editor of the kind, or null.
    ViewTypeEditorBase* Find(std::type_index kind) const;
    const std::vector<ViewTypeEditorBase*>& Editors() const { return mEditors; }

    /// Draws every open editor, in registration order.
    void RenderOpen();

private:
    std::vector<ViewTypeEditorBase*> mEditors;
};

} // namespace Tarn::Studio::IntegrationUI
