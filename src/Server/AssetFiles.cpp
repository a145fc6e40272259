#include "Server/AssetFiles.h"

#include "Server/Store.h"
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

AssetFiles::~AssetFiles() {
    if (!mOwnLock.held()) return;
    std::error_code ec;
    fs::remove_all(mOwn, ec);
}

bool AssetFiles::open(const fs::path& dataDir) {
    mAssets = dataDir / "assets";
    mTemporary = dataDir / "tmp";
    mInstance = NewRecordId();
    mOwn = mTemporary / mInstance;
    // The folder is locked before it has its name: no other server ever sees it unlocked while
    // this one starts.
    const fs::path starting = mTemporary / ("." + mInstance);
    std::error_code ec;
    fs::create_directories(mAssets, ec);
    if (!ec) fs::create_directories(starting, ec);
    if (ec) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "AssetFiles::open() -> cannot create folders in {} : {}", dataDir,
                               ec.message());
        return false;
    }
    if (!mOwnLock.acquire(starting)) return false;
    fs::rename(starting, mOwn, ec);
    if (ec) {
        Logger::Instance().Log(LogLevel::Fatal, "AssetFiles::open() -> cannot name {} : {}", mOwn,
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

namespace {

/// What a file waits as while its removal is decided, in the temporary folder of the server that
/// removes it.
constexpr std::string_view kAsidePrefix = "aside-";

/// How long a server may take to name its temporary folder once it made it (a folder left
/// with its starting name is removed after that).
constexpr std::chrono::hours kStartingTime{1};

} // namespace

bool AssetFiles::instanceRuns(const std::string& instance) const {
    if (instance == mInstance) return true;
    std::error_code ec;
    fs::path folder = mTemporary / instance;
    if (instance.empty() || instance.find('/') != std::string::npos ||
        !fs::is_directory(folder, ec)) {
        return false;
    }
    return DataFolderLock::isHeld(folder);
}

int AssetFiles::removeTemporaries(Time before, std::vector<std::string>* ended,
                                  const std::function<bool(const std::string&)>& inUse) {
    // What is in the temporary folder was being received when a server ended: loose files of
    // earlier releases, and the folders of servers whose lock nobody holds any more.
    int removed = 0;
    std::error_code ec;
    const Time started = now() - kStartingTime;
    for (const auto& entry : fs::directory_iterator(mTemporary, ec)) {
        std::string name = entry.path().filename().string();
        std::error_code typeError;
        if (!entry.is_directory(typeError)) {
            std::error_code removeError;
            if (changedBefore(entry.path(), before) && fs::remove(entry.path(), removeError)) {
                ++removed;
            }
            continue;
        }
        if (name == mInstance || (name.front() == '.' && !changedBefore(entry.path(), started)) ||
            DataFolderLock::isHeld(entry.path())) {
            continue;
        }
        // A stored file that the ended server had moved aside to remove it goes back when
        // something names it (it ended before it could put it back).
        for (const auto& file : fs::directory_iterator(entry.path(), typeError)) {
            std::string fileName = file.path().filename().string();
            removed += fileName.rfind("upload-", 0) == 0;
            if (fileName.rfind(kAsidePrefix, 0) != 0) continue;
            std::string stored = fileName.substr(kAsidePrefix.size());
            std::error_code existsError;
            if (inUse && inUse(stored) && !fs::exists(pathOf(stored), existsError)) {
                ::rename(file.path().c_str(), pathOf(stored).c_str());
            }
        }
        std::error_code removeError;
        fs::remove_all(entry.path(), removeError);
        if (ended && name.front() != '.') ended->push_back(name);
    }
    return removed;
}

std::unique_ptr<AssetWriter> AssetFiles::begin() {
    std::string pattern = (mOwn / "upload-XXXXXX").string();
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        Logger::Instance().Log(LogLevel::Fatal,
                               "AssetFiles::begin() -> cannot create a file in {} : {}", mOwn,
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

bool AssetFiles::removeUnlessUsed(const std::string& fileName,
                                  const std::function<bool(const std::string&)>& inUse) {
    // Moved out of the way first: an upload that finds the file gone puts its own content in
    // place, one that found it there pinned it before, and the question below sees that pin.
    fs::path aside = mOwn / (std::string(kAsidePrefix) + fileName);
    if (::rename(pathOf(fileName).c_str(), aside.c_str()) != 0) return false;
    if (inUse(fileName)) {
        // Put back; when an upload has put the same content there meanwhile, this replaces it
        // with equal bytes.
        if (::rename(aside.c_str(), pathOf(fileName).c_str()) != 0) {
            Logger::Instance().Log(LogLevel::Fatal,
                                   "AssetFiles::removeUnlessUsed() -> cannot put {} back : {}",
                                   fileName, std::strerror(errno));
        }
        return false;
    }
    std::error_code ec;
    return fs::remove(aside, ec);
}

int AssetFiles::removeUnreferenced(const std::set<std::string>& referenced, Time before,
                                   const std::function<bool(const std::string&)>& inUse) {
    int removed = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(mAssets, ec)) {
        std::string name = entry.path().filename().string();
        if (referenced.count(name)) continue;
        if (!changedBefore(entry.path(), before)) continue;
        if (inUse) {
            removed += removeUnlessUsed(name, inUse);
        } else {
            std::error_code removeError;
            if (fs::remove(entry.path(), removeError)) ++removed;
        }
    }
    return removed;
}

} // namespace Tarn::Server
