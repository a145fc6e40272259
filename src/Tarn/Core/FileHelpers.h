#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// The program's file helpers: whole-file reads, atomic replacement and the user's settings
// folder. They stay in the application's namespace, where their callers live.

namespace Tarn::Studio::IntegrationUI {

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

/// Writes the next bytes of a file being written; false when they could not be written.
using FileByteSink = std::function<bool(std::string_view bytes)>;
/// Gives the bytes of a file, in order, to the sink as they are made; false, with the reason in
/// `reason`, when the file cannot be made.
using FileProducer = std::function<bool(const FileByteSink& write, std::string& reason)>;

/**
 * The same for a file made while it is written (a project of hundreds of megabytes never exists
 * whole in memory). When the producer answers false, or the sink cannot write, the previous file
 * is untouched, the temporary file removed and false returned with the reason in `error` (the
 * producer's, or the failed write's). A producer that goes on after the sink answered false has
 * its further bytes ignored.
 */
bool WriteFileAtomically(const std::filesystem::path& path, const FileProducer& produce,
                         unsigned mode, std::string* error = nullptr);

/**
 * Reads a whole regular file into `bytes` without following a final symbolic link
 * (`followLinks` false) or through it (true). False when it cannot be opened or read.
 */
bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes, bool followLinks = true);

} // namespace Tarn::Studio::IntegrationUI
