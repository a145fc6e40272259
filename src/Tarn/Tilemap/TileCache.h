#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Tarn {

/**
 * The tile cache on disk: the user's own folder $XDG_CACHE_HOME/tessary/tiles (default
 * ~/.cache/tessary/tiles), created with mode 0700 and refused when it is a symbolic link, belongs
 * to another user or is open to others. Every source shares it through distinct file names
 * ("tile_" key "_" three numbers "." format), so names are built from checked parts only.
 *
 * A tile file is written whole or not at all: the bytes go to a fresh file of its own in the
 * folder, which is then renamed over the tile's name, so two fetches of one tile never mix and a
 * reader never sees a partial file.
 *
 * The folder is kept under a size limit (setLimit, 512 MiB by default): when a source starts
 * using the folder it is measured and trimmed, and while tiles are downloaded the bytes written
 * are counted, so that once the folder passes the limit the least recently used tile files are
 * removed until it holds at most seven eighths of it. A tile read from the cache counts as used
 * (its modification time is renewed), so tiles that are still looked at stay. Only finished
 * tile files ("tile_" names, not the ".part" files being written) are ever removed.
 */
class TileCache {
public:
    /// The folder with a trailing '/', created when missing; empty (and one log line) when no
    /// private folder can be had.
    static std::string folder();

    /// A source key usable in file names: 1 to 64 characters of letters, digits, '_' and '-'.
    static bool isValidKey(std::string_view key);
    /// An image file extension usable in file names: 1 to 8 letters or digits.
    static bool isValidFormat(std::string_view format);

    /// Writes the bytes to the path as described above (mode 0600); false when any step fails,
    /// leaving nothing behind.
    static bool writeFile(const std::string& path, std::string_view bytes);
    /// Reads a whole regular file (a symbolic link is not followed); false when it cannot.
    static bool readFile(const std::string& path, std::string& bytes);
    /// Whether a regular file of that path exists.
    static bool exists(const std::string& path);

    static constexpr std::uint64_t kDefaultLimitBytes = std::uint64_t(512) << 20;

    /// The size limit of every tile folder in bytes; 0 turns trimming off. Any thread.
    static void setLimit(std::uint64_t bytes);
    static std::uint64_t getLimit();
    /// Marks a tile file as used now.
    static void touch(const std::string& path);
    /**
     * Removes tile files of the folder, least recently used first, until the tile files left
     * take at most `keepBytes`; returns the bytes they still take.
     */
    static std::uint64_t trim(const std::string& folder, std::uint64_t keepBytes);
    /**
     * Counts bytes just written into the folder of that tile path (0 when nothing was written).
     * The first call for a folder measures it; whenever the count passes the limit the folder is
     * trimmed. Runs on tile workers; a trim already running elsewhere is not waited for.
     */
    static void noteWritten(const std::string& path, std::uint64_t bytes);
};

} // namespace Tarn
