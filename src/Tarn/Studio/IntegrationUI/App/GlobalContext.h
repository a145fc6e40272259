#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <tsl/robin_map.h>

#include "Tarn/Studio/IntegrationUI/App/SettingsFiles.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"
#include "Tarn/Studio/IntegrationUI/EditorState/RequestSlots.h"

namespace Tarn {
class Application;
class Base;
class Context;
class Scene;
class Screen;
class Gizmo;
namespace Plan {
class Plan;
}
namespace Studio {
class Window;
}
} // namespace Tarn

namespace Tarn::Studio::IntegrationUI {

class Identifiable;
class Preference;
class Project;
class Selection;
class Stage;

/// The names of the global context's integer options (GetInt, SetInt).
namespace GlobalOption {
inline constexpr std::string_view ScreenLayoutMode = "screen.layout.mode";
inline constexpr std::string_view ScreenLayoutModeLast = "screen.layout.mode.last";
} // namespace GlobalOption

/**
 * The editor's one application-wide object: the engine objects the editor works with (not
 * owned), the current editor state (the document's current project), the `Preference` (owned),
 * the interaction mode, the named flags, integer options and slots and the two settings files
 * (SettingsFiles); the dock layout values are the main dock layout's (DockLayout::values). Most operations are those of
 * their owners offered under the context's names: the mode rules are InteractionModes', the
 * settings files SettingsFiles', the tool-bar sizes ButtonBar's.
 *
 * Created on first use (also during static initialisation) and never touching other statics in
 * its constructor. Main thread only, except the atomic scratch-list counter.
 */
class GlobalContext {
public:
    static GlobalContext& Instance();

    GlobalContext(const GlobalContext&) = delete;
    GlobalContext& operator=(const GlobalContext&) = delete;
    ~GlobalContext();

    // --- engine objects (set at start-up) ---
    Window* mainWindow = nullptr;
    Application* application = nullptr;
    Screen* mainScreen = nullptr;
    Screen* uiScreen = nullptr;
    Base* tileMap = nullptr;

    /// Binds the engine context, the main scene and the plan view that new projects draw into.
    void BindEngine(Context* context, Scene* scene, Plan::Plan* plan);
    Context* GetEngineContext() const;
    Scene* GetMainScene() const;
    Screen* GetMainScreen() const { return mainScreen; }
    Plan::Plan* GetPlanView() const;

    /// The editor state: the current project (it holds the selection).
    Project* GetEditorState() const;
    GlobalContext& SetEditorState(Project* project);
    /// The selection of the editor state, or null without one.
    Selection* GetSelection() const;

    /// The preference (null before LoadPreference).
    Preference* GetPreference() const { return mSettingsFiles.GetPreference(); }
    /// The interaction mode itself (InteractionMode), for reading and writing.
    int& CurrentMode();
    /// Asks the main window to leave its loop.
    void RequestQuit();
    bool IsQuitRequested() const { return mQuitRequested; }
    /// Bit 0x40 of the tile map node's engine flags.
    bool IsTilemapVisible() const;

    // --- named flags, integer options and slots ---
    /// The stored value; an absent name is stored with the default.
    bool GetFlag(std::string_view name, bool defaultValue);
    void SetFlag(std::string_view name);
    void ClearFlag(std::string_view name);
    bool IsLayerLock() { return GetFlag(GlobalFlag::LayerLock, false); }
    bool IsStageLock() { return GetFlag(GlobalFlag::StageLock, false); }
    bool IsAutoFocus() { return GetFlag(GlobalFlag::AutoFocus, false); }
    bool IsMeasureHelper() { return GetFlag(GlobalFlag::MeasureHelper, false); }
    bool IsShapeAsLines() { return GetFlag(GlobalFlag::ShapeAsLines, false); }
    void SetAutoFocus(bool on);

    int GetInt(std::string_view name, int defaultValue);
    void SetInt(std::string_view name, int value);

    /// Creates or overwrites the slot.
    void PostRequest(std::string_view name, void* object, std::int32_t value);
    /// The slot of a name, or null when absent.
    const NamedSlot* FindSlot(std::string_view name) const;
    /// Takes a request: the slot as it was (absent: {0, null}), leaving {0, null} behind.
    NamedSlot TakeRequest(std::string_view name);

