#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace Tarn::Studio::IntegrationUI {

/// The folder of the program file (from /proc/self/exe), with a trailing '/'; empty when the
/// link cannot be read.
std::string GetExecutablePath();

/// The full path of the program file (from /proc/self/exe); empty when the link cannot be read.
std::string GetExecutableFile();

/**
 * The user's documents folder with a trailing '/': $XDG_DOCUMENTS_DIR when it is an absolute
 * path, else ~/Documents when that folder exists, else the home folder; "/" when there is no home.
 */
std::string GetDocumentsPath();

/// The user's application-data folder with a trailing '/': $XDG_DATA_HOME/tessary (default
/// ~/.local/share/tessary); "/" when there is no home.
std::string GetApplicationDataPath();

/// The system's temporary folder with a trailing '/': $TMPDIR when it names a folder, else
/// "/tmp/". Shared between users: nothing private is kept there.
std::string GetTemporaryPath();

/**
 * A data file that lies in the working folder or beside the program: the name itself when a
 * file or folder of that name exists (relative names against the working folder), else the
 * executable folder joined with the name when that exists, else the empty text.
 */
std::string ResolveResourcePath(std::string_view name);

/// The text of a C string; null gives the empty text.
std::string StringFromCString(const char* text);

/**
 * The hardware address of the first network interface that is not the loopback (in name
 * order, from /sys/class/net); six zero bytes when there is none. Not secret: never use it
 * as the only protection of anything.
 */
std::array<std::uint8_t, 6> GetMachineNodeId();
/// "%02X:%02X:%02X:%02X:%02X:%02X" of the six bytes.
std::string FormatMacAddress(const std::array<std::uint8_t, 6>& node);
/// True when any byte is not zero.
bool IsMachineNodeIdSet(const std::array<std::uint8_t, 6>& node);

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
 * is then untouched and the temporary file removed. Temporary files that earlier writes of the same
 * path left behind when they were killed are removed first; one that a running write holds stays.
 */
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, unsigned mode,
                         std::string* error = nullptr);

/**
 * Reads a whole regular file into `bytes` without following a final symbolic link
 * (`followLinks` false) or through it (true). False when it cannot be opened or read.
 */
bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes, bool followLinks = true);

} // namespace Tarn::Studio::IntegrationUI
