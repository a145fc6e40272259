/*
 * Drives AccountSession through sign-in, restore, keep-alive and sign-out, first against a running
 * content server, then against FakeServer or hand-built responses. A session gets its surroundings
 * from TestServices, whose callbacks read and write fields of the test object, so a test can set
 * the address, stored text and clock between calls and read the notifications afterwards. Update
 * does the recurring work: it restores a stored session, sends a ping once one is due and later
 * takes its answer. Sessions made from the same TestServices share the stored text, which is how a
 * restart is played. Pings fall due by the test's clock, while replies take real time.
 */
#include "CloudTestSupport.h"
#include "Http/FakeServer.h"
#include "ServerFixture.h"

#include "Tarn/Http/Response.h"
#include "Tarn/Studio/IntegrationUI/Cloud/AccountSession.h"
#include "Tarn/Studio/IntegrationUI/Cloud/StringCipher.h"
#include "Tarn/Core/UUIDGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

namespace Tarn::Studio::IntegrationUI {
namespace {

using Http::Testing::FakeServer;
using Http::Testing::RequestBody;
using Http::Testing::RequestHeader;
using Http::Testing::RequestHeadLines;
using Testing::CapturedLog;
using Testing::TestServices;

/// Runs Update until the keep-alive in flight has been taken (or ten seconds passed).
bool UpdateUntilPingTaken(AccountSession& session) {
    // With no ping in flight the loop does not run and this initial true is the result, which then
    // says nothing about the session.
    bool signedIn = true;
    for (int i = 0; i < 1000 && session.isPingInFlight(); ++i) {
        // The wait is in real time because the reply arrives over a connection. The test's clock
        // stands still meanwhile, so no further ping falls due inside the loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        signedIn = session.Update();
    }
    // When the rounds run out this is still the last Update's result, so a ping that was not taken
    // shows only through isPingInFlight.
    return signedIn;
}

// --- against the content server ----------------------------------------------------------------

class AccountSessionServer : public Server::Testing::ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        // AccountSession puts /tessary-server in front of its request paths itself, so those 15
        // characters are cut from the end of base. The cut goes by length alone and needs base to
        // end in exactly this suffix.
        test.address = base.substr(0, base.size() - std::string("/tessary-server").size());
    }
    // GoogleTest builds a new fixture object for each test, so stored text, clock and
    // notifications start fresh. Sessions keep calling back into this object and must not outlive
    // it.
    TestServices test;
};

TEST_P(AccountSessionServer, SignsInKeepsAliveRestoresAfterARestartAndSignsOut) {
    // Installed before the first session is made, so the search at the end covers the log lines of
    // the whole run.
    CapturedLog log;
    auto session = AccountSession::Create(test.services);
    EXPECT_FALSE(session->Update()); // nothing stored: no request, the sign-in form shows
    EXPECT_TRUE(test.notifications.empty());

    ASSERT_TRUE(session->SignIn(kEmail, kPassword));
    EXPECT_EQ(session->email(), kEmail);
    EXPECT_EQ(test.lastNotification().title, "Sign-in");
    EXPECT_EQ(test.lastNotification().text, kEmail);
    ASSERT_EQ(session->cookies().size(), 1u);
    // Copied, because the session is destroyed below and the value is still needed to compare with
    // the renewed cookie and to search the log.
    const std::string cookieValue = session->cookies().items[0].value;
    EXPECT_FALSE(session->cookies().encode);
    // An empty text here would be found at position 0 of each log line and fail the search at the
    // end.
    ASSERT_FALSE(test.stored.empty());
    const std::string firstStored = test.stored;

    // Keep-alive: none at exactly 5000 ms after the sign-in, one after 5001 ms.
    EXPECT_TRUE(session->Update());
    test.advanceMilliseconds(5000);
    EXPECT_TRUE(session->Update());
    EXPECT_FALSE(session->isPingInFlight());
    test.advanceMilliseconds(1);
    EXPECT_TRUE(session->Update());
    // Update returns without waiting for the reply: the ping stays in flight until a later Update
    // takes its answer.
    EXPECT_TRUE(session->isPingInFlight());
    EXPECT_TRUE(UpdateUntilPingTaken(*session));
    EXPECT_FALSE(session->isPingInFlight());

    // A new run restores the stored session with one revoke, which renews the cookie.
    session.reset();
    // The stored text in test is what survives the reset, so the new session can sign in without a
    // password.
    auto restarted = AccountSession::Create(test.services);
    EXPECT_TRUE(restarted->Update());
    EXPECT_EQ(restarted->email(), kEmail);
    EXPECT_EQ(test.lastNotification().title, "Sign-in");
    EXPECT_NE(test.stored, firstStored);
    ASSERT_EQ(restarted->cookies().size(), 1u);
    EXPECT_NE(restarted->cookies().items[0].value, cookieValue);
    test.advanceMilliseconds(1);
    EXPECT_TRUE(restarted->Update());
    EXPECT_FALSE(restarted->isPingInFlight()); // the first ping waits 5000 ms after the restore

    ASSERT_TRUE(restarted->SignOut());
    EXPECT_EQ(test.stored, "");
    // Sign-out emptied the stored text, so this Update finds nothing to restore and reports signed
    // out.
    EXPECT_FALSE(restarted->Update());
    EXPECT_EQ(restarted->email(), "");
    EXPECT_TRUE(restarted->cookies().empty());

    // The password, the first cookie value and the first stored text would each be enough to
    // expose the account or its session, so no log line may contain them.
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
        EXPECT_EQ(line.find(cookieValue), std::string::npos) << line;
        EXPECT_EQ(line.find(firstStored), std::string::npos) << line;
    }
}

