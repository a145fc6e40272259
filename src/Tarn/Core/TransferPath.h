#pragma once

#include <filesystem>
#include <string>

namespace Tarn {

/**
 * Joins a path from a snapshot reply or a project's download list to the folder it belongs in.
 * The path must be relative, '/'-separated and plain: no absolute part, no "..", "." or empty
 * segment, no backslash, colon or NUL. The joined path must also stay inside the folder once
 * symbolic links are followed. False (out untouched) for anything else; the caller refuses it.
 */
bool ResolveTransferPath(const std::filesystem::path& folder, const std::string& relative,
                         std::filesystem::path& out);

/**
 * The other way: the path of a file as a snapshot and a download list name it, relative to the
 * folder and '/'-separated (both made canonical first, so links and ".." do not mislead). False
 * (out untouched) when the file does not lie inside the folder or the path would not resolve
 * back to it (ResolveTransferPath).
 */
bool TransferPathOf(const std::filesystem::path& folder, const std::filesystem::path& file,
                    std::string& out);

/**
 * Creates a new, empty file beside the target (same folder) to receive its replacement, under a
 * hidden name made of the target's name, a random part and ".part". The file is created exclusively and never through a
 * symbolic link, so nothing that already exists is opened or replaced. Answers the open file
 * descriptor (write only, closed on exec) with the path made, or -1 when no file could be made.
 */
int CreateTransferTemporary(const std::filesystem::path& target, std::filesystem::path& made);

/// The download list next to a project file: its stem followed by ".download.asset".
std::filesystem::path DownloadListPath(const std::filesystem::path& projectFile);

} // namespace Tarn
