// The content-server protocol as the editor speaks it: sign-in and sessions, version, project
// list, and the upload, bridge and download of a project's files.

#include "ProtocolSteps.h"
#include "ServerFixture.h"

#include "Server/LoginThrottle.h"
#include "Server/Store.h"
#include "Tarn/Core/Crc32.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <set>

namespace Tarn::Server::Testing {
namespace {

using nlohmann::json;

Files twentyFiles() {
    Files files;
    files["Mall.tsproj"] = R"({"project": "mall", "stages": []})";
    for (int i = 1; i < 20; ++i) {
        std::string folder = i % 3 == 0 ? "models/" : i % 3 == 1 ? "textures/floor 2/" : "";
        files[folder + "asset_" + std::to_string(i) + ".bin"] =
                RandomContent(static_cast<std::size_t>(i) * 7919 % 300000 + i, i);
    }
    files["empty.txt"] = ""; // replaces one of the generated names: still twenty files
    files.erase("asset_2.bin");
    return files;
}

// --- sign-in and sessions -----------------------------------------------------------------------

TEST_P(ServerFixture, SignInStartsASessionThatRevokeRenewsAndLogoutEnds) {
    auto c = client();
    struct Case {
        TestClient::Fields fields;
        long status;
    };
    const Case refused[] = {
            {{{"email", kEmail}, {"password", "wrong horse"}}, 401},
            {{{"email", "nobody@example.org"}, {"password", kPassword}}, 401},
            {{{"email", kEmail}}, 400},
            {{{"password", kPassword}}, 400},
    };
    for (const Case& test : refused) {
        Reply reply = c->postForm("/auth/login", test.fields);
        EXPECT_EQ(reply.status, test.status) << reply.body;
        EXPECT_TRUE(reply.setCookies.empty());
    }

    // The e-mail comes back as the server knows it, whatever case was typed.
    Reply login =
            c->postForm("/auth/login", {{"email", "ADA@example.org"}, {"password", kPassword}});
    ASSERT_EQ(login.status, 200) << login.body;
    EXPECT_EQ(parse(login)["email"], kEmail);
    ASSERT_EQ(login.setCookies.size(), 1u);
    const std::string& set = login.setCookies[0];
    EXPECT_NE(set.find("HttpOnly"), std::string::npos);
    EXPECT_NE(set.find("Path=/tessary-server"), std::string::npos);
    EXPECT_NE(set.find("Max-Age="), std::string::npos);
    EXPECT_EQ(c->cookie.size(), std::string("tessary_session=").size() + 64);
    EXPECT_EQ(c->get("/auth/ping").status, 200);

    // Revoke trades the session for a fresh one; the old cookie is then refused.
    std::string old = c->cookie;
    Reply revoked = c->get("/auth/revoke");
    ASSERT_EQ(revoked.status, 200);
    EXPECT_EQ(parse(revoked)["email"], kEmail);
    EXPECT_NE(c->cookie, old);
    EXPECT_EQ(c->get("/auth/ping").status, 200);
    auto stale = client();
    stale->cookie = old;
    EXPECT_EQ(stale->get("/auth/ping").status, 401);
    EXPECT_EQ(stale->get("/auth/revoke").status, 401);

    std::string current = c->cookie;
    EXPECT_EQ(c->get("/auth/logout").status, 200);
    EXPECT_TRUE(c->cookie.empty()); // the reply clears the cookie
    c->cookie = current;
    EXPECT_EQ(c->get("/auth/ping").status, 401);
    EXPECT_EQ(c->get("/auth/logout").status, 401);
}

TEST_P(ServerFixture, SessionsExpireUnlessUsed) {
    auto c = signIn();
    // Use keeps the session alive past its first expiry ...
    for (int i = 0; i < 3; ++i) {
        clock += settings.sessionSeconds - 10;
        EXPECT_EQ(c->get("/auth/ping").status, 200) << i;
    }
    // ... and idleness ends it, for every request that needs one.
    clock += settings.sessionSeconds;
    EXPECT_EQ(c->get("/auth/ping").status, 401);
    EXPECT_EQ(c->get("/auth/revoke").status, 401);
    EXPECT_EQ(c->get("/api/v1/app/project/list").status, 401);
}

TEST_P(ServerFixture, OnlySignInVersionAndDownloadPageGoWithoutASession) {
    auto c = client();
    Reply version = c->get("/api/v1/version");
    ASSERT_EQ(version.status, 200);
    json body = parse(version);
    for (const char* key : {"latest", "minimum"}) {
        EXPECT_EQ(body[key], (json{{"major", 1}, {"minor", 6}, {"patch", 4}, {"fix", 4}}));
    }
    EXPECT_EQ(c->get("/api/v1/download").status, 200);

    const std::pair<const char*, const char*> guarded[] = {
            {"GET", "/auth/revoke"},
            {"GET", "/auth/ping"},
            {"GET", "/auth/logout"},
            {"GET", "/api/v1/app/project/list"},
            {"GET", "/api/v1/app/snapshot/x?assets=true"},
            {"GET", "/files/asset/x"},
            {"POST", "/api/v1/app/project/upload"},
            {"POST", "/api/v1/app/asset/bridge"},
            {"POST", "/api/v1/app/asset/upload"},
    };
    c->cookie = "tessary_session=" + std::string(64, 'a'); // well formed, never issued
    for (auto [method, path] : guarded) {
        Reply reply = std::string(method) == "POST" ? c->postForm(path, {}) : c->get(path);
        EXPECT_EQ(reply.status, 401) << method << " " << path;
    }
}

TEST_P(ServerFixture, WrongMethodsAreRefusedWith405) {
    auto c = signIn();
    const std::pair<const char*, const char*> wrong[] = {
            {"GET", "/auth/login"},
            {"POST", "/auth/ping"},
            {"DELETE", "/auth/logout"},
            {"PUT", "/api/v1/version"},
            {"POST", "/api/v1/app/project/list"},
            {"GET", "/api/v1/app/asset/upload"},
            {"PATCH", "/api/v1/app/asset/bridge"},
            {"DELETE", "/files/asset/x"},
            {"POST", "/api/v1/app/snapshot/s-1.json"},
    };
    for (auto [method, path] : wrong) {
        EXPECT_EQ(c->request(method, path).status, 405) << method << " " << path;
    }
    // Near a route but none of it: no name, a name with a slash, a longer or shorter path.
    const std::pair<const char*, const char*> unknown[] = {
            {"GET", "/api/v1/nothing"},     {"DELETE", "/files/asset/"},
            {"DELETE", "/files/asset/a/b"}, {"DELETE", "/api/v1/app/snapshot"},
            {"DELETE", "/api/v1/versions"}, {"DELETE", "/api/v1/version/"},
    };
    for (auto [method, path] : unknown) {
        EXPECT_EQ(c->request(method, path).status, 404) << method << " " << path;
    }
    EXPECT_EQ(c->get("/auth/ping").status, 200); // still signed in, still served
}

class ThrottledSignIn : public ServerFixture {
protected:
    ThrottledSignIn() {
        settings.loginLimits.accountFreeFailures = 3;
        settings.loginLimits.firstDelaySeconds = 2;
        settings.loginLimits.maxDelaySeconds = 16;
        settings.loginLimits.forgetSeconds = 600;
    }
};

TEST_P(ThrottledSignIn, WrongPasswordsSlowTheAccountDownButNeverLockItsOwnerOut) {
    auto c = client();
    auto login = [&](const std::string& email, const std::string& password) {
        return c->postForm("/auth/login", {{"email", email}, {"password", password}});
    };
    // Failures past the free three make the next try wait: 2, 4, 8, 16, 16 seconds.
    const std::int64_t waits[] = {0, 0, 0, 2, 4, 8, 16, 16};
    for (std::int64_t wait : waits) {
        ASSERT_EQ(login(kEmail, "guess").status, 401);
        if (wait == 0) continue;
        Reply early = login(kEmail, kPassword);
        EXPECT_EQ(early.status, 429) << "after a wait of " << wait;
        EXPECT_EQ(early.headers["retry-after"], std::to_string(wait));
        clock += wait;
    }
    // Once the wait has passed the owner signs in, and the count starts again.
    EXPECT_EQ(login(kEmail, kPassword).status, 200);
    EXPECT_EQ(login(kEmail, "guess").status, 401);
    EXPECT_EQ(login(kEmail, kPassword).status, 200);

    // Every local client shares one address: guessing other accounts leaves this one alone.
    for (int i = 0; i < 25; ++i) login("guess" + std::to_string(i) + "@x.org", "x");
    EXPECT_EQ(login(kEmail, kPassword).status, 200);
}

TEST_P(ThrottledSignIn,
       GuessesSentAtOnceAreCheckedNoMoreThanTheFreeOnesAndOneWhileTheOwnerSignsIn) {
    // A guesser on another machine (its own address) sends 32 wrong passwords at once; the owner
    // signs in from this one meanwhile. The clock stands still: no wait ever passes.
    constexpr int kGuesses = 32;
    std::vector<long> statuses(kGuesses);
    std::atomic<bool> go{false};
    std::vector<std::thread> guessers;
    for (int i = 0; i < kGuesses; ++i) {
        guessers.emplace_back([&, i] {
            TestClient guesser(base);
            guesser.sourceAddress = "127.0.0.2";
            while (!go) std::this_thread::yield();
            statuses[i] =
                    guesser.postForm("/auth/login", {{"email", kEmail}, {"password", "guess"}})
                            .status;
        });
    }
    go = true;
    auto owner = client();
    EXPECT_EQ(owner->postForm("/auth/login", {{"email", kEmail}, {"password", kPassword}}).status,
              200);
    for (std::thread& t : guessers) t.join();
    // The owner signs in again, which wipes out nothing of the guesser's count: its further
    // guesses make at most four checked in all before it is refused.
    EXPECT_EQ(
            client()->postForm("/auth/login", {{"email", kEmail}, {"password", kPassword}}).status,
            200);
    TestClient guesser(base);
    guesser.sourceAddress = "127.0.0.2";
    for (int i = 0; i < 5 && (i == 0 || statuses.back() == 401); ++i) {
        statuses.push_back(
                guesser.postForm("/auth/login", {{"email", kEmail}, {"password", "guess"}}).status);
    }
    const auto checked = std::count(statuses.begin(), statuses.end(), 401);
    const auto refused = std::count(statuses.begin(), statuses.end(), 429);
    EXPECT_GE(checked, 3);
    EXPECT_LE(checked, 4);
    EXPECT_EQ(checked + refused, static_cast<long>(statuses.size()));
    EXPECT_EQ(statuses.back(), 429);
}

class ThrottleCounts : public StoreFixture {};

TEST_P(ThrottleCounts, CountsSignInsAsTheyBeginAndLetsACleanClientPastAGuesser) {
    LoginLimits limits;
    limits.accountFreeFailures = 2;
    limits.addressFreeFailures = 4;
    limits.firstDelaySeconds = 1;
    limits.maxDelaySeconds = 30;
    limits.forgetSeconds = 100;
    LoginThrottle throttle(limits, *store);
    using Outcome = LoginThrottle::Outcome;
    std::int64_t now = 1000;
    auto failOnce = [&](const std::string& email, const std::string& address) {
        LoginThrottle::Attempt attempt = throttle.begin(email, address, false, now);
        ASSERT_TRUE(attempt.admitted) << email << " from " << address;
        throttle.end(attempt, Outcome::Failed, now);
    };
    // Five accounts guessed once each from one address: the fifth failure is past its four free
    // ones, so that address waits; others do not.
    for (int i = 0; i < 5; ++i) failOnce("u" + std::to_string(i) + "@x.org", "192.0.2.7");
    EXPECT_EQ(throttle.begin("other@x.org", "192.0.2.7", false, now).waitSeconds, 1);
    LoginThrottle::Attempt elsewhere = throttle.begin("other@x.org", "192.0.2.8", false, now);
    EXPECT_TRUE(elsewhere.admitted);
    throttle.end(elsewhere, Outcome::NotChecked, now);
    // The address every local client shares is not counted as an address.
    for (int i = 0; i < 6; ++i) {
        LoginThrottle::Attempt local =
                throttle.begin("v" + std::to_string(i) + "@x.org", "127.0.0.1", true, now);
        ASSERT_TRUE(local.admitted);
        throttle.end(local, Outcome::Failed, now);
    }
    EXPECT_TRUE(throttle.begin("w@x.org", "127.0.0.1", true, now).admitted);

    // Guesses sent at once are counted as they begin: the free two, then one at a time.
    now += 1000;
    std::vector<LoginThrottle::Attempt> atOnce;
    for (int i = 0; i < 6; ++i)
        atOnce.push_back(throttle.begin("ada@x.org", "192.0.2.9", false, now));
    auto admitted = [](const std::vector<LoginThrottle::Attempt>& attempts) {
        return std::count_if(attempts.begin(), attempts.end(),
                             [](const auto& a) { return a.admitted; });
    };
    EXPECT_EQ(admitted(atOnce), 2);
    for (const auto& attempt : atOnce) {
        if (!attempt.admitted) {
            EXPECT_GE(attempt.waitSeconds, 1);
        }
        throttle.end(attempt, Outcome::Failed, now);
    }
    LoginThrottle::Attempt third = throttle.begin("ada@x.org", "192.0.2.9", false, now);
    ASSERT_TRUE(third.admitted); // the one past the free ones
    EXPECT_FALSE(throttle.begin("ada@x.org", "192.0.2.9", false, now).admitted);
    // Meanwhile a client that has not failed goes in a line of its own.
    LoginThrottle::Attempt owner = throttle.begin("ADA@x.org", "198.51.100.1", false, now);
    ASSERT_TRUE(owner.admitted);
    throttle.end(third, Outcome::Failed, now);
    EXPECT_EQ(throttle.begin("ada@x.org", "192.0.2.9", false, now).waitSeconds, 1);
    throttle.end(owner, Outcome::Succeeded, now);
    // Its success leaves the guesser's count as it is.
    EXPECT_EQ(throttle.begin("ada@x.org", "192.0.2.9", false, now).waitSeconds, 1);
    // A sign-in whose password was never checked leaves no trace.
    LoginThrottle::Attempt busy = throttle.begin("eve@x.org", "203.0.113.5", false, now);
    throttle.end(busy, Outcome::NotChecked, now);
    LoginThrottle::Attempt after = throttle.begin("eve@x.org", "203.0.113.5", false, now);
    EXPECT_TRUE(after.admitted);
    throttle.end(after, Outcome::NotChecked, now);

    // Failures long past are forgotten: the count starts from one again.
    now += 100;
    failOnce("u0@x.org", "192.0.2.7");
    EXPECT_TRUE(throttle.begin("u0@x.org", "192.0.2.7", false, now).admitted);
    EXPECT_EQ(throttle.delayAfter(40, 2), 30);

    // Sign-ins that a killed server never ended hold the line only for a while.
    now += 1000;
    for (int i = 0; i < 2; ++i) failOnce("zoe@x.org", "192.0.2.20");
    ASSERT_TRUE(throttle.begin("zoe@x.org", "192.0.2.20", false, now).admitted); // never ended
    EXPECT_FALSE(throttle.begin("zoe@x.org", "192.0.2.20", false, now).admitted);
    now += LoginThrottle::kAttemptSeconds;
    LoginThrottle::Attempt later = throttle.begin("zoe@x.org", "192.0.2.20", false, now);
    EXPECT_TRUE(later.admitted);
    throttle.end(later, Outcome::Failed, now);
    // The counts that hold nobody back any more are forgotten by the store.
    now += 1000;
    throttle.prune(now);
    int left = 0;
    store->updateLoginCounters({"account:zoe@x.org", "address:192.0.2.20"},
                               [&](std::map<std::string, LoginCounter>& counters) {
                                   left = static_cast<int>(counters.size());
                               });
    EXPECT_EQ(left, 0);
}

TEST_P(ThrottleCounts, SignInsUnderWayOfAServerFoundEndedCountNoMoreAtOnce) {
    // Two servers' throttles on one store. The first counts sign-ins it never ends (it is
    // killed): both of the account's lines are armed, so a client that never signed in waits.
    // Once the second finds the first's instance ended they count no more; those of a server
    // that still runs keep counting.
    LoginLimits limits;
    limits.accountFreeFailures = 1;
    limits.addressFreeFailures = 4;
    limits.forgetSeconds = 100;
    std::set<std::string> running = {"first", "second", "third"};
    auto runs = [&](const std::string& instance) { return running.count(instance) > 0; };
    LoginThrottle first(limits, *store), second(limits, *store), third(limits, *store);
    first.setInstance("first", runs);
    second.setInstance("second", runs);
    third.setInstance("third", runs);
    const std::int64_t now = 1000;
    // One in the account's line, one in the clean line.
    ASSERT_TRUE(first.begin("ada@x.org", "192.0.2.30", false, now).admitted);
    ASSERT_TRUE(first.begin("ada@x.org", "192.0.2.31", false, now).admitted);
    EXPECT_FALSE(second.begin("ada@x.org", "192.0.2.40", false, now).admitted);

    running.erase("first");
    LoginThrottle::Attempt clean = second.begin("ada@x.org", "192.0.2.40", false, now);
    EXPECT_TRUE(clean.admitted);
    // The third server's sign-in under way still counts for the second.
    LoginThrottle::Attempt held = third.begin("bob@x.org", "192.0.2.50", false, now);
    ASSERT_TRUE(held.admitted);
    ASSERT_TRUE(third.begin("bob@x.org", "192.0.2.51", false, now).admitted);
    EXPECT_FALSE(second.begin("bob@x.org", "192.0.2.52", false, now).admitted);
    // What a server ends is taken off its own count.
    third.end(held, LoginThrottle::Outcome::NotChecked, now);
    second.end(clean, LoginThrottle::Outcome::NotChecked, now);
    LoginCounter bob;
    store->updateLoginCounters({"account:bob@x.org"},
                               [&](std::map<std::string, LoginCounter>& counters) {
                                   bob = counters["account:bob@x.org"];
                               });
    EXPECT_EQ(bob.inFlight, 0);
    EXPECT_TRUE(bob.inFlightBy.empty());
}

// --- projects and transfers ---------------------------------------------------------------------

TEST_P(ServerFixture, TwentyFilesUploadedThenDownloadedAreByteEqualAndBridgeSendsNothingTwice) {
    auto c = signIn();
    Files files = twentyFiles();
    ASSERT_EQ(files.size(), 20u);

    auto [project, first] = uploadProject(*c, "Mall");
    EXPECT_EQ(sendFiles(*c, first, files), 20);
    EXPECT_TRUE(download(*c, first) == files);

    // The next snapshot of the same project only offers fingerprints: nothing is sent again.
    auto [sameProject, second] = uploadProject(*c, "Mall (renamed)", first);
    EXPECT_EQ(sameProject, project);
    EXPECT_EQ(sendFiles(*c, second, files), 0);
    EXPECT_TRUE(download(*c, second) == files);
    EXPECT_EQ(CountFiles(data.path / "assets"), 20);

    Reply list = c->get("/api/v1/app/project/list");
    ASSERT_EQ(list.status, 200);
    json projects = parse(list);
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects[0]["id"], project);
    EXPECT_EQ(projects[0]["name"], "Mall (renamed)");
    ASSERT_EQ(projects[0]["snapshot_entities"].size(), 2u);
    EXPECT_EQ(projects[0]["snapshot_entities"][0]["id"], second); // newest first
    EXPECT_EQ(projects[0]["snapshot_entities"][1]["id"], first);
    EXPECT_EQ(projects[0]["snapshot_entities"][0]["user_entity"]["email"], kEmail);
    EXPECT_EQ(projects[0]["snapshot_entities"][0]["description"], "first cut");
}

/// The content with its last four bytes changed so that its CRC-32 is the one given: another
/// content of the same CRC-32 and size, as anyone can make one.
std::string withCrc(std::string content, std::uint32_t crc) {
    std::uint32_t table[256];
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    // Backwards from the register wanted, the table entries each of the four steps must use
    // (their top bytes are all different); forwards, the bytes that pick them.
    std::uint32_t wanted = ~crc;
    int index[4];
    for (int i = 3; i >= 0; --i) {
        index[i] = static_cast<int>(std::find_if(std::begin(table), std::end(table),
                                                 [wanted](std::uint32_t entry) {
                                                     return entry >> 24 == wanted >> 24;
                                                 }) -
                                    std::begin(table));
        wanted = (wanted ^ table[index[i]]) << 8;
    }
    const std::size_t start = content.size() - 4;
    std::uint32_t reg = ~computeCrc32(0, content.data(), start);
    for (int i = 0; i < 4; ++i) {
        content[start + static_cast<std::size_t>(i)] =
                static_cast<char>((reg ^ static_cast<std::uint32_t>(index[i])) & 0xFF);
        reg = (reg >> 8) ^ table[index[i]];
    }
    return content;
}

TEST_P(ServerFixture, TwoContentsOfOneCrcAndSizeBothArriveByteForByte) {
    auto c = signIn();
    const std::string first = RandomContent(5000, 21);
    const std::string second = withCrc(RandomContent(5000, 22), crcOf(first));
    ASSERT_EQ(crcOf(second), crcOf(first));
    ASSERT_NE(second, first);

    auto [project, one] = uploadProject(*c, "Mall");
    EXPECT_EQ(sendFiles(*c, one, {{"a.bin", first}}), 1);
    // Offered by its hash, the second content is not taken for the first: it is sent. The
    // first, offered again, is held.
    auto [same, two] = uploadProject(*c, "Mall", one);
    EXPECT_EQ(sendFiles(*c, two, {{"a.bin", second}, {"b.bin", first}}), 1);
    EXPECT_TRUE(download(*c, one) == (Files{{"a.bin", first}}));
    EXPECT_TRUE(download(*c, two) == (Files{{"a.bin", second}, {"b.bin", first}}));

    // An editor that offers the CRC-32 and size alone always sends the bytes.
    auto [again, three] = uploadProject(*c, "Mall", two);
    EXPECT_EQ(bridge(*c, three, "a.bin", first, false).status, 404);
    EXPECT_EQ(c->upload(three, "a.bin", first).status, 200);
    EXPECT_EQ(bridge(*c, three, "b.bin", second).status, 200);
    EXPECT_EQ(finish(*c, three).status, 200);
    EXPECT_TRUE(download(*c, three) == (Files{{"a.bin", first}, {"b.bin", second}}));
    // A hash that is not one is refused.
    auto [more, four] = uploadProject(*c, "Mall", three);
    Reply wrong =
            c->postForm("/api/v1/app/asset/bridge", {{"name", "a.bin"},
                                                     {"checksum", std::to_string(crcOf(first))},
                                                     {"size", "5000"},
                                                     {"snapshot", four},
                                                     {"path", "a.bin"},
                                                     {"hash", "XYZ"}});
    EXPECT_EQ(wrong.status, 400);
}

TEST_P(ServerFixture, ASessionReachesOnlyItsOwnAccountsRecords) {
    auto ada = signIn();
    auto [project, snapshot] = uploadProject(*ada, "Ada's");
    std::string secret = RandomContent(5000, 7);
    ASSERT_EQ(sendFiles(*ada, snapshot, {{"secret.bin", secret}}), 1);
    std::string asset = parse(ada->get("/api/v1/app/snapshot/" + snapshot +
                                       "?assets=true"))["asset_snapshot_entities"][0]["asset"];

    auto bob = signIn("bob@example.org", "bob's password");
    EXPECT_EQ(parse(bob->get("/api/v1/app/project/list")), json::array());
    EXPECT_EQ(bob->get("/api/v1/app/snapshot/" + snapshot + "?assets=true").status, 404);
    EXPECT_EQ(bob->get("/files/asset/" + asset).status, 404);
    EXPECT_EQ(bridge(*bob, snapshot, "x.bin", secret).status, 404);
    EXPECT_EQ(bob->upload(snapshot, "x.bin", "planted").status, 404);
    EXPECT_EQ(bob->postForm("/api/v1/app/project/upload",
                            {{"name", "n"}, {"description", ""}, {"parent", snapshot}})
                      .status,
              404);
    // Knowing the fingerprint of another account's content does not get it attached.
    auto [bobsProject, bobsSnapshot] = uploadProject(*bob, "Bob's");
    EXPECT_EQ(bridge(*bob, bobsSnapshot, "secret.bin", secret).status, 404);
    EXPECT_EQ(finish(*bob, bobsSnapshot).status, 409); // it holds nothing
    EXPECT_TRUE(download(*ada, snapshot) == (Files{{"secret.bin", secret}}));
}

class SmallUploads : public ServerFixture {
protected:
    SmallUploads() { settings.maxUploadBytes = 64 * 1024; }
};

TEST_P(SmallUploads, RefusedUploadsStoreNothing) {
    auto c = signIn();
    auto [project, snapshot] = uploadProject(*c, "P");
    std::string content = RandomContent(1000, 1);

    // Bytes that do not match the announced checksum or size.
    ASSERT_EQ(bridge(*c, snapshot, "a.bin", content).status, 404);
    EXPECT_EQ(c->upload(snapshot, "a.bin", RandomContent(1000, 2)).status, 400);
    EXPECT_EQ(c->upload(snapshot, "a.bin", content + "x").status, 400);
    // Larger than the server takes.
    EXPECT_EQ(c->upload(snapshot, "big.bin", RandomContent(64 * 1024 + 1, 3)).status, 413);
    EXPECT_EQ(c->upload(snapshot, "big.bin", RandomContent(1024 * 1024, 4)).status, 413);
    // Unknown snapshot ids.
    EXPECT_EQ(c->upload("no-such-snapshot", "b.bin", content).status, 404);
    EXPECT_EQ(bridge(*c, "no-such-snapshot", "b.bin", content).status, 404);
    EXPECT_EQ(c->get("/files/asset/no-such-asset").status, 404);
    EXPECT_EQ(c->get("/api/v1/app/snapshot/no-such-snapshot?assets=true").status, 404);

    const char* badPaths[] = {"../a.bin", "/etc/passwd", "a/../../b", "a\\b.bin", "a//b",
                              "C:/x.bin", "./a.bin",     "a/",        ""};
    for (const char* path : badPaths) {
        EXPECT_EQ(bridge(*c, snapshot, path, content).status, 400) << path;
        EXPECT_EQ(c->upload(snapshot, path, content).status, 400) << path;
    }
    const TestClient::Fields badNumbers[] = {
            {{"name", "a"},
             {"checksum", "12x"},
             {"size", "1"},
             {"snapshot", snapshot},
             {"path", "a"}},
            {{"name", "a"},
             {"checksum", "1"},
             {"size", "4294967296"},
             {"snapshot", snapshot},
             {"path", "a"}},
            {{"name", "a"}, {"checksum", "1"}, {"snapshot", snapshot}, {"path", "a"}},
    };
    for (const auto& fields : badNumbers) {
        EXPECT_EQ(c->postForm("/api/v1/app/asset/bridge", fields).status, 400);
    }
    EXPECT_EQ(c->postForm("/api/v1/app/project/upload", {{"description", "no name"}}).status, 400);

    EXPECT_EQ(CountFiles(data.path / "assets"), 0);
    EXPECT_EQ(CountFiles(data.path / "tmp"), 0);
    EXPECT_EQ(finish(*c, snapshot).status, 409); // a.bin is still missing
    // The announced file still arrives when its bytes are right.
    EXPECT_EQ(c->upload(snapshot, "a.bin", content).status, 200);
    EXPECT_EQ(finish(*c, snapshot).status, 200);
    EXPECT_TRUE(download(*c, snapshot) == (Files{{"a.bin", content}}));
}

TEST_P(ServerFixture, ChecksumsAboveTwoToThe31MayComeSigned) {
    // Clients holding the checksum in a signed 32-bit integer send it negative.
    auto c = signIn();
    auto [project, snapshot] = uploadProject(*c, "P");
    std::string content;
    for (unsigned seed = 0; crcOf(content) < 0x80000000u; ++seed) content = RandomContent(64, seed);
    ASSERT_EQ(c->upload(snapshot, "a.bin", content).status, 200);
    auto [p2, next] = uploadProject(*c, "P", snapshot);
    std::int32_t negative = static_cast<std::int32_t>(crcOf(content));
    Reply reply = c->postForm("/api/v1/app/asset/bridge", {{"name", "a.bin"},
                                                           {"checksum", std::to_string(negative)},
                                                           {"size", "64"},
                                                           {"snapshot", next},
                                                           {"path", "a.bin"},
                                                           {"hash", hashOf(content)}});
    EXPECT_EQ(reply.status, 200) << reply.body;
}

class LargeSnapshot : public ServerFixture {};

TEST_P(LargeSnapshot, AFileIntoALargeSnapshotCostsWhatItCostsIntoANewOne) {
    // Each request on a snapshot once counted the snapshot's files, so the five-thousandth cost
    // five thousand times the first. Work is measured as the database's own (SQLite's steps,
    // PostgreSQL's buffer accesses), over the first and the last thousand files: a count of the
    // files at each request makes the last thousand cost about eight times the first in SQLite
    // and three times in PostgreSQL, where the count reads many index entries a buffer.
    auto c = signIn();
    auto [project, snapshot] = uploadProject(*c, "Survey");
    const std::string held = RandomContent(100, 9);
    ASSERT_EQ(c->upload(snapshot, "held.bin", held).status, 200);
    constexpr int kFiles = 5000;
    constexpr int kMeasured = 1000;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    for (int i = 0; i < kFiles; ++i) {
        const bool measured = i < kMeasured || i >= kFiles - kMeasured;
        std::uint64_t before = measured ? databaseWork() : 0;
        // Mostly content the server holds; every tenth file is announced and then sent.
        const std::string path = "scans/" + std::to_string(i) + ".bin";
        if (i % 10 == 0) {
            const std::string content = held + std::to_string(i);
            ASSERT_EQ(bridge(*c, snapshot, path, content).status, 404);
            ASSERT_EQ(c->upload(snapshot, path, content).status, 200);
        } else {
            ASSERT_EQ(bridge(*c, snapshot, path, held).status, 200) << i;
        }
        if (!measured) continue;
        std::uint64_t spent = databaseWork() - before;
        if (i < kMeasured) first += spent;
        if (i >= kFiles - kMeasured) last += spent;
    }
    EXPECT_LE(last, first + first / 2) << "first " << first << ", last " << last;
    EXPECT_EQ(finish(*c, snapshot).status, 200);
}

class PagedLists : public ServerFixture {
protected:
    PagedLists() {
        settings.pageSizes.projectSnapshots = 3;
        settings.pageSizes.snapshotFiles = 4;
    }
    /// Every page of a list, asked as the editor asks: from offset 0 until no next offset.
    std::vector<json> pages(TestClient& c, const std::string& path) {
        std::vector<json> all;
        std::string offset = "0";
        for (int i = 0; i < 100 && !offset.empty(); ++i) {
            Reply page = c.get(path + (path.find('?') == std::string::npos ? "?" : "&") +
                               "offset=" + offset);
            EXPECT_EQ(page.status, 200) << page.body;
            all.push_back(parse(page));
            offset = page.headers.count("x-next-offset") ? page.headers["x-next-offset"] : "";
        }
        return all;
    }
};

TEST_P(PagedLists, TheProjectListAndASnapshotsFilesComeInPagesOrWholeAlike) {
    auto c = signIn();
    // Two projects of three and two finished snapshots, and one never finished.
    std::map<std::string, std::vector<std::string>> made; // project -> snapshots, oldest first
    for (const char* name : {"Arcade", "Bazaar"}) {
        std::string parent;
        for (int i = 0; i < (name[0] == 'A' ? 3 : 2); ++i) {
            auto [project, snapshot] = uploadProject(*c, name, parent);
            sendFiles(*c, snapshot, {{"p.tsproj", std::string(name) + std::to_string(i)}});
            made[project].push_back(snapshot);
            parent = snapshot;
        }
    }
    uploadProject(*c, "Cellar");

    // The pages of the list, joined by project id, are the whole list.
    std::map<std::string, std::vector<std::string>> joined;
    std::vector<json> listPages = pages(*c, "/api/v1/app/project/list");
    EXPECT_EQ(listPages.size(), 2u);
    for (const json& page : listPages) {
        EXPECT_LE(page.size(), 3u);
        for (const json& project : page) {
            for (const json& snapshot : project["snapshot_entities"])
                joined[project["id"]].push_back(snapshot["id"]);
        }
    }
    std::map<std::string, std::vector<std::string>> whole;
    json wholeList = parse(c->get("/api/v1/app/project/list"));
    ASSERT_EQ(wholeList.size(), 2u); // "Cellar" has no finished snapshot
    for (const json& project : wholeList) {
        for (const json& snapshot : project["snapshot_entities"])
            whole[project["id"]].push_back(snapshot["id"]);
    }
    EXPECT_EQ(joined, whole);
    for (auto& [project, snapshots] : made) {
        std::reverse(snapshots.begin(), snapshots.end()); // newest first
        EXPECT_EQ(whole[project], snapshots);
    }

    // A snapshot of ten files: three pages of at most four, or all at once, in path order.
    auto [project, snapshot] = uploadProject(*c, "Depot");
    Files files;
    for (int i = 0; i < 10; ++i) files["f" + std::to_string(i) + ".bin"] = RandomContent(50, i);
    sendFiles(*c, snapshot, files);
    std::vector<std::string> paged;
    std::vector<json> filePages = pages(*c, "/api/v1/app/snapshot/" + snapshot + "?assets=true");
    EXPECT_EQ(filePages.size(), 3u);
    for (const json& page : filePages) {
        EXPECT_EQ(page["id"], snapshot);
        for (const json& entry : page["asset_snapshot_entities"]) paged.push_back(entry["path"]);
    }
    std::vector<std::string> expected;
    for (const auto& [path, content] : files) expected.push_back(path);
    EXPECT_EQ(paged, expected);
    EXPECT_EQ(download(*c, snapshot), files);
    EXPECT_EQ(c->get("/api/v1/app/project/list?offset=x").status, 400);
    EXPECT_TRUE(parse(c->get("/api/v1/app/project/list?offset=99")).empty());
}

TEST_P(PagedLists, TheProjectListPagedByKeyNeitherRepeatsNorSkipsWhileProjectsComeAndGo) {
    auto c = signIn();
    // Three projects of two finished snapshots each: two pages of three.
    std::vector<std::string> listed; // the list's snapshots in its order
    std::map<std::string, std::string> projectOf;
    for (const char* name : {"Bazaar", "Depot", "Forum"}) {
        auto [project, first] = uploadProject(*c, name);
        sendFiles(*c, first, {{"p.tsproj", std::string(name) + "1"}});
        auto [same, second] = uploadProject(*c, name, first);
        sendFiles(*c, second, {{"p.tsproj", std::string(name) + "2"}});
        listed.insert(listed.end(), {second, first});
        projectOf[first] = projectOf[second] = project;
    }
    const auto snapshotsOf = [](const json& page) {
        std::vector<std::string> ids;
        for (const json& project : page) {
            for (const json& snapshot : project["snapshot_entities"]) ids.push_back(snapshot["id"]);
        }
        return ids;
    };
    Reply first = c->get("/api/v1/app/project/list?offset=0");
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(snapshotsOf(parse(first)),
              std::vector<std::string>(listed.begin(), listed.begin() + 3));
    EXPECT_EQ(first.headers["x-next-offset"], "3");
    const std::string after = first.headers["x-next-after"];
    EXPECT_EQ(after, listed[2]);

    // A project that comes first in the list is made meanwhile: the next page by key goes on
    // where the first ended.
    auto [arcade, arcadeSnapshot] = uploadProject(*c, "Arcade");
    sendFiles(*c, arcadeSnapshot, {{"p.tsproj", "A"}});
    Reply second = c->get("/api/v1/app/project/list?offset=3&after=" + after);
    ASSERT_EQ(second.status, 200);
    EXPECT_EQ(snapshotsOf(parse(second)),
              std::vector<std::string>(listed.begin() + 3, listed.end()));
    EXPECT_EQ(second.headers.count("x-next-offset"), 0u);
    EXPECT_EQ(second.headers.count("x-next-after"), 0u);
    // The page began in the middle of Depot's snapshots: Depot comes again with the rest.
    json rest = parse(second);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0]["id"], projectOf[listed[3]]);
    EXPECT_EQ(rest[0]["id"], projectOf[listed[2]]);
    // Without an offset too.
    EXPECT_EQ(snapshotsOf(parse(c->get("/api/v1/app/project/list?after=" + listed[4]))),
              std::vector<std::string>{listed[5]});

    // The snapshot a page was found by leaves the list (its project is deleted): the offset
    // finds the page; without one the request is refused, as is a snapshot of nobody's list.
    ASSERT_TRUE(server->store().deleteProject(projectOf[after]));
    Reply byOffset = c->get("/api/v1/app/project/list?offset=1&after=" + after);
    ASSERT_EQ(byOffset.status, 200);
    EXPECT_EQ(snapshotsOf(parse(byOffset)),
              (std::vector<std::string>{listed[0], listed[1], listed[4]}));
    EXPECT_EQ(c->get("/api/v1/app/project/list?after=" + after).status, 400);
    auto other = signIn("zoe@example.org", "zoe's password");
    EXPECT_EQ(other->get("/api/v1/app/project/list?after=" + listed[0]).status, 400);
    // The whole list, streamed page by page by key, is the list.
    std::vector<std::string> now = {arcadeSnapshot, listed[0], listed[1], listed[4], listed[5]};
    EXPECT_EQ(snapshotsOf(parse(c->get("/api/v1/app/project/list"))), now);
}

