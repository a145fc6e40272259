#pragma once

#include <string_view>

namespace Tarn::Server {

/// The longest relative path a snapshot may hold, in bytes.
inline constexpr std::size_t kMaxUploadPathBytes = 1024;

/**
 * Whether a file path sent by a client may name a file of a snapshot: relative, '/'-separated,
 * at most kMaxUploadPathBytes long, every component non-empty and neither "." nor "..", no
 * backslash, no control character (NUL included), no drive prefix ("C:") in front, and
 * well-formed UTF-8 throughout.
 */
bool IsValidUploadPath(std::string_view path);

} // namespace Tarn::Server
