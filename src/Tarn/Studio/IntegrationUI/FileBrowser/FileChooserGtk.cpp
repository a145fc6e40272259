#include "Tarn/Studio/IntegrationUI/FileBrowser/FileBrowser.h"
#include "Tarn/Studio/IntegrationUI/FileBrowser/NativeMessage.h"

#include <gtk/gtk.h>

#include <filesystem>

// The native dialogs of the file-dialog request: GTK 3's file chooser, run modally on the
// calling (main) thread; and GTK's message box for what the editor says before it has a window.

namespace NFD {

namespace {

bool InitGtk() {
    static const bool ready = gtk_init_check(nullptr, nullptr);
    return ready;
}

void Flush() {
    while (gtk_events_pending()) gtk_main_iteration();
}

void AddFilters(GtkFileChooser* chooser, const std::string& filter) {
    for (const std::vector<std::string>& type : ParseFilter(filter)) {
        GtkFileFilter* gtkFilter = gtk_file_filter_new();
        std::string name;
        for (const std::string& extension : type) {
            const std::string pattern = "*." + extension;
            gtk_file_filter_add_pattern(gtkFilter, pattern.c_str());
            name += (name.empty() ? "" : ";") + pattern;
        }
        gtk_file_filter_set_name(gtkFilter, name.c_str());
        gtk_file_chooser_add_filter(chooser, gtkFilter);
    }
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_filter_set_name(all, "*.*");
    gtk_file_chooser_add_filter(chooser, all);
}

} // namespace

FileBrowser::NativeAnswer RunGtkFileChooser(const FileBrowser::NativeRequest& request) {
    FileBrowser::NativeAnswer answer;
    if (!InitGtk()) {
        answer.result = FileBrowser::Error;
        answer.error = "GTK could not be initialised";
        return answer;
    }
    GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* accept = "_Open";
    if (request.mode == FileBrowser::SaveFile) {
        action = GTK_FILE_CHOOSER_ACTION_SAVE;
        accept = "_Save";
    } else if (request.mode == FileBrowser::PickFolder) {
        action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
        accept = "_Select";
    }
    GtkWidget* dialog =
            gtk_file_chooser_dialog_new(request.title.c_str(), nullptr, action, "_Cancel",
                                        GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (request.mode == FileBrowser::SaveFile)
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (request.mode == FileBrowser::OpenFiles) gtk_file_chooser_set_select_multiple(chooser, TRUE);
    if (request.mode != FileBrowser::PickFolder) AddFilters(chooser, request.filter);
    std::error_code ec;
    if (!request.defaultPath.empty() && std::filesystem::is_directory(request.defaultPath, ec))
        gtk_file_chooser_set_current_folder(chooser, request.defaultPath.c_str()); // else ignored
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);

    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    if (response == GTK_RESPONSE_ACCEPT) {
        answer.result = FileBrowser::Okay;
        GSList* files = gtk_file_chooser_get_filenames(chooser);
        for (GSList* it = files; it; it = it->next) {
            auto* name = static_cast<char*>(it->data);
            answer.paths.emplace_back(name);
            g_free(name);
        }
        g_slist_free(files);
        if (answer.paths.empty()) {
            answer.result = FileBrowser::Error;
            answer.error = "no file chosen";
        }
    } else {
        answer.result = FileBrowser::Cancel;
    }
    gtk_widget_destroy(dialog);
    Flush();
    // The dialog's window is gone from the X server (and any grab it held has ended) before the
    // editor goes on: requests left in the buffer of GTK's own connection would keep the dialog
    // on screen over the editor, taking the clicks meant for it.
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
    return answer;
}

bool ShowNativeMessage(const char* title, const char* text) {
    if (!InitGtk()) return false;
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                               GTK_BUTTONS_OK, "%s", text != nullptr ? text : "");
    gtk_window_set_title(GTK_WINDOW(dialog), title != nullptr ? title : "");
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    Flush();
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
    return true;
}

// The chooser becomes the request's default dialogs before the program entry runs. Nothing else
// refers to this unit, so the library asks the linker to keep it (see its CMakeLists.txt).
extern "C" const bool tarnFileChooserGtkInstalled = [] {
    FileBrowser::SetDefaultBackend(RunGtkFileChooser);
    return true;
}();

} // namespace NFD