TEST_P(ServerFixture, ADownloadAnswersARangeWholeOrNotAtAll) {
    auto c = signIn();
    auto [project, snapshot] = uploadProject(*c, "P");
    const std::string content = RandomContent(1000, 5);
    sendFiles(*c, snapshot, {{"a.bin", content}});
    const std::string asset = parse(c->get("/api/v1/app/snapshot/" + snapshot +
                                           "?assets=true"))["asset_snapshot_entities"][0]["asset"];
    struct Case {
        const char* range;
        long status;
    };
    const Case cases[] = {
            {"bytes=0-99", 200},   {"bytes=500-", 200},      {"bytes=-10", 200},
            {"bytes=0-5000", 200}, {"bytes=2000-3000", 416}, {"bytes=1000-", 416},
    };
    for (const Case& each : cases) {
        c->extraHeaders = {std::string("Range: ") + each.range};
        Reply reply = c->get("/files/asset/" + asset);
        EXPECT_EQ(reply.status, each.status) << each.range;
        if (each.status == 200) {
            EXPECT_EQ(reply.body, content) << each.range;
        } else {
            EXPECT_EQ(reply.headers["content-range"], "bytes */1000") << each.range;
        }
    }
    // Other replies are whole whatever range is asked.
    c->extraHeaders = {"Range: bytes=5000-"};
    Reply version = c->get("/api/v1/version");
    EXPECT_EQ(version.status, 200);
    EXPECT_TRUE(json::accept(version.body)) << version.body;
}

