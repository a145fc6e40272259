#pragma once

#include <string>
#include <typeindex>

namespace Tarn::Studio::IntegrationUI {

class Identifiable;

/**
 * An editor window over every object of one document type of the current project: a list to
 * pick one from, and the picked object's inspector. One process-wide instance per type, entered
 * in the registry of view type editors when it is made; it lives until the process ends.
 *
 * The window "Editor - <type name>" is drawn while `visible` is set; its close button clears it.
 * Inspectors only set the flag (`Show`).
 */
class ViewTypeEditorBase {
public:
    explicit ViewTypeEditorBase(std::type_index type);
    virtual ~ViewTypeEditorBase() = default;
    ViewTypeEditorBase(const ViewTypeEditorBase&) = delete;
    ViewTypeEditorBase& operator=(const ViewTypeEditorBase&) = delete;

    /// Draws the window when visible (main thread, inside the frame).
    virtual void render();

    /// The editor registered for the type, or null.
    static ViewTypeEditorBase* Find(std::type_index type);
    /// Makes the type's editor visible; false when the type has none.
    static bool Show(std::type_index type);
    /// Draws every visible editor (the shell calls it once per frame).
    static void RenderAll();

    std::type_index type() const { return mType; }
    const std::string& title() const { return mTitle; }

    bool visible = false;
    Identifiable* current = nullptr; ///< the object shown, not owned (checked alive before use)

private:
    std::type_index mType;
    std::string mTitle;
};

/// The editor over T, made and registered on first use.
template <class T>
ViewTypeEditorBase& GetViewTypeEditor() {
    static ViewTypeEditorBase* editor = [] {
        ViewTypeEditorBase* found = ViewTypeEditorBase::Find(typeid(T));
        return found != nullptr ? found : new ViewTypeEditorBase(typeid(T));
    }();
    return *editor;
}

} // namespace Tarn::Studio::IntegrationUI
