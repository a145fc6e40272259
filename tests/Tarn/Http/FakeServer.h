#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Tarn::Http::Testing {

/**
 * A one-connection-at-a-time HTTP server on a free loopback port that records every request
 * exactly as it arrived (request line, headers and body) and answers with whatever the responder
 * returns for it. An empty answer leaves the client waiting until the server stops.
 */
class FakeServer {
public:
    using Responder = std::function<std::string(const std::string& request)>;

    explicit FakeServer(Responder responder);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    /// "http://127.0.0.1:PORT".
    std::string address() const;
    std::vector<std::string> requests() const;

    /// A whole reply with a status, a body and further header lines; the connection closes.
    static std::string Reply(int status, const std::string& body,
                             const std::vector<std::string>& headers = {});

private:
    void serve();
    void handle(int connection);

    Responder mResponder;
    int mListener = -1;
    int mPort = 0;
    std::atomic<bool> mStopping{false};
    mutable std::mutex mLock;
    std::vector<std::string> mRequests;
    std::thread mThread;
};

/// The head of a recorded request: its lines before the blank line.
std::vector<std::string> RequestHeadLines(const std::string& request);
/// The body of a recorded request.
std::string RequestBody(const std::string& request);
/// The value of a header ("" when absent) and how many times it occurs.
std::string RequestHeader(const std::string& request, const std::string& name,
                          int* count = nullptr);

} // namespace Tarn::Http::Testing
