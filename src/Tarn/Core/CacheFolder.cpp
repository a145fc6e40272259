#include "Tarn/Core/CacheFolder.h"

#include "Tarn/Core/Logger.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace Tarn {

namespace {

bool MakePrivateFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 0077) == 0;
}

} // namespace

std::string CacheFolder::path(const std::string& name) {
    std::string base;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/') {
        base = cache;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        base = std::string(home) + "/.cache";
        ::mkdir(base.c_str(), 0700);
    } else {
        Logger::Instance().Log(LogLevel::Warning, "CacheFolder::path() -> no home folder");
        return {};
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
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
