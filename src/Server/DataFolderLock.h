#pragma once

#include <filesystem>
#include <string>

namespace Tarn::Server {

/**
 * The one server that owns a data folder: an exclusive lock on "server.lock" in the folder, held
 * while the object lives and dropped by the system when the process ends, however it ends. The
 * file tells who holds it (the process and, once it listens, its address), so that a second
 * server can name the holder when it refuses to start.
 *
 * Servers that share a database (PostgreSQL) share their data folder too: each holds the lock
 * shared, so they start beside each other, while a server that would own the folder alone is
 * refused, and refuses them.
 */
class DataFolderLock {
public:
    DataFolderLock() = default;
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    enum class Mode { Exclusive, Shared };
    /// Takes the lock of the folder; false (logged, naming the holder) when another process, or
    /// another server of this one, holds it in a way that excludes this one, or the file cannot
    /// be made.
    bool acquire(const std::filesystem::path& folder, Mode mode = Mode::Exclusive);
    bool held() const { return mFd >= 0; }
    /// Lets the lock go at once; the lock file goes too when this object made it and nobody
    /// else holds it (a start that was refused leaves the folder as it found it).
    void release();
    /// Writes who holds the lock: this process and the address it serves (may be empty). Only
    /// the exclusive holder writes it.
    void describe(const std::string& address);
    /// What the lock file of a folder says about its holder; empty when nothing does.
    static std::string holderOf(const std::filesystem::path& folder);
    /// Whether any process holds the lock of a folder now.
    static bool isHeld(const std::filesystem::path& folder);

    static constexpr const char* kFileName = "server.lock";

private:
    int mFd = -1;
    Mode mMode = Mode::Exclusive;
    bool mMadeFile = false;
    std::filesystem::path mFile;
};

} // namespace Tarn::Server
