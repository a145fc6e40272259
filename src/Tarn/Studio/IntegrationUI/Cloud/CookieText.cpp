/*
 * Turns a cookie list into one text and back, with separators on two levels. WriteCookieText()
 * escapes separators inside fields as it joins them. ReadCookieText() splits at TAB, then each
 * record at "$", and removes the escapes only at the end through Unescape(), since removing them
 * earlier would expose separators that belong to a field.
 */
#include "Tarn/Studio/IntegrationUI/Cloud/CookieText.h"

#include <vector>

namespace Tarn::Studio::IntegrationUI {

namespace {

void AppendField(std::string& out, const std::string& field) {
    for (char c : field) {
        if (c == '$' || c == '\t' || c == '\\') out += '\\';
        out += c;
    }
}

/// Splits at the separator where it is not escaped; escapes are kept for the next level.
std::vector<std::string> SplitEscaped(std::string_view text, char separator) {
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            // The backslash and the character after it are copied together, so that character is
            // not taken for a separator: a\$b stays one piece at both levels and becomes a$b in
            // Unescape().
            pieces.back() += c;
            pieces.back() += text[++i];
        } else if (c == separator) {
            pieces.emplace_back();
        } else {
            pieces.back() += c;
        }
    }
    return pieces;
}

bool Unescape(const std::string& field, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < field.size(); ++i) {
        auto c = static_cast<unsigned char>(field[i]);
        if (c == '\\') {
            if (i + 1 >= field.size()) return false;
            out += field[++i];
            continue;
        }
        if (c < 0x20 || c > 0x7e) return false; // cookies are printable ASCII
        out += static_cast<char>(c);
    }
    return true;
}

bool ReadFlag(const std::string& field, bool& flag) {
    if (field != "0" && field != "1") return false;
    flag = field == "1";
    return true;
}

} // namespace

std::string WriteCookieText(const Http::Cookies& cookies) {
    std::string text;
    text.reserve(527);
    for (const Http::Cookie& cookie : cookies.items) {
        AppendField(text, cookie.name);
        text += '$';
        AppendField(text, cookie.value);
        text += '$';
        AppendField(text, cookie.domain);
        text += '$';
        text += cookie.includeSubdomains ? '1' : '0';
        text += '$';
        AppendField(text, cookie.path);
        text += '$';
        text += cookie.httpsOnly ? '1' : '0';
        text += '\t';
    }
    // Drops the TAB after the last record; it would read back as an extra, empty record and fail
    // the whole text.
    if (!text.empty()) text.pop_back();
    return text;
}

bool ReadCookieText(std::string_view text, Http::Cookies& cookies) {
    // Records gather here first, so that a bad one leaves the caller's list untouched.
    std::vector<Http::Cookie> read;
    // SplitEscaped() gives one empty piece for the empty text, which would fail the six-field
    // test.
    if (!text.empty()) {
        for (const std::string& record : SplitEscaped(text, '\t')) {
            std::vector<std::string> fields = SplitEscaped(record, '$');
            if (fields.size() != 6) return false;
            Http::Cookie cookie;
            if (!Unescape(fields[0], cookie.name) || cookie.name.empty() ||
                !Unescape(fields[1], cookie.value) || !Unescape(fields[2], cookie.domain) ||
                !ReadFlag(fields[3], cookie.includeSubdomains) ||
                !Unescape(fields[4], cookie.path) || !ReadFlag(fields[5], cookie.httpsOnly)) {
                return false;
            }
            read.push_back(std::move(cookie));
        }
    }
    cookies.items.insert(cookies.items.end(), read.begin(), read.end());
    cookies.encode = false;
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