TEST_P(AccountSessionServer, AWrongPasswordIsRefusedWithItsMessage) {
    auto session = AccountSession::Create(test.services);
    test.stored = "left from before";
    session->Update(); // the unreadable stored text is dropped
    EXPECT_FALSE(session->SignIn(kEmail, "wrong horse"));
    EXPECT_FALSE(session->isSignedIn());
    EXPECT_EQ(test.lastNotification().kind, NotificationKind::Error);
    EXPECT_EQ(test.lastNotification().title, "Sign-in failed");
    EXPECT_EQ(test.lastNotification().text, "Wrong e-mail or password");
    EXPECT_EQ(test.stored, "");
    // Past the free failures the server asks for a wait, which the author is told (the server's
    // clock stands still here, so the wait never passes).
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(session->SignIn(kEmail, "wrong horse"));
    // This is the fifth attempt: one wrong password above and three in the loop make four
    // failures, so even the right password is turned away until the wait has passed.
    EXPECT_FALSE(session->SignIn(kEmail, kPassword));
    EXPECT_EQ(test.lastNotification().text, "Too many attempts, try again in 1 s");
}

TEST_P(AccountSessionServer, AnEndedSessionIsNotRestoredAndAFailedPingSignsOutOnlyInMemory) {
    auto first = AccountSession::Create(test.services);
    EXPECT_FALSE(first->Update());
    ASSERT_TRUE(first->SignIn(kEmail, kPassword));
    const std::string stored = test.stored;

    // The server forgets the session behind the editor's back.
    Server::Testing::TestClient other(base);
    // Borrowing the session's own cookie makes the logout below end that same server session,
    // while the AccountSession is told nothing and still counts itself signed in.
    other.cookie = "tessary_session=" + first->cookies().items[0].value;
    ASSERT_EQ(other.get("/auth/logout").status, 200);

    first->Update();
    test.advanceMilliseconds(5001);
    EXPECT_TRUE(first->Update()); // the ping goes out
    // The server no longer knows the cookie, so taking the ping's answer turns Update's result to
    // false. Unlike a refused sign-in or restore, this leaves the stored text alone.
    EXPECT_FALSE(UpdateUntilPingTaken(*first));
    EXPECT_FALSE(first->isSignedIn());
    EXPECT_EQ(test.stored, stored); // kept for the next start to try

    // The restart sends the kept text once more. This time the refusal belongs to a restore, which
    // notifies the user and clears the stored text.
    auto restarted = AccountSession::Create(test.services);
    EXPECT_FALSE(restarted->Update());
    EXPECT_EQ(test.lastNotification().title, "Sign-in failed");
    EXPECT_EQ(test.lastNotification().text, "Invalid or expired session");
    EXPECT_EQ(test.stored, "");
}

