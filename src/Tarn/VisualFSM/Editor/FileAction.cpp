/*
 * Resets, opens, imports and exports the machines of the editor's project. Open, Import and Export
 * place a native file request, and its callback passes the chosen path to OpenFile, ImportFile or
 * ExportFile. Both reading paths parse the file with ReadJson and let FindFSMValue locate the
 * machines; opening hands them to the editor's load, while importing builds a separate project and
 * gives it to a dialog. The callbacks keep the raw editor pointer, so the editor must outlive a
 * pending request or dialog.
 */
#include "Tarn/VisualFSM/Editor/FileAction.h"

#include <fstream>
#include <functional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Tarn/Core/Logger.h"
#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"
#include "Tarn/Studio/IntegrationUI/FileBrowser/FileBrowser.h"
#include "Tarn/Core/FileHelpers.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/VisualFSM/Editor/EditorWindow.h"
#include "Tarn/VisualFSM/FSMProject.h"
#include "Tarn/VisualFSM/FSMProjectIO.h"
#include "Tarn/VisualFSM/Editor/PopupImportFSM.h"
#include "Tarn/VisualFSM/Editor/PopupLoadTSPROJ.h"
#include "Tarn/VisualFSM/Editor/PopupNewFSMProject.h"
#include "Tarn/VisualFSM/Editor/SaveLoadEditor.h"

namespace Tarn::VisualFSM {

namespace {

constexpr const char* kOpenTitle = "Import FSMProject from TSPROJ or JSON";
constexpr const char* kOpenFilter = "tsproj;json";

/// Reads and parses a JSON file; false when it cannot be read or is not JSON.
bool ReadJson(const std::string& path, nlohmann::json& root) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::stringstream text;
    text << file.rdbuf();
    if (file.bad()) return false;
    // The last argument turns exceptions off, so malformed text yields a discarded value instead
    // of a throw. An empty file is rejected here as well.
    root = nlohmann::json::parse(text.str(), nullptr, false);
    return !root.is_discarded();
}

/// The state machines a file holds: a root "FSMs" document wins over the "fsm" value of the first
/// project-file appendix that has one. Null when the file holds neither.
const nlohmann::json* FindFSMValue(const nlohmann::json& root, bool* isProjectFile) {
    *isProjectFile = false;
    if (!root.is_object()) return nullptr;
    // The whole root is returned, not its "FSMs" member. The results point into root, so root must
    // live as long as they are used.
    if (root.contains("FSMs")) return &root;
    auto appendices = root.find("appendices");
    if (appendices == root.end() || !appendices->is_array()) return nullptr;
    *isProjectFile = true;
    // From here on, null together with isProjectFile means a project file without machines, which
    // OpenFile accepts. With appendices {"a": 1} and {"fsm": X} the result points to X.
    for (const nlohmann::json& appendix : *appendices) {
        if (appendix.is_object() && appendix.contains("fsm")) return &appendix["fsm"];
    }
    return nullptr;
}

// An empty list or a null first entry gives an empty path.
std::string FirstPath(const std::vector<const char*>& paths) {
    return !paths.empty() && paths.front() ? std::string(paths.front()) : std::string();
}

/// Places the native file request; a chosen path goes to `chosen`, a failed dialog is logged with
/// the message, a cancelled one does nothing.
void RequestFile(int mode, const char* title, const char* filter, const char* failure,
                 std::function<void(const std::string&)> chosen) {
    // The callback keeps failure as a bare pointer, so it must be a string that outlives the
    // request, like the constants below. The chosen function is moved in and owned by the
    // callback.
    NFD::FileBrowser::Get().request(
            mode,
            [failure, chosen = std::move(chosen)](NFD::FileBrowser::Result result,
                                                  const std::vector<const char*>& paths) {
                if (result == NFD::FileBrowser::Cancel) return;
                if (result == NFD::FileBrowser::Okay) {
                    chosen(FirstPath(paths));
                    return;
                }
                Logger::Instance().Log(LogLevel::Fatal, failure, FirstPath(paths));
            },
            Studio::Localize(title), filter);
}

constexpr const char* kOpenFailure = "VisualFSM::FileAction::Open() -> failed to open file : {}";
constexpr const char* kImportFailure =
        "VisualFSM::FileAction::Import() -> failed to import file : {}";
constexpr const char* kExportFailure =
        "VisualFSM::FileAction::Export() -> failed to export file : {}";

} // namespace

