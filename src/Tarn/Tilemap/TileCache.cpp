/*
 * Keeps map tiles as files in a cache folder and holds each folder near a byte limit. writeFile
 * puts a finished file in place by renaming, touch renews its modification time, and trim deletes
 * the files with the oldest times first. noteWritten keeps a running count per folder, so that the
 * folder is listed only when its size is unknown or the count passes the limit. writeFile does not
 * call noteWritten itself: a caller has to report each write for it to count.
 */
#include "Tarn/Tilemap/TileCache.h"
#include "Tarn/Core/WriteAll.h"

#include "Tarn/Core/CacheFolder.h"

#include "Tarn/Core/Logger.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tarn {

namespace {

// Plain ASCII ranges, so the locale has no say. A slash or a dot fails in both modes, which keeps
// a key from naming another folder or adding an extension.
bool IsNameCharacter(char c, bool allowPunctuation) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return allowPunctuation && (c == '_' || c == '-');
}

// A limit of 0 means no limit: noteWritten then counts but does not trim.
std::atomic<std::uint64_t> gLimit{TileCache::kDefaultLimitBytes};

/// What is known of the size of each tile folder in use; guarded by gSizesMutex.
std::mutex gSizesMutex;
std::unordered_map<std::string, std::uint64_t> gSizes;
// One flag for all folders, so a trim of one also holds off a trim of another.
std::atomic<bool> gTrimming{false};

// Leaves out the temporary names of writeFile, so trim neither counts nor deletes a file still
// being written: "tile_a.png" passes, "tile_a.png.0012abcd.part" does not.
bool IsTileFile(const char* name) {
    const std::string_view text(name);
    constexpr std::string_view kPart = ".part";
    return text.rfind("tile_", 0) == 0 &&
           !(text.size() >= kPart.size() && text.substr(text.size() - kPart.size()) == kPart);
}

// The slash is kept, so "a/b/tile_x" gives "a/b/"; a bare name gives "./". The result is the key
// into gSizes.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

} // namespace

std::string TileCache::folder() { return CacheFolder::path("tiles"); }

bool TileCache::isValidKey(std::string_view key) {
    if (key.empty() || key.size() > 64) return false;
    for (char c : key) {
        if (!IsNameCharacter(c, true)) return false;
    }
    return true;
}

bool TileCache::isValidFormat(std::string_view format) {
    if (format.empty() || format.size() > 8) return false;
    for (char c : format) {
        if (!IsNameCharacter(c, false)) return false;
    }
    return true;
}

bool TileCache::writeFile(const std::string& path, std::string_view bytes) {
    thread_local std::mt19937 random{std::random_device{}()};
    std::string temporary;
    int fd = -1;
    // O_EXCL refuses a name that exists, so two writers never share a temporary file. Only that
    // clash is worth another random name; other errors end the attempt.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%08x.part", static_cast<unsigned>(random()));
        temporary = path + suffix;
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    if (!WriteAll(fd, bytes.data(), bytes.size())) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    // The temporary file lies in the same folder, so the rename replaces the target in one step
    // and a reader finds either the old file or the whole new one. A failed close can mean lost
    // bytes, so it prevents the rename.
    if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool TileCache::readFile(const std::string& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    // Checks the opened descriptor and not the path, so the type and size belong to the very file
    // read below.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        done += static_cast<std::size_t>(count);
    }
    ::close(fd);
    bytes.resize(done);
    // False when the file ended before the size first seen; bytes then holds the shorter part that
    // was read.
    return done == static_cast<std::size_t>(info.st_size);
}

bool TileCache::exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Deletes nothing by itself; the new limit counts from the next noteWritten.
void TileCache::setLimit(std::uint64_t bytes) { gLimit.store(bytes); }

std::uint64_t TileCache::getLimit() { return gLimit.load(); }

