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

} // namespace Tarn::Studio::IntegrationUI
