/*
 * Holds one pending file-dialog request and runs it later through a replaceable backend. A
 * requester fills the singleton through request; Run, reached through RunFileDialogCallback, moves
 * that state into a NativeRequest, waits for the answer and passes it to the callback. A confirmed
 * path also updates lastFolder, which StartFolder offers to the next dialog that has no default
 * path. ParseFilter shares none of this state and only splits filter text into file types.
 */
#include "Tarn/Studio/IntegrationUI/FileBrowser/FileBrowser.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <utility>

namespace NFD {

namespace {
FileBrowser::Backend& CurrentBackend() {
    static FileBrowser::Backend backend;
    return backend;
}

// As a function-local static this is constructed on first use, so an installer that runs during
// static initialisation can already store its backend here.
FileBrowser::Backend& DefaultBackend() {
    static FileBrowser::Backend backend;
    return backend;
}

FileBrowser::NativeAnswer RunNativeDialog(const FileBrowser::NativeRequest& request) {
    if (CurrentBackend()) return CurrentBackend()(request);
    if (DefaultBackend()) return DefaultBackend()(request);
    FileBrowser::NativeAnswer answer;
    answer.result = FileBrowser::Error;
    answer.error = "no native file dialog in this program";
    return answer;
}
} // namespace

FileBrowser& FileBrowser::Get() {
    static FileBrowser browser;
    return browser;
}

void FileBrowser::request(int newMode, Callback newCallback, const char* newTitle,
                          const char* newFilter) {
    mode = newMode;
    callback = std::move(newCallback);
    title = newTitle ? newTitle : "";
    filter = newFilter ? newFilter : "";
    // A requester that wants its own start folder must set defaultPath after this call, because
    // any earlier value is dropped here.
    defaultPath.clear();
    flag = 1;
}

std::string FileBrowser::StartFolder() const {
    std::error_code error;
    // The error_code overload makes a deleted or unreadable folder count as absent instead of
    // throwing.
    if (!lastFolder.empty() && std::filesystem::is_directory(lastFolder, error)) return lastFolder;
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0' && std::filesystem::is_directory(home, error)) return home;
    return {};
}

bool FileBrowser::pending() const { return mode != None && static_cast<bool>(callback); }

void FileBrowser::SetBackend(Backend backend) { CurrentBackend() = std::move(backend); }

void FileBrowser::SetDefaultBackend(Backend backend) { DefaultBackend() = std::move(backend); }

bool FileBrowser::Run() {
    if (!pending()) return false;
    paths.clear();
    const int requested = mode;
    if (requested < SaveFile || requested > PickFolder) {
        mode = None;
        return true;
    }
    // Without a folder of its own a dialog starts where the last one ended, or in the user's home:
    // never in the program's working folder.
    NativeRequest native{requested, title, requested == PickFolder ? std::string() : filter,
                         !defaultPath.empty() ? defaultPath : StartFolder()};
    // The request is cleared before the callback runs, so that the callback may place the next
    // one (run in the next frame).
    Callback run = std::move(callback);
    callback = nullptr;
    mode = None;
    const NativeAnswer answer = RunNativeDialog(native);
    // These pointers borrow from the strings in answer, which is why they must not be kept once
    // the callback has returned.
    std::vector<const char*> list;
    if (requested == OpenFiles) {
        if (answer.result == Okay) {
            for (const std::string& path : answer.paths) list.push_back(path.c_str());
        }
    } else {
        list.push_back(answer.result == Okay && !answer.paths.empty() ? answer.paths.front().c_str()
                                                                      : nullptr);
    }
    // Choosing the file /data/a.glb remembers /data, while picking the folder /data/maps remembers
    // /data/maps itself.
    if (answer.result == Okay && !answer.paths.empty() && !answer.paths.front().empty()) {
        const std::filesystem::path chosen(answer.paths.front());
        lastFolder = (requested == PickFolder ? chosen : chosen.parent_path()).string();
    }
    paths = list;
    run(answer.result, list);
    paths.clear();
    return true;
}

// Empty pieces are dropped at both levels: "glb,gltf;;png" gives {glb, gltf} and {png}, and an
// empty filter gives no types.
std::vector<std::vector<std::string>> ParseFilter(const std::string& filter) {
    std::vector<std::vector<std::string>> types;
    std::stringstream groups(filter);
    std::string group;
    while (std::getline(groups, group, ';')) {
        std::vector<std::string> extensions;
        std::stringstream items(group);
        std::string extension;
        while (std::getline(items, extension, ',')) {
            if (!extension.empty()) extensions.push_back(extension);
        }
        if (!extensions.empty()) types.push_back(std::move(extensions));
    }
    return types;
}

} // namespace NFD

void RunFileDialogCallback() { NFD::FileBrowser::Get().Run(); }
