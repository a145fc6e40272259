#pragma once

#include "Tarn/Http/Cookies.h"

#include <string>
#include <string_view>

namespace Tarn::Studio::IntegrationUI {

/**
 * The plain text of stored cookies: one record per cookie, records joined by one TAB, each
 * record six fields joined by "$": name, value, domain, include-subdomains ("1"/"0"), path,
 * HTTPS-only ("1"/"0"). The expiry is not kept. A "$", TAB or backslash inside a field is
 * written with a backslash before it; texts without those characters read as they always did
 * (a backslash cannot occur in a cookie value).
 */
std::string WriteCookieText(const Http::Cookies& cookies);

/**
 * Appends the cookies of a cookie text to the list, with their expiry at the epoch, and switches
 * the list's URL encoding off. A text that is not well formed (a record without six fields, a
 * flag other than "0"/"1", an empty name, a byte outside printable ASCII) appends nothing and
 * gives false: that is what a text deciphered with another key or damaged looks like.
 * The empty text gives no cookies and true.
 */
bool ReadCookieText(std::string_view text, Http::Cookies& cookies);

} // namespace Tarn::Studio::IntegrationUI
