/*
 * Resolves a base path from the environment or the password database, creates what is missing
 * along it, then checks the result. MakeFolders ignores mkdir errors, so root() relies on the open
 * and fstat that follow to notice a failure. Those checks share one descriptor, so the folder
 * inspected is also the one whose mode is changed.
 */
#include "Tarn/PointCloud/PointCloudCacheFolder.h"

#include "Tarn/Logger.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tarn {

namespace {

std::string BaseFolder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        // Without an absolute HOME, the effective user's password entry decides, the same id
        // root() compares with the folder's owner.
        const passwd* entry = ::getpwuid(::geteuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') return {};
    return std::string(home) + "/.cache";
}

// Creates the missing folders of an absolute path with mode 0700.
void MakeFolders(const std::string& path) {
    // For "/home/a/.cache" this makes "/home", "/home/a" and then the whole path. Starting at 1
    // skips the leading slash.
    for (std::size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        ::mkdir(part.c_str(), 0700);
        if (slash == std::string::npos) break;
    }
}

} // namespace

std::string PointCloudCacheFolder::root() {
    const std::string base = BaseFolder();
    if (base.empty()) {
        Logger::Instance().Log(4, "PointCloudCacheFolder::root() -> no home folder for the cache");
        return {};
    }
    const std::string folder = base + "/tessary";
    MakeFolders(folder);
    // Opened without following a link: a symbolic link planted in its place is refused.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        Logger::Instance().Log(4, "PointCloudCacheFolder::root() -> not a folder of its own : {} ({})", folder,
                std::string(std::strerror(errno)));
        return {};
    }
    struct stat info {};
    // Ownership is tested before fchmod, which runs only if group or other bits are set: 0755 &
    // 077 leaves 055, 0700 leaves 0.
    const bool ok = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
                    ((info.st_mode & 077) == 0 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    if (!ok) {
        Logger::Instance().Log(4, "PointCloudCacheFolder::root() -> the cache folder is not the user's own : {}", folder);
        return {};
    }
    return folder + "/";
}

} // namespace Tarn
