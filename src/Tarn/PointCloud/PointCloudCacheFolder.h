#pragma once

#include <string>

namespace Tarn {

/**
 * The per-user folder for the point-cloud caches: "$XDG_CACHE_HOME/tessary/" ("~/.cache/tessary/"
 * when the variable is unset or not absolute), never a folder shared with other users. It is
 * created with mode 0700; an existing one must be a real folder (not a symbolic link) owned by
 * the user, and is narrowed to 0700.
 */
class PointCloudCacheFolder {
public:
    /// The folder with a trailing '/', or empty (with a log line) when it cannot be made safe.
    static std::string root();
};

} // namespace Tarn
