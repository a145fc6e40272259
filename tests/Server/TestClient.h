#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

typedef void CURL;

namespace Tarn::Server::Testing {

struct Reply {
    long status = 0; ///< 0 when no answer came
    std::string body;
    std::vector<std::string> setCookies;        ///< the Set-Cookie header values
    std::map<std::string, std::string> headers; ///< by lower-case name (the last of a name)
};

/**
 * A libcurl client of the content server as the editor talks to it: form posts, multipart
 * uploads and GETs under one base address, carrying the session cookie that the last sign-in or
 * revoke set (sent as one Cookie header, exactly as the editor does). One connection, reused.
 */
class TestClient {
public:
    explicit TestClient(std::string base);
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    using Fields = std::vector<std::pair<std::string, std::string>>;

    Reply get(const std::string& path);
    Reply postForm(const std::string& path, const Fields& fields);
    /// The upload's parts "snapshot", "path" and "file" (the content given, named fileName).
    Reply upload(const std::string& snapshot, const std::string& path, const std::string& content);
    /// Any method with an empty body.
    Reply request(const std::string& method, const std::string& path);

    /// "tessary_session=..." or empty; taken from every reply that sets the cookie.
    std::string cookie;
    bool sendCookie = true;
    /// How long a request may take before it counts as unanswered (status 0).
    long timeoutMs = 30000;
    /// Header lines sent with every request besides the cookie ("Range: bytes=0-99").
    std::vector<std::string> extraHeaders;
    /// The address the client connects from (a loopback one other than the server's, to stand
    /// for another machine); the system's choice when empty.
    std::string sourceAddress;
    /// For HTTPS: the PEM file of the certificate authority the server's certificate is checked
    /// against (the system's when empty).
    std::string caFile;

private:
    Reply perform(const std::string& path);
    CURL* mCurl = nullptr;
    std::string mBase;
};

/// URL-encodes a form value as a browser does.
std::string FormEncode(const std::string& text);

} // namespace Tarn::Server::Testing
