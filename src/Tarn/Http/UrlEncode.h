#pragma once

#include <string>
#include <string_view>

namespace Tarn::Http {

/// Percent-encodes every byte except letters, digits, "-", ".", "_" and "~", with lower-case
/// hexadecimal digits ("a/b c" gives "a%2fb%20c"). Also makes any text one safe path segment.
std::string UrlEncode(std::string_view text);

} // namespace Tarn::Http
