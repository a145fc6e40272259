#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace Tarn::Server {

/**
 * Receives one asset's content into a temporary file while computing its CRC-32, size and
 * BLAKE2b-256 content hash. Made by AssetFiles::begin; the temporary file is removed when the
 * writer ends without AssetFiles::commit having moved it into place.
 */
class AssetWriter {
public:
    ~AssetWriter();
    AssetWriter(const AssetWriter&) = delete;
    AssetWriter& operator=(const AssetWriter&) = delete;

    /// Appends bytes; false (logged) when the file cannot be written.
    bool write(const char* bytes, std::size_t count);
    /// Flushes the content to the disk and closes the file; false (logged) on failure.
    bool finish();
    /// Whether the last failure was a full disk (or an exhausted quota).
    bool diskFull() const;

    std::uint32_t checksum() const { return mChecksum; }
    std::uint64_t size() const { return mSize; }
    /// The hexadecimal content hash; valid after finish().
    const std::string& contentHash() const { return mContentHash; }
    const std::filesystem::path& temporaryPath() const { return mPath; }

private:
    friend class AssetFiles;
    AssetWriter(std::filesystem::path path, int fd);
    void release();

    struct HashState;
    std::filesystem::path mPath;
    int mFd = -1;
    bool mKept = false; // moved into place: nothing to remove
    int mError = 0;     // errno of the failure
    std::uint32_t mChecksum = 0;
    std::uint64_t mSize = 0;
    std::string mContentHash;
    std::unique_ptr<HashState> mHash;
};

} // namespace Tarn::Server
