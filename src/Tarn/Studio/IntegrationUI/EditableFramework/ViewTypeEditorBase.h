#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

struct ImGuiTextFilter;

namespace Tarn::Studio::IntegrationUI {

class Identifiable;
class Project;
class ViewTypeEditorBase;

/// Enters the editor into the ViewTypeEditorRegistry; false when its kind has one.
bool RegisterViewTypeEditor(ViewTypeEditorBase* editor);

/**
 * A window that edits every object of one document kind in the current project: the list of
 * the kind's objects on the left (with a text filter, an add button and per-row remove
 * buttons) and the inspector of the selected one on the right. Expansions derive one
 * `ViewTypeEditor<T>` per kind, fill in the callbacks and enter it into the
 * ViewTypeEditorRegistry; the editor frame draws the open ones. Main thread only.
 */
class ViewTypeEditorBase {
public:
    /// Strict ordering of two listed objects.
    using Comparator = bool (*)(const Identifiable* a, const Identifiable* b);
    /// Whether the object is listed.
    using AcceptCallback = bool (*)(Identifiable* object, void* userData);
    /// The add button: makes a new object of the kind (returned, null when none was made).
    using AddCallback = Identifiable* (*)(void* userData);
    /// The remove button of a row.
    using RemoveCallback = void (*)(Identifiable* object, void* userData);

    ViewTypeEditorBase();
    virtual ~ViewTypeEditorBase();
    ViewTypeEditorBase(const ViewTypeEditorBase&) = delete;
    ViewTypeEditorBase& operator=(const ViewTypeEditorBase&) = delete;

    /**
     * The window, only while `open`: binds to the current project (a new project rebuilds the
     * list and clears the filter), rebuilds the list when the kind's structure stamp moved,
     * keeps a selected object of the kind (the first listed one without), refilters when the
     * filter changed, then draws the window with `renderPanels`.
     */
    void render();
    /// The list panel and the property panel (inside the window).
    void renderPanels();

    /// The editor registered for the kind (ViewTypeEditorRegistry), or null.
    static ViewTypeEditorBase* Find(std::type_index kind);
    /// Opens the kind's editor; false when the kind has none.
    static bool Show(std::type_index kind);
    /// Draws every open editor (the editor frame calls it once per frame).
    static void RenderAll();
    /**
     * Gives the editor the list operations of its kind's objects (TypedCallback): immutable
     * objects first then ascending ids, a new object of the kind from the add button, and the
     * remove button hiding the object.
     */
    static void BindTypedCallbacks(ViewTypeEditorBase& editor);

    /// The window's text: the title, else "Editor - " and the kind's registered name.
    std::string windowTitle() const;
    /// The window's label: the title, then an id made of the editor's address.
    std::string windowLabel() const;

    /// Rebuilds `objects` from the project's type index (live, shown objects the accept callback
    /// keeps, sorted by the comparator); drops the selection. Sets `filterDirty`.
    void rebuildList();
    /// Rebuilds `visible` from `objects` through the text filter.
    void rebuildVisible();

    std::string title;                  ///< empty: the generated title
    Project* project = nullptr;         ///< the project the list was built for; not owned
    Identifiable* selected = nullptr;   ///< not owned
    std::vector<Identifiable*> objects; ///< not owned
    std::vector<Identifiable*> visible; ///< the objects that pass the filter; not owned
    Comparator comparator = nullptr;    ///< none keeps the project's order
    AcceptCallback accept = nullptr;    ///< none lists every object
    void* acceptData = nullptr;
    AddCallback add = nullptr;
    void* addData = nullptr;
    RemoveCallback remove = nullptr; ///< not offered for immutable objects
    void* removeData = nullptr;
    std::type_index kind; ///< set by the subclass
    bool showListPanel = true;
    bool showPropertyPanel = true;
    bool showAddButton = true;
    bool showRemoveButtons = true;
    bool showFilter = true;
    std::unique_ptr<ImGuiTextFilter> filter;
    std::uint32_t seenStamp = 0; ///< the kind's structure stamp the list was built at
    bool listDirty = true;
    bool filterDirty = true;
    bool open = false;
};

/// The editor of the kind T.
template <class T> class ViewTypeEditor : public ViewTypeEditorBase {
public:
    ViewTypeEditor() { kind = typeid(T); }
};

/**
 * The editor of T with the kind's list operations, made and registered on first use (an editor
 * registered for T before is taken instead); it lives until the process ends.
 */
template <class T> ViewTypeEditorBase& GetViewTypeEditor() {
    static ViewTypeEditorBase* editor = [] {
        if (ViewTypeEditorBase* found = ViewTypeEditorBase::Find(typeid(T))) return found;
        auto* made = new ViewTypeEditor<T>();
        ViewTypeEditorBase::BindTypedCallbacks(*made);
        RegisterViewTypeEditor(made);
        return static_cast<ViewTypeEditorBase*>(made);
    }();
    return *editor;
}

} // namespace Tarn::Studio::IntegrationUI
