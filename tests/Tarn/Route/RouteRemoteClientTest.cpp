/*
 * Drives RouteRemoteClient over real HTTP against a small loopback server and checks what it
 * sends, which replies it takes as a route and how it fails. HttpClient() supplies the transport
 * that turns a RoutePost into a PostJson call, while LoopbackServer answers one connection on a
 * thread of its own. The server has to be built first, because its port is known only then; its
 * url() goes into the client before request() is called. LogCapture shows whether a failure was
 * logged, with the url and status code in the message.
 */
#include "RouteTestSupport.h"

#include "Tarn/Http/PostJson.h"
#include "Tarn/Route/RouteRemoteClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

using Tarn::Route::RoutePathPoint;
using Tarn::Route::RoutePost;
using Tarn::Route::RouteRemoteClient;
using Tarn::Route::RouteReply;
using Tarn::Route::RouteResult;
using RouteTest::LogCapture;

// The client with the transport the editor hands in: the post carried over HTTP.
RouteRemoteClient HttpClient() {
    RouteRemoteClient client;
    // Both timeouts and the reply cap travel in the post, so the silent-server test depends on
    // them being passed on here.
    client.transport = [](const RoutePost& post) {
        Tarn::Http::JsonReply reply =
                Tarn::Http::PostJson(post.url, post.body, post.timeoutSeconds,
                                     post.connectTimeoutSeconds, post.maxReplyBytes);
        return RouteReply{reply.transferred, reply.status, std::move(reply.body)};
    };
    return client;
}

// A one-shot HTTP server on 127.0.0.1: answers the first request with a fixed status and body
// (or, when `silent`, reads it and never answers) and keeps what it received.
class LoopbackServer {
public:
    LoopbackServer(int status, std::string body, bool silent = false)
        : mStatus(status), mBody(std::move(body)), mSilent(silent) {
        mListen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port, which getsockname() reads back below, so
        // parallel runs do not collide.
        address.sin_port = 0;
        ::bind(mListen, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t size = sizeof(address);
        ::getsockname(mListen, reinterpret_cast<sockaddr*>(&address), &size);
        mPort = ntohs(address.sin_port);
        ::listen(mListen, 1);
        // Started last: the socket already listens and the members are initialised, so a client
        // may connect before accept() has even run.
        mThread = std::thread([this] { serve(); });
    }
    // mStop ends the wait of a silent server, and shutting down the listening socket wakes a
    // thread still blocked in accept(). Both must happen before join(), or the destructor would
    // hang.
    ~LoopbackServer() {
        mStop = true;
        ::shutdown(mListen, SHUT_RDWR);
        ::close(mListen);
        mThread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(mPort) + "/route"; }
    std::string received;

private:
    void serve() {
        const int client = ::accept(mListen, nullptr, nullptr);
        if (client < 0) return;
        char buffer[4096];
        std::size_t headerEnd = std::string::npos, length = 0;
        while (true) {
            // TCP may deliver the request in pieces, so they are collected until headers and body
            // are complete. A closed connection or an error ends the loop early.
            const ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
            if (n <= 0) break;
            received.append(buffer, std::size_t(n));
            if (headerEnd == std::string::npos) {
                headerEnd = received.find("\r\n\r\n");
                if (headerEnd != std::string::npos) {
                    const auto at = received.find("Content-Length: ");
                    // 16 is the length of "Content-Length: "; stoul stops at the carriage return
                    // after the digits. Without the header the length stays 0 and the request ends
                    // with its headers.
                    if (at != std::string::npos) length = std::stoul(received.substr(at + 16));
                }
            }
            // The 4 covers the blank line: with headerEnd at 150 and a 90-byte body, reading goes
            // on until 244 bytes are in.
            if (headerEnd != std::string::npos && received.size() >= headerEnd + 4 + length) break;
        }
        if (mSilent) {
            while (!mStop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else {
            const std::string reply = "HTTP/1.1 " + std::to_string(mStatus) +
                                      " X\r\nContent-Length: " + std::to_string(mBody.size()) +
                                      "\r\nConnection: close\r\n\r\n" + mBody;
            ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
        ::close(client);
    }

    int mListen = -1;
    int mPort = 0;
    int mStatus;
    std::string mBody;
    bool mSilent;
    // Atomic because the destructor sets it on the test's thread while serve() polls it.
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

// A request point whose id and transit type must not be sent.
RoutePathPoint Point(const std::string& area, double x, double y, double z) {
    RoutePathPoint p = RouteTest::At(area, x, y, z);
    // Neither value appears in the expected request body, so a leak of either would break the
    // comparison.
    p.id = "ignored";
    p.transitType = 9;
    return p;
}

TEST(RouteRemoteClient, PostsTheBodyAndReadsTheRoute) {
    // The fourth number in the second "v" and the "extra" key must be ignored rather than spoil
    // the reply.
    LoopbackServer server(200, R"({"paths": [{"area": "A", "v": [1, 5.5, 2]},
                                             {"area": "B", "v": [3, 0, 4, 99]}],
                                   "distance": 7.25, "extra": true})");
    RouteRemoteClient client = HttpClient();
    client.url = server.url();
    client.tolerance = 0.5;
    client.setConnectionType(2);
    RouteResult r = client.request(Point("A", 1, 5, 2), Point("B", 3, 0, 4));

    // The y of the start, 5, goes out as 0.0, while the y of a reply point (5.5) is kept. Keys
    // stand in alphabetical order, so the text can be compared exactly.
    const std::string body =
            R"({"connectionType":2,"end":[3.0,0.0,4.0,"B"],"start":[1.0,0.0,2.0,"A"],"tolerance":0.5})";
    EXPECT_EQ(client.requestBody(Point("A", 1, 5, 2), Point("B", 3, 0, 4)), body);
    EXPECT_NE(server.received.find("POST /route HTTP/1.1"), std::string::npos);
    EXPECT_NE(server.received.find("Content-Type: application/json"), std::string::npos);
    EXPECT_EQ(server.received.substr(server.received.size() - body.size()), body);

    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.path.size(), 2u);
    EXPECT_EQ(r.path[0].area, "A");
    EXPECT_DOUBLE_EQ(r.path[0].y, 5.5);
    EXPECT_EQ(r.path[0].id, "");
    EXPECT_EQ(r.path[0].transitType, 0);
    EXPECT_DOUBLE_EQ(r.path[1].z, 4.0);
    EXPECT_DOUBLE_EQ(r.distance, 7.25);
}

TEST(RouteRemoteClient, RepliesThatAreNoRoute) {
    struct Case {
        int status;
        std::string body;
        bool ok;
        bool warned;
    };
    // A route with a few MiB of padding: more than any route reply holds.
    const std::string oversized =
            R"({"paths": [], "distance": 0, "pad": ")" + std::string(5u << 20, 'x') + "\"}";
    // `warned` separates two kinds of failure: well-formed JSON without the expected members fails
    // silently, while broken JSON, wrong value types and error statuses are logged. The oversized
    // body would be a valid empty route but for its 5 MiB of padding, so its size alone must make
    // it fail.
    const Case cases[] = {
            {200, R"({"paths": [], "distance": 0})", true, false},
            {200, R"({"paths": []})", false, false}, // no distance: quietly failed
            {200, R"([1, 2])", false, false},
            {200, "not json", false, true},
            {200, R"({"paths": [{"area": "A", "v": [1, 2, 3]}, {"area": "A", "v": [1, 2]}],
                      "distance": 3})",
             false, true}, // a short "v" spoils it all
            {200, R"({"paths": [{"area": 5, "v": [1, 2, 3]}], "distance": 3})", false, true},
            {200, R"({"paths": [], "distance": "far"})", false, true},
            {404, R"({"paths": [], "distance": 0})", false, true}, // an error status is no route
            {500, "oops", false, true},
            {200, oversized, false, true},
    };
    for (const Case& c : cases) {
        // Cut to 80 characters so that the oversized body does not flood a failure message.
        SCOPED_TRACE(c.body.substr(0, 80));
        // A fresh capture per case keeps a warning from an earlier row from counting for this one.
        LogCapture log;
        LoopbackServer server(c.status, c.body);
        RouteRemoteClient client = HttpClient();
        client.url = server.url();
        RouteResult r = client.request(Point("A", 0, 0, 0), Point("A", 1, 0, 1));
        EXPECT_EQ(r.ok, c.ok);
        if (!c.ok) {
            // Nothing partial may remain: in the row with a short "v" the first point is readable,
            // yet the path must be empty.
            EXPECT_TRUE(r.path.empty());
            EXPECT_EQ(r.distance, 0.0);
        }
        // The logged status is the one the server sent, so a rejected body under status 200 is
        // reported with 200.
        EXPECT_EQ(log.contains("RouteRemoteClient::request() -> invalid response, url : " +
                               client.url + ", status_code : " + std::to_string(c.status)),
                  c.warned);
    }
}