TEST_P(ServerFixture, ContentWhoseFileWentMissingIsNoLongerOfferedButTakenAgain) {
    auto c = signIn();
    auto [project, first] = uploadProject(*c, "P");
    const std::string content = RandomContent(2000, 6);
    sendFiles(*c, first, {{"a.bin", content}});
    // The stored file is lost while the server is down.
    server->stop();
    for (const auto& entry : std::filesystem::directory_iterator(data.path / "assets"))
        std::filesystem::remove(entry.path());
    restart();
    c = signIn();
    auto [same, second] = uploadProject(*c, "P", first);
    // Offered again by its fingerprint, it is not held: the editor sends it, and it is whole.
    EXPECT_EQ(bridge(*c, second, "a.bin", content).status, 404);
    EXPECT_EQ(c->upload(second, "a.bin", content).status, 200);
    EXPECT_EQ(finish(*c, second).status, 200);
    EXPECT_EQ(download(*c, second), (Files{{"a.bin", content}}));
    EXPECT_EQ(download(*c, first), (Files{{"a.bin", content}})); // the same content, back
}

// --- texts ---------------------------------------------------------------------------------------

TEST_P(ServerFixture, TextsThatAreNotUtf8AreRefusedBeforeAnythingIsRecorded) {
    auto c = signIn();
    auto [project, snapshot] = uploadProject(*c, "Good");
    const std::string latin1 = "Caf\xE9";
    struct Case {
        const char* what;
        std::string path;
        TestClient::Fields fields;
    };
    const Case cases[] = {
            {"project name",
             "/api/v1/app/project/upload",
             {{"name", latin1}, {"description", ""}, {"parent", ""}}},
            {"description",
             "/api/v1/app/project/upload",
             {{"name", "P"}, {"description", latin1}, {"parent", ""}}},
            {"overlong slash in a name",
             "/api/v1/app/project/upload",
             {{"name", "a\xC0\xAF"
                       "b"},
              {"description", ""},
              {"parent", ""}}},
            {"bridge path",
             "/api/v1/app/asset/bridge",
             {{"name", "a"},
              {"checksum", "1"},
              {"size", "1"},
              {"snapshot", snapshot},
              {"path", latin1}}},
    };
    for (const Case& each : cases)
        EXPECT_EQ(c->postForm(each.path, each.fields).status, 400) << each.what;
    EXPECT_EQ(c->upload(snapshot, "models/" + latin1 + ".glb", "content").status, 400);
    EXPECT_TRUE(parse(c->get("/api/v1/app/project/list")).empty()); // "Good" holds no file yet
    ASSERT_EQ(sendFiles(*c, snapshot, {{"Café.tsproj", "{}"}}), 1);
    json projects = parse(c->get("/api/v1/app/project/list"));
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects[0]["name"], "Good");
}

