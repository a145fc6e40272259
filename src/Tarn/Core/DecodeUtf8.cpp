/*
 * Picks a branch by the lead byte, checks that the whole sequence fits before reading further,
 * then assembles the code point from the payload bits. U+FFFD is stored ahead of those checks, so
 * every early return already carries it.
 */
#include "Tarn/Core/DecodeUtf8.h"

namespace Tarn {

namespace {

bool Continuation(unsigned char b) { return b >= 0x80 && b <= 0xbf; }

// Bytes available from text, at most `need`: up to end, or up to the terminating zero byte.
int Available(const unsigned char* s, const char* end, int need) {
    if (end) {
        const long left = end - reinterpret_cast<const char*>(s);
        return left < need ? static_cast<int>(left) : need;
    }
    // Stops at the first zero byte, so nothing past the terminator is read.
    int n = 0;
    while (n < need && (n == 0 || s[n] != 0)) ++n;
    return n;
}

} // namespace

int decodeUtf8(std::uint32_t& codePoint, const char* text, const char* end) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    const unsigned char b0 = s[0];
    if (b0 < 0x80) {
        codePoint = b0;
        return 1;
    }
    codePoint = 0xFFFD;
    if (b0 >= 0xc0 && b0 <= 0xdf) {
        if (Available(s, end, 2) < 2) return 1;
        // Leads 0xc0 and 0xc1 could only encode values below 0x80. For 0xc3 0xa9 this gives 0xc0 |
        // 0x29 = 0xe9.
        if (b0 > 0xc1 && Continuation(s[1])) codePoint = ((b0 << 6) & 0x7ff) | (s[1] & 0x3f);
        return 2;
    }
    if (b0 >= 0xe0 && b0 <= 0xef) {
        if (Available(s, end, 3) < 3) return 1;
        const unsigned char b1 = s[1];
        // After 0xe0 a smaller second byte would encode a value below 0x800; after 0xed a larger
        // one would reach the surrogates from 0xd800.
        const bool allowed = b0 == 0xe0   ? (b1 >= 0xa0 && b1 <= 0xbf)
                             : b0 == 0xed ? (b1 >= 0x80 && b1 <= 0x9f)
                                          : Continuation(b1);
        if (allowed && Continuation(b1) && Continuation(s[2])) {
            codePoint = ((b0 & 0x0fu) << 12) | ((b1 & 0x3fu) << 6) | (s[2] & 0x3fu);
        }
        return 3;
    }
    if (b0 >= 0xf0 && b0 <= 0xf7) {
        if (Available(s, end, 4) < 4) return 1;
        // Every well-formed four-byte sequence lies above U+FFFF, which the canvas replaces.
        return 4;
    }
    codePoint = 0;
    // A caller that loops has to handle 0 itself, or it stays on this byte.
    return 0;
}

} // namespace Tarn