TEST(RouteRemoteClient, UnreachableSilentAndForeignAddressesFail) {
    LogCapture log;
    RouteRemoteClient client = HttpClient();
    {
        // A port that was open a moment ago and is closed now.
        LoopbackServer closed(200, "{}");
        // The url outlives the server: at the closing brace the destructor closes the socket and
        // the port refuses connections.
        client.url = closed.url();
    }
    // The closed server's thread accepted nothing; connecting now is refused.
    EXPECT_FALSE(client.request(Point("A", 0, 0, 0), Point("A", 1, 0, 1)).ok);
    EXPECT_TRUE(log.contains("status_code : 0"));

    // This server accepts and reads the request but sends nothing, so the connection succeeds and
    // only the overall timeout can end the call.
    LoopbackServer silent(200, "", true);
    client.url = silent.url();
    client.timeoutSeconds = 1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.request(Point("A", 0, 0, 0), Point("A", 1, 0, 1)).ok);
    // Ten seconds is a loose bound for a timeout of 1, which leaves room for a slow machine and
    // still catches a timeout that is ignored.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    // Other schemes and an address without a scheme must fail before any status exists, hence
    // status 0. The log is shared by the whole test, but the url in the message ties each warning
    // to its row.
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/route", "", "127.0.0.1:1/x"}) {
        client.url = url;
        EXPECT_FALSE(client.request(Point("A", 0, 0, 0), Point("A", 1, 0, 1)).ok) << url;
        EXPECT_TRUE(log.contains(std::string("url : ") + url + ", status_code : 0")) << url;
    }
}

} // namespace
