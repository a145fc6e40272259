// What one client may cost the server: slow clients meet deadlines and leave the others served,
// refused bodies are never read as a next request, and replies leave in one piece.

#include "ProtocolSteps.h"
#include "ServerFixture.h"

#include <arpa/inet.h>

#include <algorithm>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace Tarn::Server::Testing {
namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;
using namespace std::chrono_literals;

int portOf(const std::string& base) { return std::stoi(base.substr(base.rfind(':') + 1)); }

/// A plain socket to the server, for what a well-behaved client library never sends.
class RawConnection {
public:
    /// Connects from the source address given (a loopback one other than the server's stands
    /// for another machine), or from the system's choice.
    explicit RawConnection(int port, const char* source = nullptr, int receiveBuffer = 0) {
        mFd = ::socket(AF_INET, SOCK_STREAM, 0);
        // A small receive window: a client that reads slowly holds the server's sending back.
        if (receiveBuffer > 0) {
            ::setsockopt(mFd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        if (source) {
            sockaddr_in from{};
            from.sin_family = AF_INET;
            ::inet_pton(AF_INET, source, &from.sin_addr);
            ::bind(mFd, reinterpret_cast<sockaddr*>(&from), sizeof from);
        }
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

    /// One recv of whatever has arrived (at most limit bytes); empty when the peer closed.
    std::string receiveOnce(std::size_t limit = 65536) {
        char buffer[65536];
        ssize_t n = ::recv(mFd, buffer, std::min(limit, sizeof buffer), 0);
        if (n < 0 && errno == ECONNRESET) mReset = true;
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }
    /// Whether the peer reset the connection rather than closing it (replies may be lost).
    bool resetByPeer() const { return mReset; }

    /// Whether the connection has ended in a reset from the peer, seen in the socket's state
    /// while what arrived before it may still wait to be read.
    bool endedByReset() const {
        tcp_info info{};
        socklen_t size = sizeof info;
        return ::getsockopt(mFd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
               info.tcpi_state == TCP_CLOSE;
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
    bool mReset = false;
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

/// The whole replies at the start of a byte stream, each by its head's Content-Length.
std::vector<std::string> splitReplies(const std::string& bytes) {
    std::vector<std::string> replies;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t headEnd = bytes.find("\r\n\r\n", at);
        if (headEnd == std::string::npos) break;
        std::size_t length = bytes.find("Content-Length: ", at);
        if (length == std::string::npos || length > headEnd) break;
        std::size_t end = headEnd + 4 + std::stoul(bytes.substr(length + 16));
        if (end > bytes.size()) break;
        replies.push_back(bytes.substr(at, end - at));
        at = end;
    }
    return replies;
}

/// The head of the first reply in a byte stream.
std::string headOf(const std::string& reply) { return reply.substr(0, reply.find("\r\n\r\n")); }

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
        settings.requestLimits.replyGraceSeconds = 1;
        settings.requestLimits.minReplyBytesPerSecond = 64 * 1024;
        settings.requestLimits.headSeconds = 2;
        settings.requestLimits.bodyGraceSeconds = 1;
        settings.requestLimits.minBodyBytesPerSecond = 4096;
        settings.requestLimits.idleSeconds = 1;
        settings.threads = ServerSettings{}.threads;
    }
};

TEST_P(ConnectionLimits, SlowClientsMeetADeadlineAndLeaveTheVersionCheckServed) {
    // Forty clients each sending a header line every 300 ms, as a slow attack does.
    const double scale = LoadScale();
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
    c->timeoutMs = LoadScaled(2s, scale).count();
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

TEST_P(ConnectionLimits, ABodyTrickledBelowTheMinimumRateEndsWith408) {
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

TEST_P(ServerFixture, RepliesOnAKeptConnectionLeaveInOnePiece) {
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

TEST_P(ConnectionLimits, ARefusedBodyIsNeverTakenForTheNextRequest) {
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

TEST_P(ConnectionLimits, AThousandConnectionsSendingTheirHeadsSlowlyHoldNoRequestThread) {
    // Each sends a byte of its head now and then, far slower than anyone types: they may hold a
    // socket each until their time is up, but no thread, so version checks and pings go on.
    const double scale = LoadScale();
    const int port = portOf(base);
    auto owner = signIn();
    owner->timeoutMs = LoadScaled(2s, scale).count();
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 1000; ++i) {
        slow.push_back(std::make_unique<RawConnection>(port));
        ASSERT_TRUE(slow.back()->connected()) << i;
        ASSERT_TRUE(slow.back()->send("G"));
    }
    // The server holds them all at once. Counted as it takes them in, not after the rounds
    // below: on a busy machine those may outlast the two seconds a head is given and the second
    // the server then waits for the client to close, after which it lets the first ones go.
    const auto counted = Clock::now() + LoadScaled(2s, scale);
    while (server->openConnections() < 1000 && Clock::now() < counted) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_GE(server->openConnections(), 1000);
    auto c = client();
    c->timeoutMs = LoadScaled(2s, scale).count();
    for (int round = 0; round < 10; ++round) {
        EXPECT_EQ(c->get("/api/v1/version").status, 200) << "round " << round;
        EXPECT_EQ(owner->get("/auth/ping").status, 200) << "round " << round;
        for (int i = round * 100; i < (round + 1) * 100; ++i) slow[i]->send("E");
        std::this_thread::sleep_for(100ms);
    }
    // Their time is up: each was held until then, and is answered 408 and closed.
    for (auto& connection : slow) {
        std::string reply = connection->receiveUntilClosed(4s);
        EXPECT_EQ(statusOf(reply), 408);
    }
}

class SignInFlood : public ServerFixture {
protected:
    SignInFlood() {
        settings.threads = ServerSettings{}.threads;
        settings.connectionLimits.perAddress = 64;
    }
};

TEST_P(SignInFlood, TwoHundredConnectionsGuessingFromOneAddressLeaveTheOwnerSigningIn) {
    // Another machine opens 200 connections and posts sign-ins with random e-mails on each, over
    // and over. Its connections beyond the cap are refused, its guesses beyond the free ones
    // refused before any hash: the owner's sign-in, with the editor's 5 s time-out, goes through.
    const double scale = LoadScale();
    const int port = portOf(base);
    std::atomic<bool> stop{false};
    std::atomic<int> refusedConnections{0};
    std::atomic<int> answered{0};
    std::vector<std::thread> flood;
    for (int i = 0; i < 200; ++i) {
        flood.emplace_back([&, i] {
            RunAtIdlePriority();
            for (int n = 0; !stop; ++n) {
                RawConnection connection(port, "127.0.0.2");
                if (!connection.connected()) continue;
                const std::string form = "email=g" + std::to_string(i) + "x" + std::to_string(n) +
                                         "%40x.org&password=guess";
                connection.send("POST /tessary-server/auth/login HTTP/1.1\r\nHost: x\r\n"
                                "Content-Type: application/x-www-form-urlencoded\r\n"
                                "Content-Length: " +
                                std::to_string(form.size()) + "\r\n\r\n" + form);
                std::string reply = connection.receiveUntilClosed(LoadScaled(10s, scale));
                int status = statusOf(reply);
                if (status == 503 && reply.find("too many connections") != std::string::npos)
                    ++refusedConnections;
                if (status != 0) ++answered;
            }
        });
    }
    std::this_thread::sleep_for(1s);
    // The editor gives a sign-in 5 s and a ping 2 s; cores busier than one runnable thread each
    // stretch what the flood leaves the owner, never the editor's own time-outs. The requests
    // wait up to three times that; how long they took is judged once the flood is over.
    struct Round {
        Reply signedIn;
        Clock::duration signInTook{}, pingTook{};
        long ping = 0;
    };
    std::vector<Round> rounds(3);
    for (Round& r : rounds) {
        auto owner = client();
        owner->timeoutMs = LoadScaled(15s, scale).count();
        auto asked = Clock::now();
        r.signedIn = owner->postForm("/auth/login", {{"email", kEmail}, {"password", kPassword}});
        r.signInTook = Clock::now() - asked;
        owner->timeoutMs = LoadScaled(6s, scale).count();
        asked = Clock::now();
        r.ping = owner->get("/auth/ping").status;
        r.pingTook = Clock::now() - asked;
    }
    stop = true;
    for (std::thread& t : flood) t.join();
    const double busiest = std::max(scale, LoadScale());
    for (std::size_t round = 0; round < rounds.size(); ++round) {
        const Round& r = rounds[round];
        EXPECT_EQ(r.signedIn.status, 200)
                << "round " << round << " (load scale " << busiest << "): " << r.signedIn.body;
        EXPECT_LT(r.signInTook, LoadScaled(5s, busiest))
                << "round " << round << " (load scale " << busiest << ")";
        EXPECT_EQ(r.ping, 200) << "round " << round;
        EXPECT_LT(r.pingTook, LoadScaled(2s, busiest)) << "round " << round;
    }
    EXPECT_GT(refusedConnections.load(), 0);
    EXPECT_GT(answered.load(), 200);
}

TEST_P(SignInFlood, GuessersOnSixtyFourAddressesAndThirtyRotatingOnesLeaveTheOwnerSigningIn) {
    // 256 connections from 64 addresses guess e-mails and the owner's password, each address
    // within its free failures at first; 30 more guess the owner's password from a new address
    // every time. The owner, signing in from where it signed in before, goes through every time
    // within the editor's 5 s.
    const int port = portOf(base);
    const char* ownerAddress = "127.0.0.200";
    // How busy the cores are before the flood: the requests' own time-out stretches with it.
    const double scale = LoadScale();
    auto signInOwner = [&] {
        auto owner = client();
        owner->sourceAddress = ownerAddress;
        // Three times what is allowed: how long it took is judged once the flood is over.
        owner->timeoutMs = LoadScaled(15s, scale).count();
        const auto asked = Clock::now();
        Reply reply = owner->postForm("/auth/login", {{"email", kEmail}, {"password", kPassword}});
        return std::make_pair(reply, Clock::now() - asked);
    };
    ASSERT_EQ(signInOwner().first.status, 200);
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    const auto patience = LoadScaled(10s, scale);
    auto guess = [&](const std::string& source, const std::string& email) {
        RawConnection connection(port, source.c_str());
        if (!connection.connected()) return;
        const std::string form = "email=" + email + "&password=guess";
        connection.send("POST /tessary-server/auth/login HTTP/1.1\r\nHost: x\r\n"
                        "Connection: close\r\n"
                        "Content-Type: application/x-www-form-urlencoded\r\n"
                        "Content-Length: " +
                        std::to_string(form.size()) + "\r\n\r\n" + form);
        if (statusOf(connection.receiveUntilClosed(patience)) != 0) ++answered;
    };
    std::vector<std::thread> flood;
    for (int i = 0; i < 256; ++i) {
        flood.emplace_back([&, i] {
            RunAtIdlePriority();
            const std::string source = "127.0.0." + std::to_string(10 + i % 64);
            for (int n = 0; !stop; ++n) {
                guess(source,
                      n % 4 == 0 ? "ada%40example.org"
                                 : "g" + std::to_string(i) + "x" + std::to_string(n) + "%40x.org");
            }
        });
    }
    for (int i = 0; i < 30; ++i) {
        flood.emplace_back([&, i] {
            RunAtIdlePriority();
            for (int n = 0; !stop; ++n) {
                guess("127.1." + std::to_string(i) + "." + std::to_string(1 + n % 250),
                      "ada%40example.org");
            }
        });
    }
    std::this_thread::sleep_for(1s);
    std::vector<std::pair<Reply, Clock::duration>> rounds;
    for (int round = 0; round < 5; ++round) {
        rounds.push_back(signInOwner());
        std::this_thread::sleep_for(300ms);
    }
    stop = true;
    for (std::thread& t : flood) t.join();
    // Within the editor's 5 s on cores of at most one runnable thread each: the busier of the
    // measures before the flood and after it, so that a burst of the suites beside the test that
    // began meanwhile stretches the limit (and the flood's own threads never do).
    const double busiest = std::max(scale, LoadScale());
    const auto signInLimit = LoadScaled(5s, busiest);
    for (std::size_t round = 0; round < rounds.size(); ++round) {
        const auto& [reply, took] = rounds[round];
        EXPECT_EQ(reply.status, 200)
                << "round " << round << " (load scale " << busiest << "): " << reply.body;
        EXPECT_LT(took, signInLimit) << "round " << round << " (load scale " << busiest << ")";
    }
    EXPECT_GT(answered.load(), 286);
}

class SlowHashes : public ServerFixture {
protected:
    SlowHashes() {
        settings.concurrentHashes = 1;
        settings.queuedSignIns = 1;
    }
};

TEST_P(SlowHashes, SignInsBeyondTheHashQueueAreToldToComeBack) {
    // Sixteen sign-ins at once of sixteen accounts: one is checked, one waits, the others hear
    // 503 with the time to wait, and each signs in when it comes back.
    constexpr int kClients = 16;
    std::vector<Reply> first(kClients);
    std::vector<long> later(kClients);
    std::atomic<bool> go{false};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        const std::string email = "u" + std::to_string(i) + "@example.org";
        ASSERT_EQ(server->addAccount(email, kPassword), ContentServer::AddAccountResult::Added);
        clients.emplace_back([&, i, email] {
            TestClient c(base);
            while (!go) std::this_thread::yield();
            first[i] = c.postForm("/auth/login", {{"email", email}, {"password", kPassword}});
            later[i] = first[i].status;
            for (int n = 0; n < 60 && later[i] == 503; ++n) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                later[i] = c.postForm("/auth/login", {{"email", email}, {"password", kPassword}})
                                   .status;
            }
        });
    }
    go = true;
    for (std::thread& t : clients) t.join();
    int busy = 0;
    for (int i = 0; i < kClients; ++i) {
        if (first[i].status == 503) {
            ++busy;
            EXPECT_EQ(first[i].headers["retry-after"], "1");
            EXPECT_EQ(later[i], 200);
        } else {
            EXPECT_EQ(first[i].status, 200);
        }
    }
    EXPECT_GT(busy, 0);
}

TEST_P(ServerFixture, AHeadThatIsNotUnderstoodClosesItsConnection) {
    // What follows a broken request line or header would otherwise be read as requests.
    const std::string hidden = kVersionRequest;
    const std::pair<const char*, std::string> cases[] = {
            {"request line", "NOT-HTTP\r\n\r\n" + hidden},
            {"header line over 8 KiB", "GET /tessary-server/api/v1/version HTTP/1.1\r\nX-Long: " +
                                               std::string(9000, 'a') + "\r\n\r\n" + hidden},
            {"request line over 32 KiB",
             "GET /tessary-server/" + std::string(40 * 1024, 'a') + " HTTP/1.1\r\n\r\n" + hidden},
    };
    for (const auto& [what, request] : cases) {
        RawConnection connection(portOf(base));
        ASSERT_TRUE(connection.connected());
        ASSERT_TRUE(connection.send(request));
        std::string replies = connection.receiveUntilClosed(3s);
        EXPECT_EQ(countReplies(replies), 1) << what << "\n" << replies;
        EXPECT_GE(statusOf(replies), 400) << what;
        EXPECT_TRUE(connection.closedByPeer()) << what;
    }
    RawConnection longLine(portOf(base));
    longLine.send("GET /tessary-server/" + std::string(40 * 1024, 'a') + " HTTP/1.1\r\n\r\n");
    EXPECT_EQ(statusOf(longLine.receiveUntilClosed(3s)), 431);
}


TEST_P(ConnectionLimits, SlowSignInBodiesAndSlowDownloadReadersHoldNoRequestThread) {
    // A thousand connections send a sign-in's head, then its body a byte a second; three hundred
    // read one account's download a kilobyte a second through a small window. Each holds a
    // socket until its time is up (and then comes back), no thread: version checks and another
    // account's pings are answered within a second throughout.
    const double scale = LoadScale();
    const int port = portOf(base);
    auto reader = signIn("bea@example.org", "another horse");
    auto snapshot = uploadProject(*reader, "large").second;
    ASSERT_EQ(sendFiles(*reader, snapshot, {{"large.bin", RandomContent(4 << 20, 5)}}), 1);
    json files = parse(reader->get("/api/v1/app/snapshot/" + snapshot +
                                   "?assets=true"))["asset_snapshot_entities"];
    const std::string download = "GET /tessary-server/files/asset/" +
                                 files[0]["asset"].get<std::string>() +
                                 " HTTP/1.1\r\nHost: x\r\nCookie: " + reader->cookie + "\r\n\r\n";
    const std::string signInHead = "POST /tessary-server/auth/login HTTP/1.1\r\nHost: x\r\n"
                                   "Content-Type: application/x-www-form-urlencoded\r\n"
                                   "Content-Length: 40\r\n\r\n";
    auto owner = signIn();

    struct Slow {
        std::unique_ptr<RawConnection> connection;
        bool body = false;
    };
    std::vector<Slow> slow;
    auto open = [&](Slow& s) {
        s.connection = std::make_unique<RawConnection>(port, nullptr, s.body ? 0 : 4096);
        ASSERT_TRUE(s.connection->connected());
        ASSERT_TRUE(s.connection->send(s.body ? signInHead : download));
    };
    for (int i = 0; i < 1300; ++i) {
        slow.push_back({nullptr, i < 1000});
        ASSERT_NO_FATAL_FAILURE(open(slow.back()));
    }
    int timedOut = 0, cutOff = 0, trickles = 0;
    auto c = client();
    // Eight seconds at least, and on until a body has timed out and a reader has been cut off:
    // on a busy machine a round of trickles takes longer than its second, and the requests
    // between them longer too. The time the load stretches is the bound.
    const auto start = Clock::now();
    const auto least = start + 8s;
    const auto most = start + LoadScaled(16s, scale);
    const auto goOn = [&] {
        const auto now = Clock::now();
        return now < least || ((timedOut == 0 || cutOff == 0) && now < most);
    };
    for (auto nextTrickle = Clock::now(); goOn();) {
        if (Clock::now() >= nextTrickle) {
            nextTrickle += 1s;
            ++trickles;
            for (Slow& s : slow) {
                if (s.body) {
                    s.connection->send("a");
                    if (!s.connection->readable(0ms)) continue;
                    // Answered 408 at the end of its time: it comes back at once.
                    timedOut += statusOf(s.connection->receiveUntilClosed(1s)) == 408;
                } else {
                    // Below the minimum rate it is reset, and comes back. The reset shows in the
                    // socket's state before the kilobytes that arrived ahead of it have been read
                    // at this pace.
                    if (!s.connection->endedByReset()) {
                        if (!s.connection->readable(0ms)) continue;
                        if (!s.connection->receiveOnce(1024).empty()) continue;
                    }
                    ++cutOff;
                }
                ASSERT_NO_FATAL_FAILURE(open(s));
            }
        }
        // Well under a second on an idle machine. A held thread shows as a wait of the 10 s a
        // body or reader is given; the bound leaves a machine busy with the whole suite (whose
        // load average trails its bursts) room for a slow answer without taking one of those.
        const auto limit = LoadScaled(3s, scale);
        for (TestClient* asker : {c.get(), owner.get()}) {
            asker->timeoutMs = static_cast<long>(limit.count());
            const auto asked = Clock::now();
            long status = asker == c.get() ? c->get("/api/v1/version").status
                                           : owner->get("/auth/ping").status;
            EXPECT_EQ(status, 200);
            EXPECT_LT(Clock::now() - asked, limit);
        }
        std::this_thread::sleep_for(100ms);
    }
    const auto seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_GT(timedOut, 0) << trickles << " rounds of trickles in " << seconds << " s";
    EXPECT_GT(cutOff, 0) << trickles << " rounds of trickles in " << seconds << " s";
}

TEST_P(ServerFixture, FramingThatCanBeReadTwoWaysIsRefusedAndClosesItsConnection) {
    // Whatever follows a request whose length could be read in two ways could be another
    // request to a proxy in front: nothing after it is served.
    const std::string hidden = kVersionRequest;
    auto post = [](const std::string& path, const std::string& fields) {
        return "POST /tessary-server" + path + " HTTP/1.1\r\nHost: x\r\n" + fields + "\r\n";
    };
    const std::pair<const char*, std::string> cases[] = {
            {"length not a number", post("/auth/login", "Content-Length: abc\r\n") + "abc"},
            {"length in hexadecimal", post("/auth/login", "Content-Length: 0x10\r\n")},
            {"length with a sign", post("/auth/login", "Content-Length: +3\r\n") + "abc"},
            {"length as a list", post("/auth/login", "Content-Length: 3, 40\r\n") + "abc"},
            {"two lengths",
             post("/auth/login", "Content-Length: 3\r\nContent-Length: 40\r\n") + "abc"},
            {"two equal lengths",
             post("/auth/login", "Content-Length: 3\r\nContent-Length: 3\r\n") + "abc"},
            {"coding not chunked alone",
             post("/auth/login", "Transfer-Encoding: gzip, chunked\r\n") + "3\r\nabc\r\n0\r\n\r\n"},
            {"coding twice", post("/auth/login", "Transfer-Encoding: chunked\r\n"
                                                 "Transfer-Encoding: chunked\r\n") +
                                     "0\r\n\r\n"},
            {"coding and length",
             post("/auth/login", "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n") +
                     "0\r\n\r\n"},
            {"space before the colon", post("/auth/login", "Content-Length : 3\r\n") + "abc"},
            {"space before the colon of an upload",
             post("/api/v1/app/asset/upload", "Content-Length : 3\r\n") + "abc"},
            {"folded field", post("/auth/login", "Content-Length: 3\r\n 0\r\n") + "abc"},
            {"chunk size not hexadecimal",
             post("/auth/login", "Transfer-Encoding: chunked\r\n") + "zz\r\nabc\r\n0\r\n\r\n"},
    };
    for (const auto& [what, request] : cases) {
        RawConnection connection(portOf(base));
        ASSERT_TRUE(connection.connected());
        ASSERT_TRUE(connection.send(request + hidden));
        std::string replies = connection.receiveUntilClosed(3s);
        EXPECT_EQ(statusOf(replies), 400) << what << "\n" << replies;
        EXPECT_EQ(splitReplies(replies).size(), 1u) << what << "\n" << replies;
        EXPECT_EQ(replies.find("\"latest\""), std::string::npos) << what;
        EXPECT_NE(headOf(replies).find("Connection: close"), std::string::npos) << what;
        EXPECT_EQ(headOf(replies).find("Keep-Alive"), std::string::npos) << what;
        EXPECT_TRUE(connection.closedByPeer()) << what;
    }
    // Well framed, the same requests are served, and the connection with them.
    RawConnection chunked(portOf(base));
    ASSERT_TRUE(chunked.send(post("/auth/login", "Transfer-Encoding: chunked\r\n"
                                                 "Content-Type: application/x-www-form-"
                                                 "urlencoded\r\n") +
                             "17\r\nemail=ada%40example.org\r\n17\r\n&password=correct+horse"
                             "\r\n0\r\n\r\n" +
                             hidden));
    std::string replies = chunked.receiveUntilClosed(2s);
    EXPECT_EQ(statusOf(replies), 200) << replies;
    EXPECT_EQ(splitReplies(replies).size(), 2u) << replies;
    EXPECT_NE(replies.find("\"latest\""), std::string::npos);
}

TEST_P(ServerFixture, TwelveHundredPipelinedRequestsLoseNoReplySent) {
    // A connection takes a thousand requests; the replies sent before it closes all arrive, and
    // the connection ends with a close, not a reset.
    RawConnection connection(portOf(base));
    ASSERT_TRUE(connection.connected());
    std::string requests;
    for (int i = 0; i < 1200; ++i) requests += kVersionRequest;
    std::thread sender([&] { connection.send(requests); });
    std::string replies = connection.receiveUntilClosed(20s);
    sender.join();
    std::vector<std::string> each = splitReplies(replies);
    ASSERT_EQ(each.size(), 1000u);
    EXPECT_TRUE(connection.closedByPeer());
    EXPECT_FALSE(connection.resetByPeer());
    const std::string& last = each.back();
    EXPECT_EQ(statusOf(last), 200);
    EXPECT_NE(headOf(last).find("Connection: close"), std::string::npos) << last;
    EXPECT_EQ(headOf(last).find("Keep-Alive"), std::string::npos) << last;
}

TESSARY_ON_BOTH_STORES(ConnectionLimits);
TESSARY_ON_BOTH_STORES(SignInFlood);
TESSARY_ON_BOTH_STORES(SlowHashes);

} // namespace
} // namespace Tarn::Server::Testing
