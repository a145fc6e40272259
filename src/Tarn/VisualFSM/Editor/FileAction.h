#pragma once

#include <string>

namespace Tarn::VisualFSM {

class SaveLoadEditor;

/**
 * The state-machine editor's own file handling, apart from the map project's: start afresh,
 * replace the FSM project from a project file or an FSM JSON file, import chosen machines from
 * one, and export the project as JSON. The dialogs go through the pending native file request;
 * the *File operations are what their callbacks run with the chosen path.
 */
class FileAction {
public:
    /// Asks to confirm, then empties the project's machine list and builds the preset anew.
    static void New(SaveLoadEditor* editor);
    static void Open(SaveLoadEditor* editor);
    static void Import(SaveLoadEditor* editor);
    static void Export(const SaveLoadEditor* editor, int version);
    /// The "No TSPROJ Loaded" box (closing it closes the editor window).
    static void NewTSPROJ(SaveLoadEditor* editor);

    /// The confirmed New: the current machine and the machine list are emptied, the preset built.
    static void ResetProject(SaveLoadEditor* editor);
    /// Replaces the project from the file (project file or FSM JSON); false, logged, when the file
    /// cannot be read or parsed or holds a document the reader rejects.
    static bool OpenFile(SaveLoadEditor* editor, const std::string& path);
    /// Reads the file's machines into a new project and offers them in the import dialog.
    static bool ImportFile(SaveLoadEditor* editor, const std::string& path);
    /// Writes the project to the path (indent 4, LF) without ever leaving a partial file there;
    /// false, logged, when the project cannot be written or the file cannot be replaced.
    static bool ExportFile(const SaveLoadEditor* editor, const std::string& path, int version);
};

} // namespace Tarn::VisualFSM