/// What only the SQLite file can hold: PostgreSQL keeps no text that is not UTF-8.
class SqliteServer : public ServerFixture {};

TEST_P(SqliteServer, StoredTextsThatAreNotUtf8AreRepairedWhenTheServerOpens) {
    auto c = signIn();
    auto [project, snapshot] = uploadProject(*c, "Caf");
    ASSERT_EQ(sendFiles(*c, snapshot, {{"menu.txt", "x"}}), 1);
    server->stop();
    {
        // What an earlier release let in.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((data.path / "tessary.db").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(
                          db,
                          "UPDATE projects SET name = CAST(X'436166E9' AS TEXT);"
                          "UPDATE snapshots SET description = CAST(X'4E61EFBFBD20FF' AS TEXT);"
                          "UPDATE snapshot_entries SET path = CAST(X'6D656E75E92E747874' AS TEXT);",
                          nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    restart();
    auto again = client();
    ASSERT_EQ(again->postForm("/auth/login", {{"email", kEmail}, {"password", kPassword}}).status,
              200);
    Reply list = again->get("/api/v1/app/project/list");
    ASSERT_EQ(list.status, 200) << list.body;
    json projects = parse(list);
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects[0]["name"], "Café");
    EXPECT_EQ(projects[0]["snapshot_entities"][0]["description"], "Na\xEF\xBF\xBD \xC3\xBF");
    EXPECT_EQ(download(*again, snapshot), (Files{{"menué.txt", "x"}}));
}