// GoogleTest instantiates parameterised suites by name, so a separate class lets the test that
// pauses PostgreSQL run on that store alone. The tests of the parent suite are not repeated here.
class AccountSessionDatabase : public AccountSessionServer {};

TEST_P(AccountSessionDatabase, ASessionOutlivesItsServersDatabaseStoppingBetweenTwoPings) {
    // The server cannot look the session up while its database is down: it says so (503 with
    // Retry-After), not that the session ended, and the editor stays signed in.
    std::string error;
    Server::Testing::PostgresCluster* cluster = Server::Testing::PostgresCluster::shared(error);
    ASSERT_NE(cluster, nullptr) << error;
    auto session = AccountSession::Create(test.services);
    EXPECT_FALSE(session->Update());
    ASSERT_TRUE(session->SignIn(kEmail, kPassword));
    session->Update();
    test.advanceMilliseconds(5001);
    EXPECT_TRUE(session->Update());
    EXPECT_TRUE(UpdateUntilPingTaken(*session)); // the first ping, with the database up

    ASSERT_TRUE(cluster->pause(error)) << error;
    Server::Testing::TestClient other(base);
    other.cookie = "tessary_session=" + session->cookies().items[0].value;
    // Asking directly with the same cookie proves that the server really answers 503 now, so the
    // session's own ping below meets that reply and not some other failure.
    Server::Testing::Reply down = other.get("/auth/ping");
    EXPECT_EQ(down.status, 503);
    EXPECT_EQ(down.headers["retry-after"], "5");
    // The clock has not moved since the last ping, so 5001 ms passes the 5000 ms limit again and
    // the next Update sends one.
    test.advanceMilliseconds(5001);
    EXPECT_TRUE(session->Update());
    EXPECT_TRUE(session->isPingInFlight());
    EXPECT_TRUE(UpdateUntilPingTaken(*session)); // answered 503: still signed in
    EXPECT_TRUE(session->isSignedIn());

    ASSERT_TRUE(cluster->resume(error)) << error;
    test.advanceMilliseconds(5001);
    EXPECT_TRUE(session->Update());
    EXPECT_TRUE(UpdateUntilPingTaken(*session));
    EXPECT_TRUE(session->isSignedIn());
    // The same cookie is accepted again, so the outage ended the session on neither side.
    EXPECT_EQ(other.get("/auth/ping").status, 200);
}

INSTANTIATE_TEST_SUITE_P(PostgreSQL, AccountSessionDatabase,
                         ::testing::Values(Server::Testing::StoreKind::PostgreSQL),
                         ::Tarn::Server::Testing::StoreParamName);

// --- against a recording fake server -----------------------------------------------------------

TEST(AccountSession, RequestsCarryTheirFieldsAndTheCookieHeaderWhereDue) {
    // One reply serves login, revoke, ping and logout alike. The cookie's path covers the later
    // requests, so each of them has to send it back.
    FakeServer server([](const std::string& request) {
        return FakeServer::Reply(200, R"({"email":"ada@staff.example.org"})",
                                 {"Set-Cookie: tessary_session=abc; Path=/tessary-server"});
    });
    TestServices test;
    // The trailing slash must not double up: the request lines expected below still begin with a
    // single one.
    test.address = server.address() + "/";
    auto session = AccountSession::Create(test.services);
    // The space and the ampersand need escaping in a form body. Left as it is, the ampersand would
    // end the password field after "p w".
    ASSERT_TRUE(session->SignIn("ada@staff.example.org", "p w&d"));
    EXPECT_TRUE(session->isStaff());

    // The first session is still alive but gets no further calls, so the revoke, ping and logout
    // counted below come from this one.
    auto restarted = AccountSession::Create(test.services);
    ASSERT_TRUE(restarted->Update());
    test.advanceMilliseconds(5001);
    restarted->Update();
    UpdateUntilPingTaken(*restarted);
    ASSERT_TRUE(restarted->SignOut());

    std::vector<std::string> requests = server.requests();
    // The loop indexes lines with the request's number, so any count above four would read past
    // the array. Asserting stops the test before that.
    ASSERT_EQ(requests.size(), 4u);
    const char* lines[] = {
            "POST /tessary-server/auth/login HTTP/1.1", "GET /tessary-server/auth/revoke HTTP/1.1",
            "GET /tessary-server/auth/ping HTTP/1.1", "GET /tessary-server/auth/logout HTTP/1.1"};
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(RequestHeadLines(requests[i])[0], lines[i]);
        int count = 0;
        std::string cookie = RequestHeader(requests[i], "Cookie", &count);
        // The login goes out before there is a cookie and must have no Cookie header; the other
        // three must have exactly one, not a repeated one.
        EXPECT_EQ(count, i == 0 ? 0 : 1);
        if (i > 0) {
            EXPECT_EQ(cookie, "tessary_session=abc");
        }
    }
    EXPECT_EQ(RequestBody(requests[0]), "email=ada%40staff.example.org&password=p%20w%26d");
}

