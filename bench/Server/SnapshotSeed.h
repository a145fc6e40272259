#pragma once

#include <filesystem>
#include <string>

namespace Tarn::Server::Bench {

/**
 * Gives a snapshot of a stopped server's SQLite records as many more files as asked, straight
 * into the records (sending them would take most of a run): each a copy of the snapshot's file
 * at fromPath under a path of its own, "many/K/N.bin" (a hundred folders), with the snapshot's
 * counts of files and bytes kept. False with a message when the records cannot be changed.
 */
bool AddSnapshotCopies(const std::filesystem::path& dataDir, const std::string& snapshotId,
                       const std::string& fromPath, int copies, std::string& error);

} // namespace Tarn::Server::Bench
