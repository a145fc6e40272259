#pragma once

#include <cstddef>
#include <string>

namespace Tarn::Http {

/// The outcome of one JSON post: whether the transfer finished, the HTTP status (0 when none
/// came) and the body of the reply.
struct JsonReply {
    bool transferred = false;
    long status = 0;
    std::string body;
};

/**
 * Posts `body` as "Content-Type: application/json" to an http or https address (no redirects
 * followed) and waits for the reply: at most `timeoutSeconds` for the whole transfer and
 * `connectTimeoutSeconds` to connect. A reply longer than `maxReplyBytes` ends the transfer
 * unfinished. On a worker of a pool that shuts down, the post stops (or never starts).
 */
JsonReply PostJson(const std::string& url, const std::string& body, long timeoutSeconds,
                   long connectTimeoutSeconds, std::size_t maxReplyBytes);

} // namespace Tarn::Http
