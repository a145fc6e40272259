/*
 * Sends HTTP requests through one libcurl easy handle and gathers what comes back in a Reply. The
 * public request methods set just their own method and body options on the handle, then call
 * perform, which adds the shared options, runs the transfer and resets the handle. While the
 * transfer runs, the two callbacks fill the Reply. A session cookie found there is stored in the
 * client and goes out with the next request.
 */
#include "TestClient.h"

#include <curl/curl.h>

#include <cstdio>

namespace Tarn::Server::Testing {

namespace {

// The body may arrive in several pieces, so each call appends. Returning anything but the byte
// count would make libcurl abort the transfer.
std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<Reply*>(target)->body.append(data, size * count);
    return size * count;
}

// Gets one header line per call, not null-terminated and with its line end still on. A status line
// such as "HTTP/1.1 200 OK" has no colon and leaves the map alone.
std::size_t takeHeader(char* data, std::size_t size, std::size_t count, void* target) {
    std::string line(data, size * count);
    if (std::size_t colon = line.find(':'); colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        // Without the cast, a byte above 127 could reach std::tolower as a negative value, which
        // is undefined.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
        static_cast<Reply*>(target)->headers[name] = value;
    }
    // Cookies also go into a list, because the map keeps one value per name and a reply may set
    // several.
    const std::string name = "set-cookie:";
    if (line.size() > name.size()) {
        std::string head = line.substr(0, name.size());
        for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (head == name) {
            std::string value = line.substr(name.size());
            while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
            while (!value.empty() && (value.back() == '\r' || value.back() == '\n'))
                value.pop_back();
            static_cast<Reply*>(target)->setCookies.push_back(value);
        }
    }
    return size * count;
}

} // namespace

std::string FormEncode(const std::string& text) {
    char* encoded = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
    std::string result = encoded ? encoded : "";
    curl_free(encoded);
    return result;
}

TestClient::TestClient(std::string base) : mCurl(curl_easy_init()), mBase(std::move(base)) {}

TestClient::~TestClient() { curl_easy_cleanup(mCurl); }

Reply TestClient::perform(const std::string& path) {
    Reply reply;
    std::string url = mBase + path;
    curl_easy_setopt(mCurl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(mCurl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(mCurl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(mCurl, CURLOPT_HEADERFUNCTION, takeHeader);
    curl_easy_setopt(mCurl, CURLOPT_HEADERDATA, &reply);
    curl_easy_setopt(mCurl, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(mCurl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(mCurl, CURLOPT_PROTOCOLS_STR, "http,https");
    if (!caFile.empty()) curl_easy_setopt(mCurl, CURLOPT_CAINFO, caFile.c_str());
    // The "host!" prefix makes libcurl read the text as an address or host name, not as a network
    // interface name.
    curl_easy_setopt(mCurl, CURLOPT_INTERFACE,
                     sourceAddress.empty() ? nullptr : ("host!" + sourceAddress).c_str());
    struct curl_slist* headers = nullptr;
    std::string cookieHeader = "Cookie: " + cookie;
    if (sendCookie && !cookie.empty()) headers = curl_slist_append(headers, cookieHeader.c_str());
    // A header name with nothing after the colon removes that header, so libcurl does not pause
    // for a "100 Continue" before sending a body.
    headers = curl_slist_append(headers, "Expect:");
    for (const std::string& header : extraHeaders)
        headers = curl_slist_append(headers, header.c_str());
    // The list is not copied, so it has to stay allocated until the transfer is over.
    curl_easy_setopt(mCurl, CURLOPT_HTTPHEADER, headers);
    if (curl_easy_perform(mCurl) == CURLE_OK) {
        curl_easy_getinfo(mCurl, CURLINFO_RESPONSE_CODE, &reply.status);
    }
    curl_slist_free_all(headers);
    for (const std::string& set : reply.setCookies) {
        if (set.rfind("tessary_session=", 0) != 0) continue;
        // "tessary_session=ab; Path=/" is cut to "tessary_session=ab"; an empty value clears the
        // stored cookie.
        std::string pair = set.substr(0, set.find(';'));
        cookie = pair == "tessary_session=" ? std::string() : pair;
    }
    // Drops this request's method, body and pointers to the local reply, while open connections
    // stay usable.
    curl_easy_reset(mCurl);
    return reply;
}

Reply TestClient::get(const std::string& path) {
    curl_easy_setopt(mCurl, CURLOPT_HTTPGET, 1L);
    return perform(path);
}

Reply TestClient::postForm(const std::string& path, const Fields& fields) {
    std::string body;
    for (const auto& [key, value] : fields) {
        if (!body.empty()) body += '&';
        body += FormEncode(key) + "=" + FormEncode(value);
    }
    curl_easy_setopt(mCurl, CURLOPT_POST, 1L);
    // The size must be set before the copy below, which otherwise measures the body with strlen.
    curl_easy_setopt(mCurl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(mCurl, CURLOPT_COPYPOSTFIELDS, body.c_str());
    return perform(path);
}

Reply TestClient::upload(const std::string& snapshot, const std::string& path,
                         const std::string& content) {
    curl_mime* mime = curl_mime_init(mCurl);
    curl_mimepart* part = curl_mime_addpart(mime);
    curl_mime_name(part, "snapshot");
    curl_mime_data(part, snapshot.data(), snapshot.size());
    part = curl_mime_addpart(mime);
    curl_mime_name(part, "path");
    curl_mime_data(part, path.data(), path.size());
    part = curl_mime_addpart(mime);
    curl_mime_name(part, "file");
    curl_mime_data(part, content.data(), content.size());
    std::string fileName = FormEncode(path);
    curl_mime_filename(part, fileName.c_str());
    curl_easy_setopt(mCurl, CURLOPT_MIMEPOST, mime);
    Reply reply = perform("/api/v1/app/asset/upload");
    curl_mime_free(mime);
    return reply;
}

Reply TestClient::request(const std::string& method, const std::string& path) {
    // Replaces just the method word; the transfer itself stays a GET without a body.
    curl_easy_setopt(mCurl, CURLOPT_CUSTOMREQUEST, method.c_str());
    return perform(path);
}

} // namespace Tarn::Server::Testing
