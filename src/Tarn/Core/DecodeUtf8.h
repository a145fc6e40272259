#pragma once

#include <cstdint>

namespace Tarn {

/**
 * Decodes one UTF-8 sequence of the canvas's text: writes the code point and returns the number
 * of bytes consumed. `end` is one past the text, or null for text ending with a zero byte (the
 * zero byte is then never consumed as part of a sequence).
 *
 * Malformed sequences give U+FFFD: a lead byte without room for its sequence consumes 1 byte,
 * otherwise the whole sequence length is consumed (overlong forms, surrogates and bad
 * continuation bytes included). Four-byte sequences are consumed but give U+FFFD (the canvas
 * fonts hold no code point above U+FFFF). A lone continuation byte or a byte 0xf8..0xff gives
 * code point 0 and consumes nothing.
 */
int decodeUtf8(std::uint32_t& codePoint, const char* text, const char* end);

} // namespace Tarn
