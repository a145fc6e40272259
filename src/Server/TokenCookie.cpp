/*
 * Looks for a named cookie across the request's Cookie headers, splitting each header at ';', and
 * returns a value only once the form check has accepted it. Callers therefore get either 64
 * lower-case hexadecimal digits or an empty string.
 */
#include "Server/TokenCookie.h"

#include <httplib.h>

namespace Tarn::Server {

bool IsTokenText(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::string TokenCookie(const httplib::Request& req, std::string_view name) {
    auto range = req.headers.equal_range("Cookie");
    for (auto it = range.first; it != range.second; ++it) {
        std::string_view header = it->second;
        while (!header.empty()) {
            std::size_t end = header.find(';');
            std::string_view pair = header.substr(0, end);
            header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
            while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
            std::size_t equals = pair.find('=');
            if (equals == std::string_view::npos || pair.substr(0, equals) != name) continue;
            std::string_view value = pair.substr(equals + 1);
            // A value of the wrong form does not end the search: a later cookie of the same name,
            // in this header or the next, can still be returned.
            if (IsTokenText(value)) return std::string(value);
        }
    }
    return {};
}

} // namespace Tarn::Server
