/*
 * Checks and repairs UTF-8 one sequence at a time. One helper measures the sequence at the front
 * of the text, and validation and repair both advance by its answer, so they agree on what is well
 * formed. The two ASCII functions look at single bytes and let those from 0x80 up through.
 */
#include "Server/Utf8Text.h"

namespace Tarn::Server {

namespace {

/// The length of the well-formed sequence at the start of text, or 0.
std::size_t sequenceLength(std::string_view text) {
    // The first byte is read without a size check, so text must not be empty; both callers loop
    // only while bytes remain.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF; // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;  // overlong
        if (lead == 0xED) high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;  // overlong
        if (lead == 0xF4) high = 0x8F; // above U+10FFFF
    } else {
        return 0;
    }
    // The size is tested first, so byte(1) is not read past a truncated end.
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

} // namespace

bool IsValidUtf8(std::string_view text) {
    while (!text.empty()) {
        std::size_t length = sequenceLength(text);
        if (length == 0) return false;
        text.remove_prefix(length);
    }
    return true;
}

std::string RepairUtf8(std::string_view text) {
    std::string repaired;
    repaired.reserve(text.size());
    while (!text.empty()) {
        std::size_t length = sequenceLength(text);
        if (length > 0) {
            repaired.append(text.substr(0, length));
            text.remove_prefix(length);
            continue;
        }
        // The byte becomes the two-byte form of the same code point: 0xE9 gives 0xC0 | 3 = 0xC3,
        // then 0x80 | 0x29 = 0xA9. ASCII never gets here, its length being 1.
        auto latin1 = static_cast<unsigned char>(text.front());
        repaired += static_cast<char>(0xC0 | (latin1 >> 6));
        repaired += static_cast<char>(0x80 | (latin1 & 0x3F));
        text.remove_prefix(1);
    }
    return repaired;
}

bool IsPrintableText(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    }
    return true;
}

std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

} // namespace Tarn::Server
