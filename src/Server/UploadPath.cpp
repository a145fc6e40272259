#include "Server/UploadPath.h"

#include "Server/Utf8Text.h"

#include <cctype>

namespace Tarn::Server {

bool IsValidUploadPath(std::string_view path) {
    if (path.empty() || path.size() > kMaxUploadPathBytes || !IsValidUtf8(path)) return false;
    for (char c : path) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '\\') return false;
    }
    // A drive prefix makes the path absolute on Windows clients.
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        return false;
    }
    std::size_t start = 0;
    while (true) {
        std::size_t end = path.find('/', start);
        std::string_view part =
                path.substr(start, end == std::string_view::npos ? end : end - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

} // namespace Tarn::Server
