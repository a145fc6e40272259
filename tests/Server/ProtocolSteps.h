#pragma once

#include "TestClient.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace Tarn::Server::Testing {

/// The steps of the editor's transfers, as a test client takes them.

nlohmann::json parse(const Reply& reply);
std::uint32_t crcOf(const std::string& content);

using Files = std::map<std::string, std::string>; // path -> content

/// A new snapshot (in a new project when parent is empty): {project id, snapshot id}.
std::pair<std::string, std::string> uploadProject(TestClient& c, const std::string& name,
                                                  const std::string& parent = "");
/// The content's BLAKE2b hash as the editor sends it (32 bytes in hexadecimal).
std::string hashOf(const std::string& content);
/// Offers a file of a snapshot by its fingerprint: its hash, or (as an earlier release of the
/// editor did) its CRC-32 and size alone.
Reply bridge(TestClient& c, const std::string& snapshot, const std::string& path,
             const std::string& content, bool withHash = true);
Reply finish(TestClient& c, const std::string& snapshot);
/// Sends every file the way the editor does: bridge, then upload when the bridge refuses, and
/// then finishes the snapshot (unless told not to). Answers how many were uploaded.
int sendFiles(TestClient& c, const std::string& snapshot, const Files& files, bool finished = true);
/// Downloads a snapshot the way the editor does: its file list, then each file by asset id.
Files download(TestClient& c, const std::string& snapshot);

} // namespace Tarn::Server::Testing
