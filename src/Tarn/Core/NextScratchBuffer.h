#pragma once

#include <cstddef>

namespace Tarn {

/// The size of a scratch buffer, terminating NUL included.
constexpr std::size_t kScratchBufferSize = 512;

/**
 * The next of eight rotating 512-byte text buffers, for labels, titles and identifiers built each
 * frame without allocating. A text written there stays valid until eight further calls. Write with
 * a bounded formatter (snprintf(buffer, kScratchBufferSize, ...)) or FormatScratchBuffer.
 *
 * Meant for the main thread's UI code: the rotation counter is atomic, the buffers are not locked.
 */
char* NextScratchBuffer();

/// printf-style formatting into the next scratch buffer; a longer text is cut at 511 characters
/// and stays NUL-terminated. Returns the buffer.
char* FormatScratchBuffer(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace Tarn
