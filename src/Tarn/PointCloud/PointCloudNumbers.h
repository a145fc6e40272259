#pragma once

#include <charconv>
#include <cstdint>
#include <string>

namespace Tarn::PointCloudNumbers {

// Number conversions of the point-file readers: the longest numeric prefix of a word, in the C
// locale whatever the process's locale. Results: 0 converted, 1 not a number, 2 out of range.

inline const char* SkipSpaces(const char* p, const char* end) {
    while (p < end &&
           (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f'))
        ++p;
    return p;
}

/// The longest numeric prefix of the word as a T (leading white space and a '+' allowed).
template <typename T> int parsePrefix(const std::string& word, T& out) {
    const char* end = word.data() + word.size();
    const char* p = SkipSpaces(word.data(), end);
    if (p < end && *p == '+') ++p;
    T value{};
    auto [ptr, ec] = std::from_chars(p, end, value);
    if (ec == std::errc::invalid_argument) return 1;
    if (ec == std::errc::result_out_of_range) return 2;
    out = value;
    return 0;
}

/// A decimal integer in the range of int.
inline int parseInt(const std::string& word, long& out) {
    int value = 0;
    const int status = parsePrefix(word, value);
    if (status == 0) out = value;
    return status;
}

/// An unsigned decimal integer of 64 bits (a minus sign is not a number).
inline int parseUnsigned(const std::string& word, std::uint64_t& out) {
    return parsePrefix(word, out);
}

/// A decimal floating-point number (".7" included).
inline int parseFloat(const std::string& word, float& out) { return parsePrefix(word, out); }

} // namespace Tarn::PointCloudNumbers
