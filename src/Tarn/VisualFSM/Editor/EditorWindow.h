#pragma once

#include <functional>

#include <nlohmann/json_fwd.hpp>

#include "Tarn/Core/UUID.h"

namespace Tarn::VisualFSM {

class SaveLoadEditor;

/**
 * The state-machine editor window, one per process (GetFSMEditorWindow). The AR content hands it
 * the "fsm" value of a loaded project file (`load`), asks it for the value to save (`save`) and
 * draws its FSM pickers through `comboFSM`; the window list calls `render` every frame.
 */
class EditorWindow {
public:
    EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    /// One-time set-up: node editor, its style and input, and the editor's ten shortcuts.
    void initialize();
    /// The frame: nothing while closed (false); else the first call sets up, the "VisualFSM"
    /// history is flushed and the window drawn.
    bool render();
    /// Null, {} and [] give an empty placeholder project (true); other values are read.
    bool load(const nlohmann::json& value);
    /// The project in format version 4.
    bool save(nlohmann::ordered_json& value);
    bool comboFSM(const char* label, UUID& fsmUuid);

    bool initialized = false;
    bool open = false;
    /// Run by File > Save and MOD+S; the menu entry is disabled while none is set.
    std::function<void(EditorWindow&)> saveHandler;
    SaveLoadEditor* editor = nullptr; // not owned: the single editor
};

/// The single editor window, created on first use.
EditorWindow& GetFSMEditorWindow();

} // namespace Tarn::VisualFSM
