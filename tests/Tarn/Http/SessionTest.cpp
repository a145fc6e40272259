/*
 * Runs client sessions against a scripted FakeServer on loopback and checks both ends of the
 * exchange: the raw request text the server recorded and the Response the session hands back. A
 * typical test builds a server from a responder, points a Session at its address, sets the request
 * options and then starts a blocking, polled or callback request. Options are set before the
 * request starts and stay on the session, so one session can send several requests. Callback tests
 * bring the reply from the worker to the test thread through a std::promise, and waiting on its
 * future keeps the captured locals alive until the callback has delivered.
 */
#include "FakeServer.h"

#include "Tarn/Http/Session.h"
#include "Tarn/Http/ThreadPool.h"
#include "Tarn/Http/UrlEncode.h"

#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <filesystem>
#include <future>
#include <fstream>
#include <random>
#include <thread>
#include <unistd.h>

namespace Tarn::Http {
namespace {

using Testing::FakeServer;
using Testing::RequestBody;
using Testing::RequestHeader;
using Testing::RequestHeadLines;

// Gives the same reply to every request. The lambda copies its captures because the server calls
// it after this function has returned, when references to the parameters would dangle.
FakeServer::Responder Answer(int status, std::string body, std::vector<std::string> headers = {}) {
    return [=](const std::string&) { return FakeServer::Reply(status, body, headers); };
}

TEST(HttpSession, FormPostCarriesFieldsInOrderAndOneCookieHeader) {
    FakeServer server(Answer(200, "{}"));
    Session session;
    session.setUrl(server.address() + "/tessary-server/auth/login");
    Cookies cookies;
    cookies.items = {{.name = "a", .value = "1"}, {.name = "b", .value = "x%2F="}};
    // With encoding off, a value goes out exactly as stored: x%2F= has to reach the server with
    // its percent sign intact, not escaped a second time.
    cookies.encode = false;
    session.setCookies(cookies);
    // The password holds the two bytes that structure a form body. Unescaped, p&=w would end the
    // password after "p" and start another field.
    session.setForm({{"email", "ada b@example.org"}, {"password", "p&=w"}, {"size", "12"}});
    Response response = session.post();
    ASSERT_EQ(response.status, 200) << response.errorMessage;

    // An ASSERT, because the next line indexes the recorded requests and must not run on an empty
    // list.
    ASSERT_EQ(server.requests().size(), 1u);
    const std::string request = server.requests()[0];
    EXPECT_EQ(RequestHeadLines(request)[0], "POST /tessary-server/auth/login HTTP/1.1");
    EXPECT_EQ(RequestHeader(request, "Content-Type"), "application/x-www-form-urlencoded");
    // A space becomes %20 rather than the plus sign often seen in forms, and the hex digits are
    // lower case, as in UrlEncode.
    EXPECT_EQ(RequestBody(request), "email=ada%20b%40example.org&password=p%26%3dw&size=12");
    int count = 0;
    // The optional third argument receives how often the header occurs. A count of 1 shows that
    // both cookies were joined with "; " into a single line.
    EXPECT_EQ(RequestHeader(request, "Cookie", &count), "a=1; b=x%2F=");
    EXPECT_EQ(count, 1);
}

TEST(HttpSession, GetWithoutCookiesSendsNoCookieHeaderAndEncodesTheQuery) {
    FakeServer server(Answer(404, "gone"));
    Session session;
    session.setUrl(server.address() + "/api/v1/app/snapshot/s1");
    session.setParameters({{"assets", "true"}, {"q", "a b"}});
    Response response = session.get();
    // A 404 is a completed exchange, so hasError() stays false and the body is kept, while ok() is
    // false. Callers that need a successful status must ask ok(), not just hasError().
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.text, "gone");
    EXPECT_FALSE(response.hasError());
    EXPECT_FALSE(response.ok());