void TileCache::touch(const std::string& path) {
    // Renewing the modification time is what marks a use: access times are often not kept.
    ::utimensat(AT_FDCWD, path.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
}

// Returns the bytes left, or 0 when the folder cannot be opened. With files of 40, 30 and 50
// bytes, oldest first, and 60 to keep, the total goes 120, 80, 50 and the newest file stays. A
// file that cannot be deleted still counts, so the result may exceed keepBytes.
std::uint64_t TileCache::trim(const std::string& folder, std::uint64_t keepBytes) {
    struct Entry {
        std::string path;
        std::uint64_t bytes;
        struct timespec used;
    };
    std::vector<Entry> entries;
    std::uint64_t total = 0;
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) return 0;
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    while (const dirent* entry = ::readdir(directory)) {
        if (!IsTileFile(entry->d_name)) continue;
        std::string path = prefix + entry->d_name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        const auto bytes = static_cast<std::uint64_t>(info.st_size);
        total += bytes;
        entries.push_back({std::move(path), bytes, info.st_mtim});
    }
    ::closedir(directory);
    if (total <= keepBytes) return total;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.used.tv_sec != b.used.tv_sec) return a.used.tv_sec < b.used.tv_sec;
        if (a.used.tv_nsec != b.used.tv_nsec) return a.used.tv_nsec < b.used.tv_nsec;
        return a.path < b.path;
    });
    for (const Entry& entry : entries) {
        if (total <= keepBytes) break;
        if (::unlink(entry.path.c_str()) == 0) total -= entry.bytes;
    }
    return total;
}

void TileCache::noteWritten(const std::string& path, std::uint64_t bytes) {
    const std::uint64_t limit = gLimit.load();
    const std::string folder = FolderOf(path);
    {
        std::lock_guard<std::mutex> lock(gSizesMutex);
        auto found = gSizes.find(folder);
        if (found != gSizes.end()) {
            found->second += bytes;
            if (limit == 0 || found->second <= limit) return;
        }
    }
    // One measure or trim at a time. The others go on counting meanwhile; whoever trims looks at
    // the count again once done, so writes that took the folder past the limit during a trim
    // are trimmed too, even when they came too late to start one of their own.
    for (;;) {
        // The bytes for a known folder are already counted by now, so leaving is enough: the
        // running trim checks the count when it ends. An unknown folder waits for a later write to
        // measure it.
        if (gTrimming.exchange(true)) return;
        bool measured = false;
        std::uint64_t counted = 0;
        {
            std::lock_guard<std::mutex> lock(gSizesMutex);
            // The entry is added before the folder is read, so writers arriving meanwhile have a
            // count to add to; counted marks where they started.
            auto [found, added] = gSizes.try_emplace(folder, 0);
            measured = !added;
            counted = found->second;
        }
        // UINT64_MAX makes trim a pure measurement. For a folder already counted, limit + 1 only
        // forces the trim below, whose own listing gives the real total.
        std::uint64_t left = measured ? limit + 1 : trim(folder, UINT64_MAX);
        // Going an eighth below the limit leaves room for further writes before the next trim: a
        // limit of 800 trims to 700.
        if (limit != 0 && left > limit) left = trim(folder, limit - limit / 8);
        {
            // What the others counted while the folder was read is added to what was found: a
            // file the reading saw as well is counted twice, which only brings the next trim on
            // sooner.
            std::lock_guard<std::mutex> lock(gSizesMutex);
            std::uint64_t& size = gSizes[folder];
            size = left + (size >= counted ? size - counted : 0);
        }
        // The flag has to fall before the count is checked again. The other way round, a writer
        // could pass the limit between the two, see the flag still up and leave, and nobody would
        // trim.
        gTrimming.store(false);
        if (limit == 0 || left > limit) return; // files that cannot be removed stay
        std::lock_guard<std::mutex> lock(gSizesMutex);
        if (gSizes[folder] <= limit) return;
    }
}

} // namespace Tarn
