/*
 * Tests the whole path for barred characters, then walks its segments between slashes.
 */
#include "Tarn/Core/PlainRelativePath.h"

#include <algorithm>

namespace Tarn {

bool IsPlainRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    // The explicit length 3 keeps the NUL in the set.
    if (path.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) return false;
    std::size_t start = 0;
    // With <=, "a/" gets a round at start 2, whose empty segment refuses it.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        start = end + 1;
    }
    return true;
}

} // namespace Tarn
