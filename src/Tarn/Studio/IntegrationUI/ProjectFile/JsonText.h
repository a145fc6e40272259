#pragma once

#include <string>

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

/// Whether a text is UTF-8 (and so can be written as a JSON text as it is).
bool IsUtf8Text(const std::string& text);

} // namespace Tarn::Studio::IntegrationUI
