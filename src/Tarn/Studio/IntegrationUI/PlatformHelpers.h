#pragma once

#include <filesystem>
#include <string>

namespace Tarn::Studio::IntegrationUI {

/// The folder of the program file (from /proc/self/exe), with a trailing '/'; empty when the
/// link cannot be read.
std::string GetExecutablePath();

/**
 * The name of the user's default character-type locale: setlocale(LC_CTYPE, "") when the system
 * has that locale, else the first of LC_ALL, LC_CTYPE and LANG that is set, else "C".
 */
std::string GetCurrentLocaleName();

/**
 * The user's own settings folder, $XDG_CONFIG_HOME/tessary (default ~/.config/tessary), with a
 * trailing '/'. The folder is created with mode 0700 when missing; a folder that is a symbolic
 * link, belongs to another user or is open to others is refused. Empty (and one log line) when
 * no such folder can be had.
 */
std::string GetSettingsPath();

/**
 * Writes the bytes to the path so that the path names either the old file or the new one,
 * whole, at every moment: a temporary file in the same folder is written, flushed to the disk and
 * renamed over the path, and the folder is synced. The temporary file is created exclusively and
 * never through a symbolic link. `mode` is the permission of a new file (the umask applies);
 * a replaced regular file keeps its own. False, with the reason in `error`, when any step fails; the previous file
 * is then untouched and the temporary file removed.
 */
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         unsigned mode, std::string* error = nullptr);

/**
 * Reads a whole regular file into `bytes` without following a final symbolic link
 * (`followLinks` false) or through it (true). False when it cannot be opened or read.
 */
bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes, bool followLinks = true);

} // namespace Tarn::Studio::IntegrationUI
