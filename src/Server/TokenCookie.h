#pragma once

#include <string>
#include <string_view>

namespace httplib {
struct Request;
}

namespace Tarn::Server {

/// The value of a request's cookie of that name when it has the form of a token (64 lower-case
/// hexadecimal digits, Credentials::newToken), else empty. Every Cookie header is searched.
std::string TokenCookie(const httplib::Request& req, std::string_view name);

/// Whether text is a token's form: 64 lower-case hexadecimal digits.
bool IsTokenText(std::string_view text);

} // namespace Tarn::Server
