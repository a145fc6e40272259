#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace Tarn::Studio::IntegrationUI {

/**
 * The text of a JSON value to be written to a file, indented by `indent`. A text value that is
 * not UTF-8 (a path from a folder name in another encoding, a name read from an old file) cannot
 * be written as JSON: rather than fail every later write, its invalid bytes are written as the
 * replacement character U+FFFD, and `replaced` (when given) receives the library's description
 * of the first one; it is emptied when every text was UTF-8.
 */
std::string DumpJsonText(const nlohmann::json& value, int indent, std::string* replaced = nullptr);
std::string DumpJsonText(const nlohmann::ordered_json& value, int indent,
                         std::string* replaced = nullptr);

/**
 * Where `needle` first stands in `text` at or after `from`, or npos. For keys in a JSON text:
 * `std::string_view::find` stops at every occurrence of the needle's first byte, and the quote a
 * key starts with stands every few bytes of such a text.
 */
std::size_t FindInText(std::string_view text, std::string_view needle, std::size_t from = 0);

/// Whether a text is UTF-8 (and so can be written as a JSON text as it is).
bool IsUtf8Text(const std::string& text);

} // namespace Tarn::Studio::IntegrationUI
