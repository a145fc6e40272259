#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include <tsl/robin_map.h>

namespace Tarn {
class Context;
class Scene;
namespace Plan {
class Plan;
}
} // namespace Tarn

namespace Tarn::Studio::IntegrationUI {

class Identifiable;
class Project;
class Selection;

/// The interaction modes (DocumentContext::CurrentMode), as the tool bar names them; expansions
/// add modes from FirstExpansion up.
namespace InteractionMode {
enum Value : int {
    Navigation = 0,
    ShapeDrawing = 1,
    RectangleDrawing = 2,
    EllipseDrawing = 3,
    ShapeStamping = 4,
    GraphDrawing = 5,
    ShapeEditing = 6,
    POIStamping = 7,
    ObjectLabeling = 8,
    Link = 9,
    /// Clicked points are measured (distances, bearing, perimeter and area); nothing is made.
    Measure = 10,
    FirstExpansion = 100,
};
} // namespace InteractionMode

/// The names of the editor's flags (DocumentContext::GetFlag, GlobalContext::GetFlag). The texts
/// are the stored names and stay as they are.
namespace GlobalFlag {
/// Only the current layer and its items are pickable.
inline constexpr std::string_view LayerLock = "layer.lock";
/// Only the current stage is drawn and pickable.
inline constexpr std::string_view StageLock = "stage.lock";
inline constexpr std::string_view AutoFocus = "auto.focus";
inline constexpr std::string_view MeasureHelper = "helper.measure";
/// Drawn shapes become closed lines instead of areas.
inline constexpr std::string_view ShapeAsLines = "shape.as.lines";
inline constexpr std::string_view GridToggle = "grid.toggle";
inline constexpr std::string_view PopupLayerNew = "popup.layer.new";
inline constexpr std::string_view PopupStageNew = "popup.stage.new";
inline constexpr std::string_view ScreenLayoutDirty = "screen.layout.dirty";
inline constexpr std::string_view HierarchyCollapse = "view.hierarchy.collapse";
} // namespace GlobalFlag

/**
 * The document's part of the editor's global state: the current project and the engine objects
 * that a new project is bound to (engine context, main scene, plan node; none of them owned).
 * The shell's global context sets the bindings at start-up and reads the current project here.
 *
 * Main thread only.
 */
class DocumentContext {
public:
    static DocumentContext& Instance();

    DocumentContext(const DocumentContext&) = delete;
    DocumentContext& operator=(const DocumentContext&) = delete;

    Project* GetCurrentProject() const { return mProject; }
    /// Makes the project current without disposing the previous one (the caller owns that).
    void SetCurrentProject(Project* project) { mProject = project; }
    /// The selection of the current project, or null without one.
    Selection* GetSelection() const;

    void Bind(Context* context, Scene* scene, Plan::Plan* plan) {
        mContext = context;
        mScene = scene;
        mPlan = plan;
    }
    Context* GetEngineContext() const { return mContext; }
    Scene* GetMainScene() const { return mScene; }
    Plan::Plan* GetPlanView() const { return mPlan; }

    /**
     * Registers a call that `Project::Dispose` makes before the project's objects go, so that a
     * view drops what it keeps of them (picks, targets, candidates) before the next input
     * event could reach it. The plan node is reset by the disposal itself.
     */
    void OnProjectDisposed(std::function<void(Project*)> callback) {
        mDisposedCallbacks.push_back(std::move(callback));
    }
    /// Makes the calls registered with `OnProjectDisposed`, in registration order.
    void NotifyProjectDisposed(Project* project) {
        for (const auto& callback : mDisposedCallbacks) callback(project);
    }

    /// What the document tells the author outside an action of theirs (a shape layer whose
    /// system cannot be used, for example): the view installs the call that shows it (a toast
    /// of the level, 3 a warning); without one the text goes nowhere but the log.
    using NoticeCall =
            std::function<void(int level, const std::string& title, const std::string& text)>;
    void SetNoticeCall(NoticeCall call) { mNotice = std::move(call); }
    void Notice(int level, const std::string& title, const std::string& text) const {
        if (mNotice) mNotice(level, title, text);
    }

    /// The named flags of the editor (GlobalFlag::StageLock, ...): an unknown flag is stored
    /// with the default and answered.
    bool GetFlag(std::string_view name, bool defaultValue) {
        return mFlags.try_emplace(std::string(name), defaultValue).first->second;
    }
    void SetFlag(std::string_view name, bool value) { mFlags[std::string(name)] = value; }
    /// The current interaction mode (InteractionMode; Navigation, 0, the default).
    int CurrentMode() const { return mMode; }
    void SetCurrentMode(int mode) { mMode = mode; }
    /// The mode itself, for the shell's readers and writers.
    int& CurrentModeRef() { return mMode; }

private:
    DocumentContext() = default;

    Project* mProject = nullptr; // owned while current: ReplaceCurrentProject disposes it
    Context* mContext = nullptr; // not owned
    Scene* mScene = nullptr;     // not owned
    Plan::Plan* mPlan = nullptr; // not owned
    tsl::robin_map<std::string, bool> mFlags;
    std::vector<std::function<void(Project*)>> mDisposedCallbacks;
    NoticeCall mNotice;
    int mMode = 0;
};

/**
 * Replaces the current project by a new empty one: registration is suspended while the new
 * project is built (id 0, bound to the context's engine objects), the old project is disposed,
 * the liveness registry is cleared and the new project gets the first record. Returns the new
 * current project.
 */
Project* ReplaceCurrentProject();

/**
 * Creates an object of the type in the current project (name: the type's registered name,
 * next id, new UUID) and returns it as an Identifiable; null without a current project, for an
 * unregistered type or for a kind that is not an Identifiable.
 */
Identifiable* CreateItemOfType(std::type_index type);

} // namespace Tarn::Studio::IntegrationUI
