#pragma once

#include "Server/AssetWriter.h"
#include "Server/DataFolderLock.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Tarn::Server {

/**
 * The asset contents of a server: files under "<data>/assets" named by checksum, size and content
 * hash, so equal content is stored once. Content arrives in a temporary folder of the server's
 * own, "<data>/tmp/<instance>", and is renamed into place only when complete, so a killed server
 * never leaves a half-written asset behind. Several servers may share the folders: each locks its
 * own temporary folder while it runs, so what an ended server left is told from what a running
 * one writes. Thread-safe.
 */
class AssetFiles {
public:
    using Time = std::chrono::system_clock::time_point;

    AssetFiles() = default;
    /// Removes this server's temporary folder (every upload has ended by then).
    ~AssetFiles();
    AssetFiles(const AssetFiles&) = delete;
    AssetFiles& operator=(const AssetFiles&) = delete;

    /// Creates the folders and this server's temporary folder, locked while the object lives;
    /// false (logged) when they cannot be made.
    bool open(const std::filesystem::path& dataDir);
    /// The name of this server's temporary folder: a random id, new at every start.
    const std::string& instance() const { return mInstance; }
    /// The time to compare files with: the clock the system stamps them with.
    static Time now();
    /// Removes the temporaries that ended servers left: the temporary folders whose lock no
    /// server holds, and loose files (of earlier releases) older than a time (the start of the
    /// clean-up). Answers the number removed; the instances of the folders removed go into
    /// ended when given. A stored file that such a server had moved aside to remove it goes
    /// back in place when inUse says that something names it.
    int removeTemporaries(Time before, std::vector<std::string>* ended = nullptr,
                          const std::function<bool(const std::string&)>& inUse = {});
    /// Whether the server whose temporary folder has this name still runs.
    bool instanceRuns(const std::string& instance) const;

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
    /// start of the clean-up, taken before the records were read) and inUse, asked once each
    /// is out of the way, does not find that a record or an upload names it meanwhile. Answers
    /// the number removed.
    int removeUnreferenced(const std::set<std::string>& referenced, Time before,
                           const std::function<bool(const std::string&)>& inUse = {});
    /// Removes one stored file unless inUse, asked once the file is out of the way (so that no
    /// upload can find it there meanwhile), says that a record or an upload names it: then it is
    /// put back. Answers whether it was removed.
    bool removeUnlessUsed(const std::string& fileName,
                          const std::function<bool(const std::string&)>& inUse);

    /// The file name that content of this checksum, size and hash is stored under.
    static std::string fileNameOf(std::uint32_t checksum, std::uint64_t size,
                                  const std::string& contentHash);
    /// Whether an errno value says the disk (or the quota) is full.
    static bool isDiskFull(int error);

private:
    std::filesystem::path mAssets;
    std::filesystem::path mTemporary; ///< the folder of every server's temporary folder
    std::filesystem::path mOwn;       ///< this server's
    std::filesystem::path mAside;     ///< where a file waits while its removal is decided
    std::string mInstance;
    DataFolderLock mOwnLock;
};

} // namespace Tarn::Server