void FileAction::New(SaveLoadEditor* editor) {
    auto* box = Studio::OpenConfirmBox<PopupNewFSMProject>(0, {}, editor->project);
    // The project is reset only after confirmation; any other way of closing the dialog leaves it
    // as it was.
    box->onCloseCallback = [editor](PopupNewFSMProject&, int result) {
        if (result == Studio::ConfirmBoxDelegatorBase::Confirmed) ResetProject(editor);
    };
}

void FileAction::ResetProject(SaveLoadEditor* editor) {
    FSMProject* project = editor->project;
    // current points at one of the machines, so it is cleared before the map is emptied.
    project->current = nullptr;
    project->fsmsByUuid.clear();
    project->selectCurrent("");
    // Must follow the clear, which takes the preset out of the map along with the other machines.
    project->presetFadeInOut();
}

void FileAction::Open(SaveLoadEditor* editor) {
    RequestFile(NFD::FileBrowser::OpenFile, kOpenTitle, kOpenFilter, kOpenFailure,
                [editor](const std::string& path) { OpenFile(editor, path); });
}

bool FileAction::OpenFile(SaveLoadEditor* editor, const std::string& path) {
    nlohmann::json root;
    if (!ReadJson(path, root)) {
        Logger::Instance().Log(LogLevel::Fatal, kOpenFailure, path);
        return false;
    }
    bool isProjectFile = false;
    const nlohmann::json* value = FindFSMValue(root, &isProjectFile);
    if (value) return editor->load(*value);
    // An empty project file is opened with a null value, while JSON that is neither kind of file
    // is logged as a failure below.
    if (isProjectFile) return editor->load(nlohmann::json()); // a project file without machines
    Logger::Instance().Log(LogLevel::Fatal, kOpenFailure, path);
    return false;
}

void FileAction::Import(SaveLoadEditor* editor) {
    RequestFile(NFD::FileBrowser::OpenFile, kOpenTitle, kOpenFilter, kImportFailure,
                [editor](const std::string& path) { ImportFile(editor, path); });
}

bool FileAction::ImportFile(SaveLoadEditor* editor, const std::string& path) {
    nlohmann::json root;
    if (!ReadJson(path, root)) {
        Logger::Instance().Log(LogLevel::Fatal, kImportFailure, path);
        return false;
    }
    bool isProjectFile = false;
    const nlohmann::json* value = FindFSMValue(root, &isProjectFile);
    if (!value) return false;
    FSMProject* source = nullptr;
    if (!LoadFSMProject(source, *value)) return false; // the reader logged why
    // The dialog is looked up after loading, when source already belongs to this function, so it
    // must be deleted before turning back.
    if (Studio::ConfirmBoxes::Find(Studio::ConfirmBoxId<PopupImportFSM>())) {
        // An import dialog is open already and keeps its own source.
        delete source;
        return false;
    }
    // The dialog receives source, and this function must not delete it afterwards.
    Studio::OpenConfirmBox<PopupImportFSM>(0, {}, editor->project, source);
    return true;
}

void FileAction::Export(const SaveLoadEditor* editor, int version) {
    // The version is fixed when the request is placed, but the project is read when the path
    // arrives, so edits made in between are exported too.
    RequestFile(NFD::FileBrowser::SaveFile, "Export FSMProject as JSON", "json", kExportFailure,
                [editor, version](const std::string& path) { ExportFile(editor, path, version); });
}

bool FileAction::ExportFile(const SaveLoadEditor* editor, const std::string& path, int version) {
    // The ordered variant keeps keys in the order they are added, where the plain json type would
    // sort them.
    nlohmann::ordered_json value;
    std::string error;
    // If building the document fails, the write is skipped and an existing file at the path stays
    // as it is.
    bool written = SaveFSMProject(editor->project, value, version) &&
                   Studio::IntegrationUI::WriteFileAtomically(path, value.dump(4), 0644, &error);
    if (!written) {
        Logger::Instance().Log(LogLevel::Fatal, kExportFailure, path);
    }
    return written;
}

void FileAction::NewTSPROJ(SaveLoadEditor*) {
    auto* box = Studio::OpenConfirmBox<PopupLoadTSPROJ>(0, {});
    // The editor window is closed whatever the dialog's result was.
    box->onCloseCallback = [](PopupLoadTSPROJ&, int) { GetFSMEditorWindow().open = false; };
}

} // namespace Tarn::VisualFSM
