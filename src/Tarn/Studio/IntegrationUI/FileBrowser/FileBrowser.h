#pragma once

#include <functional>
#include <string>
#include <vector>

namespace NFD {

/**
 * The single pending native file-dialog request. A requester fills it in while drawing a frame;
 * Run (once per frame, after the frame was rendered) shows the native dialog, which blocks the
 * main loop, hands the result to the callback and clears the request. A later request in the
 * same frame replaces an earlier one. Main thread only.
 */
class FileBrowser {
public:
    enum Mode : int { None = 0, SaveFile = 1, OpenFile = 2, OpenFiles = 3, PickFolder = 4 };
    enum Result : int { Error = 0, Okay = 1, Cancel = 2 };

    /// Takes the result and the chosen paths (valid only during the call). Save, open and folder
    /// requests always get one entry, a path only with Okay (null otherwise); several-file
    /// requests get every chosen path with Okay and none otherwise. The callback must hold copies
    /// of whatever it needs: it runs after the frame that made the request.
    using Callback = std::function<void(Result, const std::vector<const char*>&)>;

    /// What the native dialog is asked and what it answers.
    struct NativeRequest {
        int mode = None;
        std::string title;
        std::string filter;
        std::string defaultPath;
    };
    struct NativeAnswer {
        Result result = Cancel;
        std::vector<std::string> paths;
        std::string error;
    };
    /// Shows a native dialog and waits for it.
    using Backend = std::function<NativeAnswer(const NativeRequest&)>;

    static FileBrowser& Get();

    /**
     * Places a request: mode, callback (replacing any earlier one), title (null: empty) and
     * filter (extensions without dot, "," inside one file type, ";" between types; null: all
     * files); empties the default path and sets the flag to 1.
     */
    void request(int mode, Callback callback, const char* title, const char* filter);
    /// Whether a request waits to be run (a mode and a callback): the frame is drawn dimmed.
    bool pending() const;
    /// Runs the pending request; false when there is none (no mode or no callback).
    bool Run();

    /// The folder a dialog without a default path starts in: the folder of the last path chosen
    /// (the chosen folder itself for PickFolder) while it exists, else $HOME; empty when neither.
    std::string StartFolder() const;

    /// Replaces the native dialogs (tests); null restores the default dialogs.
    static void SetBackend(Backend backend);
    /// The native dialogs used while no backend is set: the GTK file chooser of the
    /// tarn_filechooser_gtk library, which installs itself when a program links it. Without
    /// one, a request ends in Error.
    static void SetDefaultBackend(Backend backend);

    int mode = None;
    std::vector<const char*> paths;
    Callback callback;
    std::string title;
    std::string filter;
    std::string defaultPath;
    int flag = 0;
    /// Where the last confirmed dialog ended (see StartFolder).
    std::string lastFolder;
};

/// One file type of a filter: its extensions.
std::vector<std::vector<std::string>> ParseFilter(const std::string& filter);

/// The GTK 3 file chooser (blocks until closed; in tarn_filechooser_gtk). Initialises GTK on
/// first use; Error when there is no display.
FileBrowser::NativeAnswer RunGtkFileChooser(const FileBrowser::NativeRequest& request);

} // namespace NFD

/// The runnable of the POST_RENDER phase: runs the pending file-dialog request.
void RunFileDialogCallback();
