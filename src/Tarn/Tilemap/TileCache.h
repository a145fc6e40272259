#pragma once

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
};

} // namespace Tarn
