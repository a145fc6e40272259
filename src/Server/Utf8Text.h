#pragma once

#include <string>
#include <string_view>

namespace Tarn::Server {

/// Whether a text is well-formed UTF-8: no stray continuation bytes, no truncated sequence, no
/// overlong form, no surrogate and nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

/// The text with every byte that is not part of a well-formed UTF-8 sequence read as Latin-1
/// (so "Caf\xE9" becomes "Café"); well-formed text comes back unchanged.
std::string RepairUtf8(std::string_view text);

/// The text with its ASCII letters in lower case (how e-mails are compared).
std::string LowerAscii(std::string_view text);

/// Whether text holds no control character (below 0x20, or 0x7f).
bool IsPrintableText(std::string_view text);

} // namespace Tarn::Server
