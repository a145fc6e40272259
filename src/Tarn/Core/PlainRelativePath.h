#pragma once

#include <string_view>

namespace Tarn {

/**
 * Whether a path names a file inside a folder wherever it is read: relative and '/'-separated,
 * every segment non-empty and neither "." nor "..", with no backslash, colon or NUL anywhere (a
 * colon makes a drive or a stream on some systems). The rule the editor reads a snapshot's paths
 * by and the content server takes them by, so that what one takes the other never refuses.
 */
bool IsPlainRelativePath(std::string_view path);

} // namespace Tarn