// --- snapshots -------------------------------------------------------------------------------------

TEST_P(ServerFixture, ASnapshotIsListedOnlyOnceFinishedAndIsSealedByTheNextOne) {
    auto c = signIn();
    const Files files = {{"Mall.tsproj", "{}"},
                         {"a.bin", RandomContent(3000, 1)},
                         {"b.bin", RandomContent(4000, 2)}};
    auto listed = [&] {
        std::vector<std::string> ids;
        for (const json& project : parse(c->get("/api/v1/app/project/list"))) {
            for (const json& snapshot : project["snapshot_entities"]) ids.push_back(snapshot["id"]);
        }
        return ids;
    };
    auto [project, first] = uploadProject(*c, "Mall");
    EXPECT_TRUE(listed().empty()); // nothing stored yet
    // An upload cut off after its first files: every file sent so far is stored, but the
    // snapshot was never finished, so it is neither listed nor served.
    ASSERT_EQ(sendFiles(*c, first, {{"Mall.tsproj", "{}"}}, false), 1);
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(c->get("/api/v1/app/snapshot/" + first + "?assets=true").status, 409);
    // A file announced and never sent keeps it from being finished.
    const std::string& missing = files.at("a.bin");
    ASSERT_EQ(bridge(*c, first, "a.bin", missing).status, 404);
    EXPECT_EQ(finish(*c, first).status, 409);

    // The next upload of the project (its parent is the unfinished one) seals the first for good.
    auto [sameProject, second] = uploadProject(*c, "Mall", first);
    EXPECT_EQ(c->upload(first, "a.bin", missing).status, 409);
    EXPECT_EQ(bridge(*c, first, "Mall.tsproj", "{}").status, 409);
    EXPECT_EQ(finish(*c, first).status, 409);
    sendFiles(*c, second, files, false);
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(finish(*c, second).status, 200);
    EXPECT_EQ(listed(), std::vector<std::string>{second});
    EXPECT_EQ(download(*c, second), files);

    // A finished snapshot takes no more files, nor replaced ones; finishing again is no error.
    EXPECT_EQ(finish(*c, second).status, 200);
    EXPECT_EQ(bridge(*c, second, "c.bin", "new").status, 409);
    EXPECT_EQ(c->upload(second, "a.bin", "replaced").status, 409);
    EXPECT_EQ(download(*c, second), files);
    EXPECT_EQ(finish(*c, "nothing").status, 404);
    // A third snapshot seals the second, which stays listed.
    auto [again, third] = uploadProject(*c, "Mall", second);
    EXPECT_EQ(listed(), std::vector<std::string>{second});
}

TESSARY_ON_BOTH_STORES(ServerFixture);
TESSARY_ON_BOTH_STORES(ThrottledSignIn);
TESSARY_ON_BOTH_STORES(ThrottleCounts);
TESSARY_ON_BOTH_STORES(SmallUploads);
TESSARY_ON_BOTH_STORES(LargeSnapshot);
TESSARY_ON_BOTH_STORES(PagedLists);
INSTANTIATE_TEST_SUITE_P(SQLite, SqliteServer, ::testing::Values(StoreKind::SQLite),
                         StoreParamName);

} // namespace
} // namespace Tarn::Server::Testing
