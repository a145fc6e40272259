#include "Tarn/Core/CacheFolder.h"

#include "Tarn/Core/Logger.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tarn {

namespace {

// Makes the folder with mode 0700, or closes an existing one of the user's to others (a umask or
// an older tool may have left it open). A link in its place, or a folder of another user, is
// refused. The mode is changed through the opened folder, so a link swapped in meanwhile is never
// followed.
bool MakePrivateFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
    if (ok && (info.st_mode & 0077) != 0) {
        ok = ::fchmod(fd, info.st_mode & 0700) == 0;
        if (ok) {
            Logger::Instance().Log(LogLevel::Info,
                                   "CacheFolder::path() -> closed the folder to others : {}",
                                   folder);
        }
    }
    ::close(fd);
    return ok;
}

// Makes every missing folder of an absolute path with mode 0700, as the XDG rules ask of a cache
// home that does not exist yet. Folders that are there already are left as they are.
bool MakeMissingFolders(const std::string& path) {
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string part = path.substr(0, end);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (end == std::string::npos) return true;
    }
}

} // namespace

std::string CacheFolder::path(const std::string& name) {
    std::string base;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/') {
        base = cache;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        base = std::string(home) + "/.cache";
    } else {
        Logger::Instance().Log(LogLevel::Warning, "CacheFolder::path() -> no home folder");
        return {};
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (!MakeMissingFolders(base)) {
        Logger::Instance().Log(LogLevel::Warning,
                               "CacheFolder::path() -> the cache home cannot be made : {}", base);
        return {};
    }
    const std::string app = base + "/tessary";
    const std::string folder = app + "/" + name;
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == ".." ||
        !MakePrivateFolder(app) || !MakePrivateFolder(folder)) {
        Logger::Instance().Log(LogLevel::Warning,
                               "CacheFolder::path() -> not a private folder : {}", folder);
        return {};
    }
    return folder + "/";
}

} // namespace Tarn
