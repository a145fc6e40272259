/*
 * Writes JSON values as text, and searches and checks text. Writing and checking both use the
 * library's strict dump, which throws type_error on invalid UTF-8.
 */
#include "Tarn/Studio/IntegrationUI/ProjectFile/JsonText.h"

#include <cstring>

#include <nlohmann/json.hpp>

namespace Tarn::Studio::IntegrationUI {

namespace {

// The strict attempt comes first because the replacing dump reports nothing. `replaced` is cleared
// up front, so no message from an earlier call survives.
template <typename Json> std::string Dump(const Json& value, int indent, std::string* replaced) {
    if (replaced != nullptr) replaced->clear();
    try {
        return value.dump(indent, ' ', false, Json::error_handler_t::strict);
    } catch (const nlohmann::json::type_error& error) {
        if (replaced != nullptr) *replaced = error.what();
    }
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

} // namespace

std::string DumpJsonText(const nlohmann::json& value, int indent, std::string* replaced) {
    return Dump(value, indent, replaced);
}

std::string DumpJsonText(const nlohmann::ordered_json& value, int indent, std::string* replaced) {
    return Dump(value, indent, replaced);
}

std::size_t FindInText(std::string_view text, std::string_view needle, std::size_t from) {
    // Guards the subtraction below, which would wrap around for a larger `from`; `from` equal to
    // the size is allowed.
    if (from > text.size()) return std::string_view::npos;
    if (needle.empty()) return from;
    const void* found =
            memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
    // Measured from the start of the text, not from `from`: "abc" in "abcabc" from 1 gives 3.
    return found == nullptr
                   ? std::string_view::npos
                   : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

bool IsUtf8Text(const std::string& text) {
    try {
        (void)nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
