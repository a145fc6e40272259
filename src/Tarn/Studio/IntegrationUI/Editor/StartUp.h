#pragma once

#include <set>
#include <string>
#include <vector>

namespace Tarn {
class ResourceRegistry;
namespace Studio {
class Window;
}
} // namespace Tarn

namespace Tarn::Studio::IntegrationUI {

/// The folders of the asset search path: the text split at every ':' into an ordered set
/// (duplicates collapse; the piece before the first ':' counts even when empty; a trailing ':'
/// adds nothing); "./" alone when nothing is left.
std::set<std::string> SplitSearchPath(const std::string& text, char separator);

/// "TARN_ASSET_PATH" (empty when unset) followed by ":./:../../../assets:", split, into the
/// registry's folders (which it replaces).
void SetAssetSearchPath(ResourceRegistry& registry);

/// The built-in application configuration (loaders, clear colour, one screen).
const char* BuiltInApplicationConfig();

/// The name of a settings file for version 1.6.4: "tessary-1.6.4.<extension>".
std::string SettingsFileName(const char* extension);

/// The locale callback of the preference: reloads the POI category catalogue for the locale
/// (-1: the system's locale decides).
void OnLocaleChanged(int locale);

/// A file dropped onto the main window becomes an asset of the current project.
void ImportDroppedFile(Studio::Window& window, const char* path);

/// The route preview's remote requests go through the editor's HTTP client, on the process-wide
/// request pool (which the editor's end stops).
void ConnectRouteServer();

/// The inspectors of the AR kinds (appendices, configurations, AR items, courses, tours, the POI
/// style) entered into the registries beside the built-in ones; the AR expansion registers the
/// kinds alone. Once; later calls do nothing.
void ConnectARInspectors();

/// The AR expansion's keys ("I" path finding, "K" panel stamping) bound in the main window's
/// shortcuts, and its Tools > AR menu opening the POI atlas box.
void ConnectARShell();

/// The state-machine editor window as the store of the AR project appendix's machines (read
/// from and written to the project file through it) and as the machine picker of the AR
/// inspectors.
void ConnectStateMachineEditor();

/**
 * The editor's end, after its last frame and before the engine, the project and the program's
 * static objects go: the background HTTP work is stopped and joined first (a running request
 * ends at once with a failure, every completion callback runs while what it writes to still
 * exists, and nothing is left to run into the program's exit), then the settings files are saved,
 * the current project is disposed and the landing background released.
 */
void ShutDownEditor();

/**
 * The program: brings the editor up in its fixed order (folders, language, logger, main window,
 * display metrics, engine configuration, screens, settings files, scene set-up, window table,
 * expansions), opens the project file named in `arguments` (the program's arguments after its
 * name; a file that cannot be opened leaves the default project, with the notification and log
 * lines of File > Open), runs the main loop and returns its result. A start-up failure (no window or GPU
 * context) is reported in the log and on standard error, with exit code 1.
 */
int RunEditor(const std::vector<std::string>& arguments = {});

/**
 * The project file named on the command line (`tessary FILE.tsproj`), as an absolute path made
 * against `workingFolder`; empty when there is none. Only the first argument that is not an
 * option names a file; options (starting with '-') and further arguments are left out, each with
 * a log line "RunEditor() -> argument ignored : <argument>".
 */
std::string ProjectFileArgument(const std::vector<std::string>& arguments,
                                const std::string& workingFolder);

} // namespace Tarn::Studio::IntegrationUI
