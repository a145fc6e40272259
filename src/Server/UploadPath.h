#pragma once

#include <string_view>

namespace Tarn::Server {

/// The longest relative path a snapshot may hold, in bytes.
inline constexpr std::size_t kMaxUploadPathBytes = 1024;

/**
 * Whether a file path sent by a client may name a file of a snapshot: at most
 * kMaxUploadPathBytes long, no control character, well-formed UTF-8 throughout, and a path the
 * editor takes (Tarn::IsPlainRelativePath: relative, '/'-separated, no empty, "." or ".."
 * component, no backslash or colon).
 */
bool IsValidUploadPath(std::string_view path);

} // namespace Tarn::Server
