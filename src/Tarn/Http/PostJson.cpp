/*
 * Sends one blocking JSON POST and collects the reply in a size-limited buffer. Each failure
 * before the transfer returns the default result, so callers see transferred false and status 0.
 */
#include "Tarn/Http/PostJson.h"

#include "Tarn/Http/CurlTransfer.h"

#include <curl/curl.h>

#include <memory>

namespace Tarn::Http {

namespace {

struct PostReplyBuffer {
    std::string text;
    std::size_t most = 0;
};

std::size_t AppendPostReply(char* data, std::size_t size, std::size_t count, void* user) {
    auto* reply = static_cast<PostReplyBuffer*>(user);
    const std::size_t n = size * count;
    // With a limit of 10 and 8 bytes held, a chunk of 3 is refused whole and the 8 stay in the
    // body.
    if (reply->text.size() + n > reply->most) return 0; // aborts the transfer
    reply->text.append(data, n);
    return n;
}

struct PostHandleDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

} // namespace

JsonReply PostJson(const std::string& url, const std::string& body, long timeoutSeconds,
                   long connectTimeoutSeconds, std::size_t maxReplyBytes) {
    JsonReply result;
    if (!InitializeCurl()) return result;
    std::unique_ptr<CURL, PostHandleDeleter> curl(curl_easy_init());
    if (!curl) return result;
    std::unique_ptr<curl_slist, PostHandleDeleter> headers(
            curl_slist_append(nullptr, "Content-Type: application/json"));
    PostReplyBuffer reply;
    reply.most = maxReplyBytes;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for timeouts, which matters in a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // libcurl does not copy the body, so it must stay unchanged until the transfer ends; the
    // explicit size lets it contain zero bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_TIMEOUT, timeoutSeconds);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, AppendPostReply);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
    if (!StopWithPool(c)) return result;
    const CURLcode code = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
    // An HTTP error such as 404 still counts as transferred, and an aborted reply can carry a
    // status, so callers need to check both.
    result.transferred = code == CURLE_OK;
    result.body = std::move(reply.text);
    return result;
}

} // namespace Tarn::Http
