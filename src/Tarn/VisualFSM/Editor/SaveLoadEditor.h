#pragma once

#include <nlohmann/json_fwd.hpp>

namespace Tarn::VisualFSM {

class Component;
class FSMProject;

/**
 * The state-machine editor's document: the FSM project being edited (never null: an empty
 * placeholder before any project file was read) and the machine shown in the node editor. Every
 * file action works on it.
 */
class SaveLoadEditor {
public:
    SaveLoadEditor();
    ~SaveLoadEditor();
    SaveLoadEditor(const SaveLoadEditor&) = delete;
    SaveLoadEditor& operator=(const SaveLoadEditor&) = delete;

    /// Replaces the project by the one the value holds; on success the shown machine is cleared
    /// and the "VisualFSM" history emptied. On failure everything stays as it was.
    bool load(const nlohmann::json& value);
    /// Writes the project in the format version (3 or 4).
    bool save(nlohmann::ordered_json& value, int version);

    /// The editor window's frame: the "No TSPROJ Loaded" box while the project is a placeholder,
    /// else the window with its properties panel, node editor, hierarchy and menu bar.
    bool renderWindow();
    void renderMenuBar();
    /// Brings the shown machine in line with the project's current one (a newly shown machine is
    /// marked so that the graph fits it into view; the graph selection is cleared).
    void syncShownFSM();

    Component* current = nullptr;  // not owned: the machine shown
    FSMProject* project = nullptr; // owned
};

} // namespace Tarn::VisualFSM
