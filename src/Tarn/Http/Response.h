#pragma once

#include "Tarn/Http/Cookies.h"

#include <map>
#include <string>

namespace Tarn::Http {

/**
 * What a request came back with. A transfer that failed below HTTP (no connection, time-out,
 * refused address) has status 0 and an error code other than 0 with its message.
 */
struct Response {
    long status = 0;
    std::string text; ///< the body (empty for a download into a stream)
    int error = 0;    ///< 0 when the transfer itself succeeded
    std::string errorMessage;
    Cookies cookies;                            ///< the cookies this reply set, URL encoding off
    std::map<std::string, std::string> headers; ///< the reply's header fields, names in lower case

    /// A header field of the reply ("" when it has none); name in lower case.
    std::string header(const std::string& name) const {
        auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }

    bool hasError() const { return error != 0; }
    /// Status 200 to 299.
    bool ok() const { return status >= 200 && status <= 299; }
};

} // namespace Tarn::Http
