#include "Server/AssetFiles.h"

#include "Tarn/Core/Crc32.h"
#include "Tarn/Core/Logger.h"

#include <fmt/core.h>
#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace Tarn::Server {

namespace fs = std::filesystem;

struct AssetWriter::HashState {
    crypto_generichash_state state;
};

AssetWriter::AssetWriter(fs::path path, int fd)
    : mPath(std::move(path)), mFd(fd), mHash(std::make_unique<HashState>()) {
    crypto_generichash_init(&mHash->state, nullptr, 0, 32);
}

AssetWriter::~AssetWriter() {
    release();
    if (!mKept) {
        std::error_code ec;
        fs::remove(mPath, ec);
    }
}

void AssetWriter::release() {
    if (mFd >= 0) ::close(mFd);
    mFd = -1;
}

bool AssetWriter::write(const char* bytes, std::size_t count) {
    if (mFd < 0) return false;
    mChecksum = computeCrc32(mChecksum, bytes, count);
    crypto_generichash_update(&mHash->state, reinterpret_cast<const unsigned char*>(bytes), count);
    mSize += count;
    while (count > 0) {
        ssize_t written = ::write(mFd, bytes, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            mError = errno;
            Logger::Instance().Log(LogLevel::Fatal, "AssetWriter::write() -> {} : {}", mPath,
                                   std::strerror(mError));
            release();
            return false;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

bool AssetWriter::finish() {
    if (mFd < 0) return false;
    unsigned char digest[32];
    crypto_generichash_final(&mHash->state, digest, sizeof digest);
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    mContentHash = hex;
    bool synced = ::fsync(mFd) == 0;
    if (!synced) mError = errno;
    bool closed = ::close(mFd) == 0;
    if (synced && !closed) mError = errno;
    mFd = -1;
    if (!synced || !closed) {
        Logger::Instance().Log(LogLevel::Fatal, "AssetWriter::finish() -> {} : {}", mPath,
                               std::strerror(mError));
        return false;
    }
    return true;
}

bool AssetWriter::diskFull() const { return AssetFiles::isDiskFull(mError); }

bool AssetFiles::isDiskFull(int error) { return error == ENOSPC || error == EDQUOT; }

bool AssetFiles::open(const fs::path& dataDir) {
    mAssets = dataDir / "assets";
    mTemporary = dataDir / "tmp";
    std::error_code ec;
    fs::create_directories(mAssets, ec);
    if (!ec) fs::create_directories(mTemporary, ec);
    if (ec) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "AssetFiles::open() -> cannot create folders in {} : {}", dataDir,
                               ec.message());
        return false;
    }
    return true;
}

namespace {

/// Whether a file's last change of content or name (its ctime: a rename sets it) came before a
/// time of AssetFiles::now().
bool changedBefore(const fs::path& path, AssetFiles::Time before) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return false;
    auto changed = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                    std::chrono::seconds(info.st_ctim.tv_sec) +
                    std::chrono::nanoseconds(info.st_ctim.tv_nsec)));
    return changed < before;
}

} // namespace

AssetFiles::Time AssetFiles::now() {
    // The clock the system stamps files with, which may run a tick behind the precise one: a
    // file changed after this reading never looks older than it.
    timespec coarse{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &coarse);
    return Time(std::chrono::duration_cast<Time::duration>(
            std::chrono::seconds(coarse.tv_sec) + std::chrono::nanoseconds(coarse.tv_nsec)));
}

int AssetFiles::removeTemporaries(Time before) {
    // What is in the temporary folder was being received when an earlier run ended.
    int removed = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(mTemporary, ec)) {
        if (!changedBefore(entry.path(), before)) continue;
        std::error_code removeError;
        if (fs::remove_all(entry.path(), removeError) > 0) ++removed;
    }
    return removed;
}

std::unique_ptr<AssetWriter> AssetFiles::begin() {
    std::string pattern = (mTemporary / "upload-XXXXXX").string();
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        Logger::Instance().Log(LogLevel::Fatal,
                               "AssetFiles::begin() -> cannot create a file in {} : {}", mTemporary,
                               std::strerror(error));
        errno = error;
        return nullptr;
    }
    return std::unique_ptr<AssetWriter>(new AssetWriter(fs::path(pattern), fd));
}

std::string AssetFiles::fileNameOf(std::uint32_t checksum, std::uint64_t size,
                                   const std::string& contentHash) {
    return fmt::format("{:08x}-{}-{}", checksum, size, contentHash);
}

std::optional<std::string> AssetFiles::commit(AssetWriter& writer) {
    if (writer.contentHash().empty()) return std::nullopt;
    std::string name = fileNameOf(writer.checksum(), writer.size(), writer.contentHash());
    fs::path target = mAssets / name;
    std::error_code ec;
    if (fs::exists(target, ec)) return name; // same content, stored before; the writer cleans up
    if (::rename(writer.temporaryPath().c_str(), target.c_str()) != 0) {
        Logger::Instance().Log(LogLevel::Fatal, "AssetFiles::commit() -> cannot move {} to {} : {}",
                               writer.temporaryPath(), target, std::strerror(errno));
        return std::nullopt;
    }
    writer.mKept = true;
    // The rename itself must reach the disk before the record that names the file.
    int dir = ::open(mAssets.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return name;
}

fs::path AssetFiles::pathOf(const std::string& fileName) const { return mAssets / fileName; }

bool AssetFiles::holds(const std::string& fileName, std::uint64_t size) const {
    struct stat info {};
    return ::stat(pathOf(fileName).c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           static_cast<std::uint64_t>(info.st_size) == size;
}

int AssetFiles::removeUnreferenced(const std::set<std::string>& referenced, Time before) {
    int removed = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(mAssets, ec)) {
        if (referenced.count(entry.path().filename().string())) continue;
        if (!changedBefore(entry.path(), before)) continue;
        std::error_code removeError;
        if (fs::remove(entry.path(), removeError)) ++removed;
    }
    return removed;
}

} // namespace Tarn::Server