    /// The printf pattern of an engine type's indexed objects ("gizmo.0$%d", ...).
    void RegisterNamePattern(std::type_index type, std::string pattern);
    /// Stores the object under its type's pattern formatted with the index; false without a
    /// pattern or when the name would not fit 31 characters.
    bool RegisterIndexedObject(std::type_index type, void* object, int index);
    void* FindIndexedObject(std::type_index type, int index) const;
    template <class T> bool RegisterIndexedObject(T* object, int index) {
        return RegisterIndexedObject(typeid(T), object, index);
    }
    template <class T> T* FindIndexedObject(int index) const {
        return static_cast<T*>(FindIndexedObject(typeid(T), index));
    }

    // --- gizmos (the four view gizmos: Tarn::Gizmo indexed objects 0-3) ---
    bool IsAnyGizmoDragging() const;
    void SetGizmoOperation(int operation);
    void SetGizmoSpace(int space);
    void CycleGizmoSpace();

    // --- window title ---
    /// Sets the project part of the window title and marks the title for a refresh.
    void SetTitleProject(std::string_view name);
    /// Marks the project part of the title with "*" while the project has unsaved changes.
    void SetTitleUnsaved(bool unsaved);
    const std::string& GetTitleProject() const { return mTitleProject; }
    /// Whether the title changed since the last call (the main loop refreshes it then).
    bool TakeTitleDirty();

    // --- other operations ---
    /// Posts a one-shot runnable that creates the default project when the queue runs it (at
    /// once when no engine context is bound).
    void RequestNewProject();
    /// One of sixteen lists, taken in rotation and emptied; valid until sixteen further requests.
    std::vector<Identifiable*>& NextScratchList();
    /// The square size of a tool-bar button (ButtonBar::ButtonSize of the tool-bar height).
    std::array<float, 2> ToolBarButtonSize() const;
    /// ButtonBar::PopToolBarStyle.
    static void PopToolBarStyle();
    /// The UI scale of a window: 0.75 up to 1280 pixels, 1.0 up to 2560, 1.5 up to 3439, else
    /// 2.0; when drawable / window width times the scale is below 1, the inverse of that ratio.
    static float ComputeUiScale(int windowWidth, int drawableWidth);

    // --- interaction modes: the rules of InteractionModes ---
    int ModeItemKind(int mode);                ///< InteractionModes::ItemKind
    bool IsModeAllowed(int mode);              ///< InteractionModes::IsAllowed
    void ToggleMode(int mode);                 ///< InteractionModes::Toggle
    int IsPlanEditableSelection(Stage* stage); ///< InteractionModes::PlanEditCategory

    // --- settings files: the operations of SettingsFiles ---
    bool LoadINI(const std::string& name, const std::string& folder);
    bool SaveINI();
    bool LoadPreference(const std::string& name, const std::string& folder);
    bool SavePreference();
    bool SavePreferenceWhenDue(std::chrono::steady_clock::time_point now);
    const std::string& GetLayoutFilePath() const { return mSettingsFiles.GetLayoutFilePath(); }
    const std::string& GetPreferenceFilePath() const {
        return mSettingsFiles.GetPreferenceFilePath();
    }
    /// Forgets the preference and both file paths (for tests and a restart of the shell).
    void ResetSettings();

    /// The UI scale set at start-up (ComputeUiScale).
    float uiScale = 1.0f;

private:
    GlobalContext();

    template <class T> using TextMap = tsl::robin_map<std::string, T, NameHash, std::equal_to<>>;

    TextMap<int> mInts;
    tsl::robin_map<std::type_index, std::string> mNamePatterns;
    SettingsFiles mSettingsFiles;
    std::string mTitleProject;
    bool mTitleDirty = false;
    bool mTitleUnsaved = false;
    bool mQuitRequested = false;
    int mGizmoSpaceCounter = 0;
    std::atomic<std::uint32_t> mScratchCounter{0};
    std::array<std::vector<Identifiable*>, 16> mScratchLists;
};

/// The main window's exit step: writes the layout file and the preference file, then disposes
/// of the current project.
void SaveSettingsOnExit();

} // namespace Tarn::Studio::IntegrationUI
