// What one client may cost the server: slow clients meet deadlines and leave the others served,
// refused bodies are never read as a next request, and replies leave in one piece.

#include "ServerFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace Tarn::Server::Testing {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

int portOf(const std::string& base) { return std::stoi(base.substr(base.rfind(':') + 1)); }

/// A plain socket to the server, for what a well-behaved client library never sends.
class RawConnection {
public:
    explicit RawConnection(int port) {
        mFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(mFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(mFd);
            mFd = -1;
        }
    }
    ~RawConnection() {
        if (mFd >= 0) ::close(mFd);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return mFd >= 0; }

    bool send(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = ::send(mFd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    /// Waits until something can be read (or the peer closed), at most the given time.
    bool readable(std::chrono::milliseconds wait) {
        pollfd entry{mFd, POLLIN, 0};
        return ::poll(&entry, 1, static_cast<int>(wait.count())) > 0;
    }

    /// One recv of whatever has arrived; empty when the peer closed.
    std::string receiveOnce() {
        char buffer[65536];
        ssize_t n = ::recv(mFd, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }

    /// Everything until the peer closes, or until the time is up.
    std::string receiveUntilClosed(std::chrono::milliseconds wait) {
        std::string all;
        auto deadline = Clock::now() + wait;
        while (Clock::now() < deadline) {
            auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (!readable(left)) break;
            std::string got = receiveOnce();
            if (got.empty()) {
                mClosed = true;
                break;
            }
            all += got;
        }
        return all;
    }
    bool closedByPeer() const { return mClosed; }

private:
    int mFd = -1;
    bool mClosed = false;
};

/// The number of replies in a byte stream from the server.
int countReplies(const std::string& bytes) {
    int count = 0;
    for (std::size_t at = bytes.find("HTTP/1.1 "); at != std::string::npos;
         at = bytes.find("HTTP/1.1 ", at + 1)) {
        if (at == 0 || bytes[at - 1] == '\n') ++count;
    }
    return count;
}

int statusOf(const std::string& reply) {
    return reply.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(reply.substr(9, 3)) : 0;
}

/// Whether a buffer holds one whole reply: its head and as much body as it announces.
bool isWholeReply(const std::string& reply) {
    std::size_t headEnd = reply.find("\r\n\r\n");
    if (headEnd == std::string::npos) return false;
    std::size_t at = reply.find("Content-Length: ");
    if (at == std::string::npos || at > headEnd) return false;
    return reply.size() == headEnd + 4 + std::stoul(reply.substr(at + 16));
}

const std::string kVersionRequest =
        "GET /tessary-server/api/v1/version HTTP/1.1\r\nHost: x\r\n\r\n";

class ConnectionLimits : public ServerFixture {
protected:
    ConnectionLimits() {
        settings.requestLimits.headSeconds = 2;
        settings.requestLimits.bodyGraceSeconds = 1;
        settings.requestLimits.minBodyBytesPerSecond = 4096;
        settings.requestLimits.idleSeconds = 1;
        settings.threads = ServerSettings{}.threads;
    }
};

TEST_F(ConnectionLimits, SlowClientsMeetADeadlineAndLeaveTheVersionCheckServed) {
    // Forty clients each sending a header line every 300 ms, as a slow attack does.
    const int port = portOf(base);
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 40; ++i) {
        slow.push_back(std::make_unique<RawConnection>(port));
        ASSERT_TRUE(slow.back()->connected());
        ASSERT_TRUE(slow.back()->send("GET /tessary-server/api/v1/version HTTP/1.1\r\n"));
    }
    // Served at once on an idle machine; the bound leaves room for a loaded one (the old server
    // answered nothing for minutes).
    auto c = client();
    c->timeoutMs = 2000;
    int versionChecks = 0;
    for (int round = 0; round < 12; ++round) {
        for (auto& connection : slow) {
            if (!connection->readable(0ms))
                connection->send("X-Slow-" + std::to_string(round) + ": 1\r\n");
        }
        EXPECT_EQ(c->get("/api/v1/version").status, 200) << "round " << round;
        ++versionChecks;
        std::this_thread::sleep_for(300ms);
    }
    EXPECT_EQ(versionChecks, 12);
    // Each slow client was answered 408 and dropped once its head took longer than allowed.
    for (auto& connection : slow) {
        std::string reply = connection->receiveUntilClosed(3s);
        EXPECT_EQ(statusOf(reply), 408);
        EXPECT_TRUE(connection->closedByPeer());
    }
}

TEST_F(ConnectionLimits, ABodyTrickledBelowTheMinimumRateEndsWith408) {
    RawConnection connection(portOf(base));
    ASSERT_TRUE(connection.connected());
    const std::string form = "email=ada%40example.org&password=x";
    ASSERT_TRUE(connection.send("POST /tessary-server/auth/login HTTP/1.1\r\nHost: x\r\n"
                                "Content-Type: application/x-www-form-urlencoded\r\n"
                                "Content-Length: " +
                                std::to_string(form.size() + 4000) + "\r\n\r\n"));
    std::string reply;
    for (int i = 0; i < 40 && reply.empty(); ++i) {
        connection.send("a");
        if (connection.readable(100ms)) reply = connection.receiveUntilClosed(2s);
    }
    EXPECT_EQ(statusOf(reply), 408);
}

TEST_F(ServerFixture, RepliesOnAKeptConnectionLeaveInOnePiece) {
    // A reply written in pieces waits for the client's delayed acknowledgement (about 40 ms each);
    // written at once, it has wholly arrived when the first bytes have.
    auto c = signIn();
    RawConnection connection(portOf(base));
    ASSERT_TRUE(connection.connected());
    const std::string requests[] = {
            kVersionRequest,
            "GET /tessary-server/api/v1/download HTTP/1.1\r\nHost: x\r\n\r\n",
            "GET /tessary-server/auth/ping HTTP/1.1\r\nHost: x\r\nCookie: " + c->cookie +
                    "\r\n\r\n",
            "GET /tessary-server/api/v1/app/project/list HTTP/1.1\r\nHost: x\r\n\r\n",
    };
    for (int round = 0; round < 3; ++round) {
        for (const std::string& request : requests) {
            ASSERT_TRUE(connection.send(request));
            ASSERT_TRUE(connection.readable(5s));
            std::this_thread::sleep_for(5ms); // room for a piece that was sent at once
            std::string reply = connection.receiveOnce();
            EXPECT_TRUE(isWholeReply(reply)) << request << reply;
        }
    }
}

TEST_F(ConnectionLimits, ARefusedBodyIsNeverTakenForTheNextRequest) {
    auto c = signIn();
    const std::string hidden = kVersionRequest;
    const std::string multipart =
            "--XyZ\r\nContent-Disposition: form-data; name=\"snapshot\"\r\n\r\n" + hidden +
            "\r\n--XyZ--\r\n";
    auto post = [](const std::string& path, const std::string& headers, const std::string& body) {
        return "POST /tessary-server" + path + " HTTP/1.1\r\nHost: x\r\n" + headers +
               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    const std::string multipartType = "Content-Type: multipart/form-data; boundary=XyZ\r\n";
    const std::string cookie = "Cookie: " + c->cookie + "\r\n";
    const std::pair<const char*, std::string> cases[] = {
            {"upload without a session",
             post("/api/v1/app/asset/upload", multipartType, multipart)},
            {"upload that is not multipart",
             post("/api/v1/app/asset/upload", cookie + "Content-Type: text/plain\r\n", hidden)},
            {"upload with an unknown part",
             post("/api/v1/app/asset/upload", cookie + multipartType,
                  "--XyZ\r\nContent-Disposition: form-data; name=\"other\"\r\n\r\nx\r\n" +
                          multipart)},
            {"body sent to a reading route", post("/api/v1/version", "", hidden)},
            {"body sent to an unknown route", post("/nothing", "", hidden)},
            {"sign-in body too large", post("/auth/login", "", hidden + std::string(20000, 'a'))},
    };
    for (const auto& [what, request] : cases) {
        RawConnection connection(portOf(base));
        ASSERT_TRUE(connection.connected());
        ASSERT_TRUE(connection.send(request));
        std::string replies = connection.receiveUntilClosed(3s);
        EXPECT_EQ(countReplies(replies), 1) << what << "\n" << replies;
        EXPECT_GE(statusOf(replies), 400) << what;
    }
    EXPECT_EQ(c->get("/auth/ping").status, 200);
}

} // namespace
} // namespace Tarn::Server::Testing
