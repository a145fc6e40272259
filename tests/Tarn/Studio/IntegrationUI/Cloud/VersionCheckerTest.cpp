/*
 * Checks how versions are ordered, how the running version is judged against a server's minimum,
 * and what remains known when the reply is unusable. The first checker tests feed VersionChecker a
 * canned reply through the address in TestServices, then read its versions and the captured log.
 * The later ones put the same question to a content server set up by ServerFixture, with default
 * settings or a raised minimum. The cases are built around a running version of 1.6.4-4, so they
 * have to move along with it.
 */
#include "CloudTestSupport.h"
#include "Http/FakeServer.h"
#include "ServerFixture.h"

#include "Tarn/Studio/IntegrationUI/Cloud/VersionChecker.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace Tarn::Studio::IntegrationUI {
namespace {

using Http::Testing::FakeServer;
using Http::Testing::RequestHeader;
using Http::Testing::RequestHeadLines;
using Testing::CapturedLog;
using Testing::TestServices;
using Testing::VersionReply;

// The smaller version often has the larger lower fields, so that an earlier field must win on its
// own: 1.6.4-99 still sorts before 1.6.5-0.
TEST(SoftwareVersion, OrdersByMajorMinorPatchThenFix) {
    EXPECT_LT((SoftwareVersion{1, 6, 4, 4}), (SoftwareVersion{1, 6, 4, 5}));
    EXPECT_LT((SoftwareVersion{1, 6, 4, 99}), (SoftwareVersion{1, 6, 5, 0}));
    EXPECT_LT((SoftwareVersion{1, 5, 9, 99}), (SoftwareVersion{1, 6, 0, 0}));
    EXPECT_LT((SoftwareVersion{0, 99, 99, 99}), (SoftwareVersion{1, 0, 0, 0}));
    EXPECT_EQ((SoftwareVersion{1, 6, 4, 4}).text(), "v1.6.4-4");
}

TEST(VersionChecker, ComparesTheRunningVersionWithTheServersMinimum) {
    struct Case {
        SoftwareVersion latest;
        SoftwareVersion minimum;
        int status;
        // The expected verdict: true when the minimum is not above 1.6.4-4, equality included. The
        // latest version is newer in each case and does not affect it.
        bool valid;
    };
    const Case cases[] = {
            {{1, 7, 0, 0}, {1, 6, 4, 4}, 200, true},
            {{1, 7, 0, 0}, {1, 6, 4, 5}, 200, false}, // the fix number decides
            {{1, 7, 0, 0}, {1, 6, 5, 0}, 200, false},
            {{1, 7, 0, 0}, {1, 5, 9, 99}, 200, true},
            {{1, 7, 0, 0}, {1, 6, 4, 4}, 404, true}, // the status is not examined
            {{1, 7, 0, 0}, {1, 6, 4, 4}, 500, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minimum.text() + " " + std::to_string(c.status));
        std::string body = VersionReply(c.latest, c.minimum);
        FakeServer server([&](const std::string&) { return FakeServer::Reply(c.status, body); });
        TestServices test;
        test.address = server.address();
        CapturedLog log;
        VersionChecker checker(test.services);
        EXPECT_EQ(checker.IsValid(), c.valid);
        EXPECT_EQ(checker.latest(), c.latest);
        EXPECT_EQ(checker.minimum(), c.minimum);
        const std::string line =
                std::string("Studio::IntegrationUI::VersionChecker::IsValid() -> ") +
                (c.valid ? "success" : "failed") +
                ", current : v1.6.4-4, latest : " + c.latest.text() +
                ", minimum : " + c.minimum.text();
        EXPECT_TRUE(log.contains(line)) << line;

        // Asked once per run; a forced recheck asks again.
        EXPECT_EQ(checker.Recheck(false), c.valid);
        EXPECT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(checker.Recheck(true), c.valid);
        ASSERT_EQ(server.requests().size(), 2u);
        EXPECT_EQ(RequestHeadLines(server.requests()[0])[0],
                  "GET /tessary-server/api/v1/version HTTP/1.1");
        // Starts at -1 so that the expected 0 has to be written by RequestHeader as the number of
        // Cookie headers found.
        int cookies = -1;
        RequestHeader(server.requests()[0], "Cookie", &cookies);
        EXPECT_EQ(cookies, 0);
    }
}

TEST(VersionChecker, AnUnreachableServerOrAnUnusableReplyKeepsTheKnownVersions) {
    // The empty entry stands for the unreachable server. The others are not JSON, lack fields, or
    // give one fix number as a string; that last one spoils the whole reply, so latest does not
    // become 2.0.0-0.
    const std::string replies[] = {"", "<html>", R"({"latest":{"major":2},"minimum":{}})",
                                   R"({"latest":{"major":2,"minor":0,"patch":0,"fix":"0"},)"
                                   R"("minimum":{"major":1,"minor":0,"patch":0,"fix":0}})"};
    for (const std::string& reply : replies) {
        SCOPED_TRACE(reply);
        FakeServer server([&](const std::string&) { return FakeServer::Reply(200, reply); });
        TestServices test;
        // Nothing is expected to listen on port 1 of the loopback, so the connection fails; the
        // fake server is left unused in this case.
        test.address = reply.empty() ? "http://127.0.0.1:1" : server.address();
        CapturedLog log;
        VersionChecker checker(test.services);
        // A minimum of 1.0.0-0 would accept 1.6.4-4, so the refusal comes from the failed update
        // and not from the comparison. The check still counts as done.
        EXPECT_FALSE(checker.IsValid());
        EXPECT_TRUE(checker.isChecked());
        EXPECT_EQ(checker.latest(), (SoftwareVersion{1, 0, 0, 0}));
        EXPECT_EQ(checker.minimum(), (SoftwareVersion{1, 0, 0, 0}));
        // Only the start of the message is compared, as the status code that follows depends on
        // the case.
        EXPECT_TRUE(log.contains("Studio::IntegrationUI::VersionChecker::update() -> failed to "
                                 "update version, status_code : "));
    }
}

// --- against the content server ----------------------------------------------------------------

class VersionCheckerServer : public Server::Testing::ServerFixture {
protected:
    TestServices test;
    void SetUp() override {
        ServerFixture::SetUp();
        // The checker adds /tessary-server to its request path itself, so the suffix is cut off
        // here. The base SetUp must run first, because base is read from it, and base must end in
        // that suffix.
        test.address = base.substr(0, base.size() - std::string("/tessary-server").size());
    }
};

class VersionCheckerNewerMinimum : public VersionCheckerServer {
protected:
    // Set in the constructor because GoogleTest runs it before SetUp, so the settings are in place
    // when the base fixture reads them.
    VersionCheckerNewerMinimum() {
        settings.latest = {1, 7, 0, 0};
        settings.minimum = {1, 6, 4, 5};
    }
};

TEST_P(VersionCheckerServer, TheServersDefaultVersionsAcceptThisRelease) {
    VersionChecker checker(test.services);
    EXPECT_TRUE(checker.IsValid());
    // Ties the server's default latest version to kCurrentVersion: raising one without the other
    // fails here.
    EXPECT_EQ(checker.latest(), kCurrentVersion);
}

// The minimum is a single fix above the running 1.6.4-4, the smallest step that must refuse it.
TEST_P(VersionCheckerNewerMinimum, ANewerMinimumRefusesThisRelease) {
    VersionChecker checker(test.services);
    EXPECT_FALSE(checker.IsValid());
    EXPECT_EQ(checker.latest(), (SoftwareVersion{1, 7, 0, 0}));
    EXPECT_EQ(checker.minimum(), (SoftwareVersion{1, 6, 4, 5}));
}

// TEST_P cases run only for an instantiated suite, and the derived fixture is a suite of its own,
// so each needs its line.
TESSARY_ON_SQLITE(VersionCheckerServer);
TESSARY_ON_SQLITE(VersionCheckerNewerMinimum);

} // namespace
} // namespace Tarn::Studio::IntegrationUI
