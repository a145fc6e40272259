#include "Server/UploadPath.h"

#include "Server/Utf8Text.h"
#include "Tarn/Core/PlainRelativePath.h"


namespace Tarn::Server {

bool IsValidUploadPath(std::string_view path) {
    if (path.empty() || path.size() > kMaxUploadPathBytes || !IsValidUtf8(path)) return false;
    for (char c : path) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    }
    // The editor's own rule: what it would refuse to write is never taken.
    return IsPlainRelativePath(path);
}

} // namespace Tarn::Server