    const std::string request = server.requests().at(0);
    EXPECT_EQ(RequestHeadLines(request)[0],
              "GET /api/v1/app/snapshot/s1?assets=true&q=a%20b HTTP/1.1");
    // Starts at -1 so that the expected 0 can only have been written by RequestHeader.
    int count = -1;
    RequestHeader(request, "Cookie", &count);
    EXPECT_EQ(count, 0);
}

TEST(HttpSession, CookiesSetByTheReplyComeBackWithTheirAttributes) {
    FakeServer server(Answer(200, "{}",
                             {"Set-Cookie: tessary_session=tok$en; Path=/tessary-server; "
                              "Max-Age=3600; HttpOnly",
                              "Set-Cookie: plain=1"}));
    Session session;
    session.setUrl(server.address() + "/tessary-server/auth/login");
    Response response = session.post();
    ASSERT_EQ(response.status, 200);
    ASSERT_EQ(response.cookies.size(), 2u);
    // Received values are kept as they came, so encoding is off and the same set can be sent back
    // unchanged.
    EXPECT_FALSE(response.cookies.encode);

    // Picks the cookie by name, so the test does not depend on the order in which the session
    // lists them.
    const Cookie& session_cookie = response.cookies.items[0].name == "tessary_session"
                                           ? response.cookies.items[0]
                                           : response.cookies.items[1];
    EXPECT_EQ(session_cookie.value, "tok$en");
    EXPECT_EQ(session_cookie.domain, "127.0.0.1"); // without the HttpOnly marker
    // The header has no Domain attribute, which ties the cookie to the exact host that set it.
    EXPECT_FALSE(session_cookie.includeSubdomains);
    EXPECT_EQ(session_cookie.path, "/tessary-server");
    EXPECT_FALSE(session_cookie.httpsOnly);
    auto now = std::chrono::system_clock::now();
    // Max-Age is relative, the stored expiry is a point in time: 3600 s is 60 minutes from now,
    // and ten minutes either way absorb delays.
    EXPECT_GT(session_cookie.expires, now + std::chrono::minutes(50));
    EXPECT_LT(session_cookie.expires, now + std::chrono::minutes(70));
}

TEST(HttpSession, ATransferThatTimesOutHasStatusZeroAndAnError) {
    FakeServer server([](const std::string&) { return std::string(); }); // never answers
    Session session;
    session.setUrl(server.address() + "/auth/ping");
    session.setTimeout(std::chrono::milliseconds(300));
    auto start = std::chrono::steady_clock::now();
    Response response = session.get();
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(response.status, 0);
    EXPECT_TRUE(response.hasError());
    EXPECT_FALSE(response.errorMessage.empty());
    // The lower bound shows that the error came from waiting and not from an immediate connection
    // failure; it sits 50 ms under the time-out to allow for timer rounding. The upper bound is
    // wide for slow machines.
    EXPECT_GE(elapsed, std::chrono::milliseconds(250));
    EXPECT_LT(elapsed, std::chrono::seconds(5));
}

TEST(HttpSession, DownloadHandsTheBodyOnByteForByte) {
    // Large enough that the sink has to append what it gets instead of counting on one call, and
    // random enough to include zero bytes. The fixed seed makes each run use the same content.
    std::string content(300'000, '\0');
    std::mt19937 random(7);
    for (char& c : content) c = static_cast<char>(random());
    FakeServer server(Answer(200, content));
    Session session;
    session.setUrl(server.address() + "/files/asset/a1");
    std::string received;
    Response response = session.download([&](const char* data, std::size_t size) {
        received.append(data, size);
        return true;
    });
    EXPECT_EQ(response.status, 200);
    // With a sink the body goes only to the sink; the response carries the status but no text.
    EXPECT_TRUE(response.text.empty());
    // Compared inside EXPECT_TRUE so that a mismatch does not print 300,000 binary bytes.
    EXPECT_TRUE(received == content);

    // On a worker; a sink that cannot take the bytes is a failed transfer.
    for (bool taking : {true, false}) {
        SCOPED_TRACE(taking);
        std::promise<Response> done;
        std::string kept;
        session.downloadCallback(
                [&kept, taking](const char* data, std::size_t size) {
                    if (taking) kept.append(data, size);
                    return taking;
                },
                [&](Response reply) { done.set_value(std::move(reply)); });
        // Blocks until the worker has delivered the reply. Only then is it right to read "kept",
        // which the sink fills on the other thread without a lock.
        Response reply = done.get_future().get();
        EXPECT_EQ(reply.hasError(), !taking);
        // The server did answer 200, but a sink returning false turns the transfer into an error,
        // and an error reports status 0.
        EXPECT_EQ(reply.status, taking ? 200 : 0);
        if (taking) {
            EXPECT_TRUE(kept == content);
        }
    }
}

// A peer that sends without end, announces too much or stops sending cannot hold a request:
// each ends with status 0, an error that says why, and nothing of the body kept.
TEST(HttpSession, RepliesBeyondTheirLimitAndStalledTransfersEndAtOnce) {
    struct Case {
        const char* name;
        std::string reply;
        std::uint64_t limit; // 0: the default
        bool download;       // through a sink rather than into the response
        const char* error;   // empty: the reply is taken
    };
    // The header promises 2000 bytes while exactly 1000 follow. With a limit of 1000 the bytes
    // themselves would pass, so only the announced length can cause the refusal.
    const std::string announced =
            "HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n" + std::string(1000, 'a');
    const Case cases[] = {
            {"endless body, default limit", FakeServer::Endless(), 0, false, "larger than"},
            {"endless download", FakeServer::Endless(), 1000, true, "larger than"},
            {"body one byte over", FakeServer::Reply(200, std::string(1001, 'a')), 1000, false,
             "larger than"},
            {"length announced over", announced, 1000, false, "larger than"},
            {"body at the limit", FakeServer::Reply(200, std::string(1000, 'a')), 1000, false, ""},
            {"no answer", "", 0, false, "nothing moved"},
            {"half a body, then silence",
             FakeServer::Stall("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhalf"), 0, true,
             "nothing moved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case keeps endlessBytesSent() a count of that case alone.
        FakeServer server([&](const std::string&) { return c.reply; });
        Session session;
        session.setUrl(server.address() + "/reply");
        // Limits silence, not total duration. It ends the two cases in which the server stops
        // sending, and their error text says that nothing moved.
        session.setStallTimeout(std::chrono::milliseconds(300));
        // A zero must not be passed on as a limit; leaving the setter out keeps the session's
        // default in force.
        if (c.limit) session.setMaxReplyBytes(c.limit);
        std::uint64_t handedOn = 0;
        const auto start = std::chrono::steady_clock::now();
        Response response = c.download ? session.download([&](const char*, std::size_t size) {
            handedOn += size;
            return true;
        })
                                       : session.get();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_LT(elapsed, std::chrono::seconds(5));
        // Even the endless reply has a finite size. Having sent less than an eighth of it shows
        // that the client hung up early rather than reading to the end.
        EXPECT_LT(server.endlessBytesSent(), FakeServer::kEndlessBytes / 8);
        if (std::string(c.error).empty()) {
            EXPECT_EQ(response.status, 200) << response.errorMessage;
            // The limit is inclusive: 1000 bytes pass under a limit of 1000, while 1001 bytes in
            // the case above fail.
            EXPECT_EQ(response.text.size(), c.limit);
            continue;
        }
        EXPECT_EQ(response.status, 0);
        EXPECT_TRUE(response.hasError());
        EXPECT_NE(response.errorMessage.find(c.error), std::string::npos) << response.errorMessage;
        EXPECT_TRUE(response.text.empty());
        // A sink may have received some bytes before the failure, such as the four of "half", but
        // never more than the limit in force. For get() the counter stays 0.
        EXPECT_LE(handedOn, c.limit ? c.limit : Session::kDefaultMaxReplyBytes);
    }
}

TEST(HttpSession, RaisingTheCancelFlagStopsARunningTransferAtOnce) {
    // Promises 100 bytes and sends nine, so the sink is called and the transfer then stays open
    // until something ends it.
    FakeServer server([](const std::string&) {
        return FakeServer::Stall("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nbeginning");
    });
    // Shared ownership lets the test raise the flag while the worker's transfer is watching it;
    // the flag can be set after the request has started.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    Session session;
    session.setUrl(server.address() + "/files/asset/a1");
    session.setCancelFlag(cancel);
    std::promise<Response> done;
    std::atomic<bool> started{false};
    session.downloadCallback(
            [&](const char*, std::size_t) {
                started = true;
                return true;
            },
            [&](Response reply) { done.set_value(std::move(reply)); });
    // Waits up to 500 times 10 ms, about 5 s, for the first bytes. Cancelling earlier could hit a
    // request that is still queued instead of a running transfer.
    for (int i = 0; i < 500 && !started; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(started);
    const auto raised = std::chrono::steady_clock::now();
    *cancel = true;
    std::future<Response> reply = done.get_future();
    // A bounded wait makes a cancel that has no effect fail here, where a plain get() would block
    // until the stall time-out.
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // Far below the 30 s stall time-out: the flag ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - raised, std::chrono::milliseconds(500));
    Response response = reply.get();
    EXPECT_EQ(response.status, 0);
    EXPECT_EQ(response.errorMessage, "the request was cancelled");
}

TEST(HttpSession, MultipartPartsGoInOrderWithTheFileAndItsName) {
    FakeServer server(Answer(201, "{}"));
    // The process id keeps test processes running side by side from sharing the file.
    auto file = std::filesystem::temp_directory_path() /
                ("tessary-http-part-" + std::to_string(::getpid()) + ".bin");
    // The explicit length keeps the zero byte: 4 + 1 + 7 = 12, where a plain C string would stop
    // after "file". The temporary stream closes at the end of the statement, so the file is
    // complete before it is uploaded.
    std::ofstream(file, std::ios::binary) << std::string("file\0content", 12);
    Session session;
    session.setUrl(server.address() + "/api/v1/app/asset/upload");
    session.setMultipart({Part::Text("snapshot", "s1"), Part::Text("path", "maps/a b.png"),
                          Part::File("file", file, UrlEncode("maps/a b.png"))});
    Response response = session.post();
    // Removed only after post() has read it, but ahead of the assertions, so that a failing one
    // leaves no file behind.
    std::filesystem::remove(file);
    ASSERT_EQ(response.status, 201) << response.errorMessage;

    const std::string request = server.requests().at(0);
    // rfind with position 0 is a prefix test; the boundary after it is not fixed.
    EXPECT_EQ(RequestHeader(request, "Content-Type").rfind("multipart/form-data; boundary=", 0),
              0u);
    const std::string body = RequestBody(request);
    // The search text spans the part's header, the blank line and the value, which proves that the
    // value belongs to this name.
    std::size_t snapshot = body.find("name=\"snapshot\"\r\n\r\ns1\r\n");
    std::size_t path = body.find("name=\"path\"\r\n\r\nmaps/a b.png\r\n");
    std::size_t part = body.find("name=\"file\"; filename=\"maps%2fa%20b.png\"");
    std::size_t content = body.find(std::string("file\0content", 12));
    ASSERT_NE(snapshot, std::string::npos) << body;
    ASSERT_NE(path, std::string::npos) << body;
    ASSERT_NE(part, std::string::npos) << body;
    ASSERT_NE(content, std::string::npos);
    EXPECT_LT(snapshot, path);
    EXPECT_LT(path, part);
    EXPECT_LT(part, content);
}

TEST(HttpSession, AsynchronousRequestsArePolledOrCallBackOnAWorker) {
    // The delay gives the test a window in which a request is certainly pending.
    FakeServer server([](const std::string&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return FakeServer::Reply(200, "pong");
    });
    Session session;
    session.setUrl(server.address() + "/auth/ping");

    AsyncResponse pending = session.getAsync();
    EXPECT_TRUE(pending.valid());
    EXPECT_FALSE(pending.isReady()); // the reply is still 200 ms away
    ASSERT_TRUE(pending.waitFor(std::chrono::seconds(10)));
    Response response = pending.get();
    EXPECT_EQ(response.text, "pong");
    // get() hands the result over once; afterwards the object no longer refers to a request.
    EXPECT_FALSE(pending.valid());

    std::promise<std::pair<std::thread::id, long>> called;
    session.getCallback([&](Response reply) {
        called.set_value({std::this_thread::get_id(), reply.status});
    });
    auto [worker, status] = called.get_future().get();
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(status, 200);

    // Dropping the pending result must not wait for the reply.
    auto start = std::chrono::steady_clock::now();
    { AsyncResponse dropped = session.getAsync(); }
    // The bound lies below the server's 200 ms delay, so a destructor that waited for the reply
    // would exceed it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
}

TEST(HttpThreadPool, ShutdownStopsRunningAndQueuedTransfersAndRunsEveryCallback) {
    FakeServer silent([](const std::string&) { return std::string(); }); // never answers
    Session session;
    session.setUrl(silent.address() + "/never");
    session.setTimeout(std::chrono::minutes(5));

    // With a single worker the first task occupies the pool and the second has to queue, which
    // gives shutdown() one of each kind to deal with.
    ThreadPool pool(1);
    Response replies[2];
    std::atomic<int> finished{0};
    for (Response& reply : replies) {
        pool.post([&session, &reply, &finished] {
            reply = session.get();
            ++finished;
        });
    }
    // Shutdown must meet a transfer that is under way, so the test first waits, for at most about
    // 5 s, until the server has seen the request.
    for (int i = 0; i < 500 && silent.requests().empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(silent.requests().size(), 1u);

    const auto start = std::chrono::steady_clock::now();
    pool.shutdown();
    // Far below the five-minute time-out: the running transfer stopped.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(finished.load(), 2); // every queued task ran, and saw a failure
    for (const Response& reply : replies) {
        EXPECT_EQ(reply.status, 0);
        EXPECT_EQ(reply.error, 42); // CURLE_ABORTED_BY_CALLBACK
    }
    EXPECT_EQ(silent.requests().size(), 1u); // the queued request never went out
    // After the stop, post() refuses the task by returning false and does not run it; running it
    // would report a failure.
    EXPECT_FALSE(pool.post([] { ADD_FAILURE() << "ran after the stop"; }));
    pool.shutdown(); // again: nothing left to do
}

TEST(HttpSession, OnlyHttpsAndLoopbackHttpAddressesAreUsed) {
    struct Case {
        const char* url;
        bool allowed;
    };
    // The whole 127.x.x.x block counts as loopback, yet the host must be compared as a whole:
    // 127.0.0.1.example.org merely begins like a loopback address and is an ordinary name.
    const Case cases[] = {
            {"https://content.example.org/tessary-server/auth/login", true},
            {"http://127.0.0.1:8080/tessary-server", true},
            {"http://127.8.9.10/", true},
            {"http://localhost:1/", true},
            {"http://[::1]:8080/", true},
            {"http://content.example.org/", false},
            {"http://127.0.0.1.example.org/", false},
            {"ftp://127.0.0.1/file", false},
            {"file:///etc/passwd", false},
            {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // CheckAddress returns the reason for a refusal, so an empty string means that the address
        // may be used.
        EXPECT_EQ(Session::CheckAddress(c.url).empty(), c.allowed);
    }

    FakeServer server(Answer(200, "{}"));
    Session session;
    session.setUrl("http://localhost.example.invalid:1/");
    // A refused address surfaces in the reply, with status 0 and an error like a failed transfer,
    // so callers need no separate path for it.
    Response refused = session.get();
    EXPECT_EQ(refused.status, 0);
    EXPECT_TRUE(refused.hasError());
}

TEST(HttpSession, UrlEncodeKeepsOnlyUnreservedBytes) {
    EXPECT_EQ(UrlEncode("maps/a b.png"), "maps%2fa%20b.png");
    EXPECT_EQ(UrlEncode("AZaz09-._~"), "AZaz09-._~");
    // Works on bytes, not characters: the two UTF-8 bytes of one letter become %c3 and %a9. The
    // percent sign is escaped too, so encoding a text twice changes it again.
    EXPECT_EQ(UrlEncode("\xc3\xa9?#%"), "%c3%a9%3f%23%25");
    EXPECT_EQ(UrlEncode(""), "");
}

} // namespace
} // namespace Tarn::Http
