#pragma once

#include "Server/AssetWriter.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace Tarn::Server {

/**
 * The asset contents of a server: files under "<data>/assets" named by checksum, size and content
 * hash, so equal content is stored once. Content arrives in "<data>/tmp" and is renamed into place
 * only when complete, so a killed server never leaves a half-written asset behind. Thread-safe.
 */
class AssetFiles {
public:
    using Time = std::chrono::system_clock::time_point;

    /// Creates the folders; false (logged) when they cannot be made.
    bool open(const std::filesystem::path& dataDir);
    /// The time to compare files with: the clock the system stamps them with.
    static Time now();
    /// Removes the temporaries that an earlier run left, as long as they are older than a time
    /// (the start of the clean-up). Answers the number removed.
    int removeTemporaries(Time before);

    /// A writer for new content; null (logged, errno kept) when no temporary file can be made.
    std::unique_ptr<AssetWriter> begin();
    /// Moves finished content into place and answers its file name (an existing file of the same
    /// name already holds the same content and is kept); empty (logged) on failure.
    std::optional<std::string> commit(AssetWriter& writer);

    /// The full path of a stored file name.
    std::filesystem::path pathOf(const std::string& fileName) const;
    /// Whether a stored file is there with its size.
    bool holds(const std::string& fileName, std::uint64_t size) const;
    /// Removes stored files that no record refers to (content renamed into place by a run that
    /// was killed before it recorded it), as long as they were put in place before a time (the
    /// start of the clean-up, taken before the records were read). Answers the number removed.
    int removeUnreferenced(const std::set<std::string>& referenced, Time before);

    /// The file name that content of this checksum, size and hash is stored under.
    static std::string fileNameOf(std::uint32_t checksum, std::uint64_t size,
                                  const std::string& contentHash);
    /// Whether an errno value says the disk (or the quota) is full.
    static bool isDiskFull(int error);

private:
    std::filesystem::path mAssets;
    std::filesystem::path mTemporary;
};

} // namespace Tarn::Server