// Started against another address (TESSARY_SERVER pointing elsewhere), the editor sends the stored
// cookies nowhere, shows the sign-in form and keeps them for the server that made them.
TEST(AccountSession, TheStoredSessionGoesOnlyToTheServerItWasMadeWith) {
    const auto accept = [](const std::string&) {
        return FakeServer::Reply(200, R"({"email":"ada@example.org"})",
                                 {"Set-Cookie: tessary_session=abc; Path=/tessary-server"});
    };
    FakeServer made(accept);
    // Both servers would accept the session, so only the address can decide where the cookies go.
    FakeServer elsewhere(accept);
    TestServices test;
    test.address = made.address();
    // The temporary session is gone at the end of this statement; the stored text is what the
    // cases below start from.
    ASSERT_TRUE(AccountSession::Create(test.services)->SignIn("ada@example.org", "pw"));
    const std::string stored = test.stored;

    // The same session written before it named its server and carried its check: it cannot be
    // read, restores nothing and is let go.
    StringCipher cipher(test.key);
    // The encryption uses the right key, so what makes this text unreadable is its content, which
    // names no server.
    const std::string cookieText = "tessary_session$abc$127.0.0.1$0$/tessary-server$0";
    const std::string cipherText = cipher.Encrypt(cookieText);
    const std::string unbound = EncodeBase64(cipher.iv().data(), cipher.iv().size()) + " " +
                                EncodeBase64(cipherText.data(), cipherText.size());

    std::string upper = made.address();
    // The whole address is put in capitals, scheme included, and must still count as the same
    // server, as must the added slash. An added path such as /other makes it a different one.
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    struct Case {
        std::string address;
        std::string stored;
        bool restored;
        // Read only when nothing is restored: true means the text stays for its own server, false
        // that it is cleared.
        bool kept = true;
    };
    const Case cases[] = {
            {made.address(), stored, true},
            {upper + "/", stored, true}, // the same server spelt otherwise
            {elsewhere.address(), stored, false},
            {made.address() + "/other", stored, false},
            {made.address(), unbound, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // The list of requests grows across the cases. The sign-in made it 1, the two restoring
        // cases raise it to 2 and 3, and the others must leave it at 3.
        const std::size_t before = made.requests().size();
        test.address = c.address;
        // Set again for each case, because the round before may have rewritten or cleared it.
        test.stored = c.stored;
        auto session = AccountSession::Create(test.services);
        EXPECT_EQ(session->Update(), c.restored);
        EXPECT_EQ(made.requests().size(), before + (c.restored ? 1 : 0));
        if (c.restored) {
            EXPECT_EQ(RequestHeader(made.requests().back(), "Cookie"), "tessary_session=abc");
        } else {
            EXPECT_EQ(test.stored, c.kept ? c.stored : std::string()); // kept for its own server
            EXPECT_TRUE(session->cookies().empty());
        }
    }
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(AccountSession, EachKindOfFailedSignInHasItsMessage) {
    struct Case {
        int status; // 0: the server never answers
        const char* body;
        const char* retryAfter;
        bool restoring;
        const char* text;
    };
    // The same status can read differently by situation: 401 blames the password at sign-in but
    // the session when restoring. A 429 without Retry-After says "later" instead of a number. A
    // 200 whose body is not JSON, or whose email is not a string, counts as no answer.
    const Case cases[] = {
            {400, "{}", "", false, "Wrong e-mail or password"},
            {401, "{}", "", false, "Wrong e-mail or password"},
            {401, "{}", "", true, "Invalid or expired session"},
            {429, R"({"error":"too many"})", "16", false, "Too many attempts, try again in 16 s"},
            {429, "{}", "", true, "Too many attempts, try again later"},
            {503, "{}", "1", false, "The server is busy, try again in 1 s"},
            {500, R"({"error":"cannot start a session"})", "", false,
             "Server error: cannot start a session"},
            {507, R"({"error":"the server's disk is full"})", "", true,
             "Server error: the server's disk is full"},
            {502, "<html>", "", false, "Server does not respond"},
            {0, "", "", false, "Server does not respond"},
            {200, "<html>", "", false, "Server does not respond"},
            {200, R"({"email":5})", "", false, "Server does not respond"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        TestServices test;
        // Any text will do; it is there so that the clearing after each failure can be seen.
        test.stored = "something";
        AccountSession session(test.services);
        Http::Response response;
        response.status = c.status;
        response.text = c.body;
        if (*c.retryAfter) response.headers["retry-after"] = c.retryAfter;
        EXPECT_FALSE(session.HandleSignInResponse(response, c.restoring));
        EXPECT_EQ(test.lastNotification().title, "Sign-in failed");
        EXPECT_EQ(test.lastNotification().text, c.text);
        EXPECT_EQ(test.stored, "");
        EXPECT_FALSE(session.isSignedIn());
    }
}

TEST(AccountSession, ASignInThatGetsNoAnswerTimesOutAfterFiveSeconds) {
    FakeServer server([](const std::string&) { return std::string(); });
    TestServices test;
    test.address = server.address();
    AccountSession session(test.services);
    // Measured with the real clock, since the test's own clock never moves here and the time limit
    // still has to run out.
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(session.SignIn("ada@example.org", "secret"));
    auto elapsed = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the call waited instead of failing at once; the upper one leaves
    // a slow machine room beyond the five seconds.
    EXPECT_GE(elapsed, std::chrono::milliseconds(4900));
    EXPECT_LT(elapsed, std::chrono::milliseconds(9000));
    EXPECT_EQ(test.lastNotification().text, "Server does not respond");
}

/// The server's reply to Ada's sign-in, with its session cookie.
Http::Response AcceptedSignIn() {
    Http::Response accepted;
    accepted.status = 200;
    accepted.text = R"({"email":"ada@example.org"})";
    accepted.cookies.items = {{.name = "tessary_session", .value = "abc"}};
    return accepted;
}

TEST(AccountSession, ASignOutTheServerRefusesChangesNothing) {
    TestServices test;
    test.address = "http://127.0.0.1:1"; // nothing listens there
    AccountSession session(test.services);
    // Handing over a ready response signs the session in without a server, so the sign-out is the
    // first request to meet the dead address.
    ASSERT_TRUE(session.HandleSignInResponse(AcceptedSignIn(), false));
    const std::string stored = test.stored;
    // Signing out depends on the server's answer. Without it the email and the stored text both
    // stay, so the user can try again.
    EXPECT_FALSE(session.SignOut());
    EXPECT_TRUE(session.isSignedIn());
    EXPECT_EQ(session.email(), "ada@example.org");
    EXPECT_EQ(test.stored, stored);
}

TEST(AccountSession, StaffIsTheExactDomainAfterTheAtSign) {
    struct Case {
        const char* email;
        const char* domain;
        bool staff;
    };
    const Case cases[] = {
            {"ada@staff.org", "staff.org", true},   {"ada@staff.org.evil", "staff.org", false},
            {"ada@xstaff.org", "staff.org", false}, {"staff.org", "staff.org", false},
            {"@staff.org", "staff.org", false},     {"ada@staff.org", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email);
        EXPECT_EQ(IsStaffEmail(c.email, c.domain), c.staff);
    }
}

// A TEST_P suite runs nothing until it is instantiated; this covers AccountSessionServer, while
// the database suite has its own instantiation above.
TESSARY_ON_SQLITE(AccountSessionServer);

} // namespace
} // namespace Tarn::Studio::IntegrationUI
