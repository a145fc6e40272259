#pragma once

#include <string>

namespace Tarn {

/**
 * The user's own cache folders: "$XDG_CACHE_HOME/tessary/<name>/" ("~/.cache/tessary/<name>/" when
 * the variable is unset or not absolute), never a folder shared with other users. Missing folders
 * are made with mode 0700; an existing "tessary" or <name> folder must be a real folder (not a
 * symbolic link) owned by the user, and is closed to others when it is open to them.
 */
class CacheFolder {
public:
    /// The folder with a trailing '/', or empty (with a log line) when it cannot be made safe.
    static std::string path(const std::string& name);
};

} // namespace Tarn
