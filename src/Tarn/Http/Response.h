#pragma once

#include "Tarn/Http/Cookies.h"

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
    Cookies cookies; ///< the cookies this reply set, URL encoding off

    bool hasError() const { return error != 0; }
    /// Status 200 to 299.
    bool ok() const { return status >= 200 && status <= 299; }
};

} // namespace Tarn::Http
