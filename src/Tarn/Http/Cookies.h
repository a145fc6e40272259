#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace Tarn::Http {

/// One cookie as a server set it.
struct Cookie {
    std::string name;
    std::string value;
    std::string domain{};
    bool includeSubdomains = false;
    std::string path{};
    bool httpsOnly = false;
    /// The epoch when unknown or when the cookie ends with the session.
    std::chrono::system_clock::time_point expires{};

    friend bool operator==(const Cookie&, const Cookie&) = default;
};

/**
 * The cookies of a session, in the order they were received. With encode set, values are
 * URL-encoded when they are sent; a list taken from a reply has it switched off, so values go
 * out exactly as the server set them.
 */
struct Cookies {
    std::vector<Cookie> items;
    bool encode = true;

    bool empty() const { return items.empty(); }
    std::size_t size() const { return items.size(); }

    /// Empties the list and switches URL encoding back on (a fresh list).
    void reset() {
        items.clear();
        encode = true;
    }

    /// The value of a Cookie header: name=value pairs joined by "; ".
    std::string header() const;
};

} // namespace Tarn::Http
