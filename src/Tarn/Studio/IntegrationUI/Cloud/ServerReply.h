#pragma once

#include <cstdint>
#include <string>

namespace Tarn::Http {
struct Response;
}

namespace Tarn::Studio::IntegrationUI {

/// The largest reply taken for one page of the server's lists (the project list, a snapshot's
/// files): the server keeps each page under about 3 MiB, whatever the texts in it.
inline constexpr std::uint64_t kListPageReplyBytes = std::uint64_t(4) << 20;

/// The message a content-server reply carries: the "error" text of its JSON body, or empty.
std::string ServerMessage(const Tarn::Http::Response& response);

/// The wait a refusal announces in its Retry-After field, in seconds; 0 when it gives none.
int RetryAfterSeconds(const Tarn::Http::Response& response);

/**
 * Why a request to the content server did not succeed, for the log and the author: the
 * transfer's own error when no answer came ("no answer: nothing moved for 30000 ms"), else the
 * status and the server's message ("the server answered 500: stored content is missing").
 */
std::string DescribeFailure(const Tarn::Http::Response& response);

} // namespace Tarn::Studio::IntegrationUI
