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
 * returns for it. An empty answer leaves the client waiting until it gives up or the server stops;
 * Stall and Endless make answers that start and then hang or never end.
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
    /// Sends these bytes, then nothing more until the client gives up or the server stops.
    static std::string Stall(const std::string& bytes);
    /// Closes the connection without a word, as a server that has gone away.
    static std::string Hangup();
    /// A 200 reply without a length whose body never ends: filler is sent until the client
    /// gives up, the server stops or kEndlessBytes have gone (far beyond any reply limit).
    static std::string Endless();
    static constexpr std::size_t kEndlessBytes = std::size_t(256) << 20;
    /// Body bytes sent by the Endless replies so far.
    std::size_t endlessBytesSent() const { return mEndlessSent.load(); }

private:
    void serve();
    void handle(int connection);
    void waitForClose(int connection);
    void sendEndless(int connection);

    Responder mResponder;
    int mListener = -1;
    int mPort = 0;
    std::atomic<bool> mStopping{false};
    std::atomic<std::size_t> mEndlessSent{0};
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
