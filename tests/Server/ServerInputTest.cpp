// Bad input of every kind: malformed requests, truncated and oversized bodies, clients that hang
// up mid-upload. Each gets its status, nothing partial is stored, and the server keeps serving.
// Also the checks behind it: upload paths and the command line.

#include "ServerFixture.h"

#include "Server/AssetFiles.h"
#include "Server/ServerCommandLine.h"
#include "Server/UploadPath.h"
#include "Server/Utf8Text.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

namespace Tarn::Server::Testing {
namespace {

using nlohmann::json;

/// Sends raw bytes on a fresh connection and answers the reply's status (0 when the server closed
/// the connection without one). With hangUp the client stops sending at once, as one that
/// disconnects in the middle of a request.
int sendRaw(int port, const std::string& bytes, bool hangUp) {
    // The request goes over a bare socket because an HTTP client library would correct or refuse
    // the very faults these tests need to send.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A reply that never comes must not hang the suite. After 10 seconds without data recv fails,
    // the loop below ends, and the status is taken from whatever has arrived by then.
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        // A refused connection answers -1, apart from the 0 of a connection closed without a
        // reply. Neither kind of expectation in the table below accepts -1, so a server that has
        // stopped listening fails the test.
        return -1;
    }
    std::size_t sent = 0;
    // send may take only part of the bytes, so the loop goes on from where the last call stopped.
    while (sent < bytes.size()) {
        // Without MSG_NOSIGNAL, writing to a connection the server has already closed would raise
        // SIGPIPE and end the whole test process; with it, send just fails.
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        // A failed send is not the end: a server that refuses a request from its headers alone may
        // have replied already, and that reply is still read below.
        if (n <= 0) break; // the server may stop reading early
        sent += static_cast<std::size_t>(n);
    }
    // Only the sending half is shut, so the server sees the end of the input while its reply, if
    // it makes one, can still be received.
    if (hangUp) ::shutdown(fd, SHUT_WR);
    // Read one reply: up to the end of its body, or until the server closes the connection.
    std::string reply;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
        reply.append(buffer, static_cast<std::size_t>(n));
        std::size_t headerEnd = reply.find("\r\n\r\n");
        if (headerEnd == std::string::npos) continue;
        // A reply without a Content-Length counts as having no body and is complete at its blank
        // line.
        std::size_t length = 0;
        std::size_t at = reply.find("Content-Length: ");
        // The header must lie before the blank line, or the same words inside a body would be
        // taken for it. 16 is the length of "Content-Length: "; stoul stops at the line break
        // after the digits.
        if (at != std::string::npos && at < headerEnd) length = std::stoul(reply.substr(at + 16));
        // Some requests do not ask for the connection to be closed, so waiting for the close could
        // last until the timeout. With the blank line at offset 100 and a length of 20, the reply
        // is whole at 124 bytes.
        if (reply.size() >= headerEnd + 4 + length) break;
    }
    ::close(fd);
    // rfind from position 0 tests the beginning only. "HTTP/1.1 413 ..." has its three digits at
    // offset 9 and gives 413; an empty reply or one that begins otherwise gives 0.
    if (reply.rfind("HTTP/1.1 ", 0) != 0) return 0;
    return std::stoi(reply.substr(9, 3));
}

int inputPortOf(const std::string& base) {
    std::size_t colon = base.rfind(':');
    return std::stoi(base.substr(colon + 1));
}

// Builds an upload body with the boundary XyZ, which uploadRequest names in its Content-Type; the
// two must stay the same. Without closed the final delimiter is left out, so the body has the
// announced length and still lacks its end.
std::string multipart(const std::string& snapshot, const std::string& path,
                      const std::string& content, bool closed) {
    std::string body;
    // A part with a null file gets no filename attribute and is a plain form field; the content is
    // sent as a file named "f".
    auto part = [&](const std::string& name, const std::string& value, const char* file) {
        body += "--XyZ\r\nContent-Disposition: form-data; name=\"" + name + "\"";
        if (file) body += std::string("; filename=\"") + file + "\"";
        body += "\r\n\r\n" + value + "\r\n";
    };
    part("snapshot", snapshot, nullptr);
    part("path", path, nullptr);
    part("file", content, "f");
    if (closed) body += "--XyZ--\r\n";
    return body;
}

// The announced length is separate from the body, so a caller can promise more than it sends: half
// a body for a client that hangs up, or no body at all for an oversized one.
std::string uploadRequest(const std::string& cookie, const std::string& body,
                          std::size_t announcedLength) {
    return "POST /tessary-server/api/v1/app/asset/upload HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Connection: close\r\nCookie: " +
           cookie +
           "\r\nContent-Type: multipart/form-data; boundary=XyZ\r\n"
           "Content-Length: " +
           std::to_string(announcedLength) + "\r\n\r\n" + body;
}

class MalformedInput : public ServerFixture {
protected:
    // The limit has to be set in the constructor, because the fixture's SetUp starts the server
    // with these settings. 256 KiB leaves ample room for the 20000 bytes of the good upload and is
    // far below the 64 MiB the oversized request announces.
    MalformedInput() { settings.maxUploadBytes = 256 * 1024; }
};

// Sends the bad requests over one running server and then makes a complete upload with the same
// session, snapshot and path, so damage left by an earlier request would show in the later steps.
TEST_P(MalformedInput, AThousandBadRequestsThenAGoodOneIsServed) {
    auto c = signIn();
    Reply created = c->postForm("/api/v1/app/project/upload",
                                {{"name", "P"}, {"description", ""}, {"parent", ""}});
    ASSERT_EQ(created.status, 200);
    std::string snapshot = json::parse(created.body)["snapshot"]["id"];
    const int port = inputPortOf(base);
    // A fixed seed gives the same bytes in each run. The truncated uploads and the good one at the
    // end share this content.
    const std::string content = RandomContent(20000, 5);
    const std::string full = multipart(snapshot, "a.bin", content, true);
    const std::string unclosed = multipart(snapshot, "a.bin", content, false);
    // Carries the session cookie and a correct length, so a refusal is due to the form's content
    // and not to a missing sign-in or a broken frame.
    auto form = [&](const std::string& path, const std::string& body) {
        return "POST /tessary-server" + path +
               " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
               "Cookie: " +
               c->cookie +
               "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    };

    // Each line in headers must bring its own line break, since only the closing blank line is
    // added here. No cookie is sent.
    auto head = [](const char* method, const std::string& path, const std::string& headers) {
        return std::string(method) + " /tessary-server" + path + " HTTP/1.1\r\nHost: x\r\n" +
               headers + "\r\n";
    };
    auto repeat = [](const std::string& line, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) text += line;
        return text;
    };
    // Each chunk is hexadecimal 400, or 1024 bytes, and a chunk of size 0 ends the body. The 40
    // chunks used below make 40960 bytes, a total no header announces, so the server can only find
    // it by counting what arrives.
    auto chunks = [](int count) {
        std::string body;
        for (int i = 0; i < count; ++i) body += "400\r\n" + std::string(1024, 'a') + "\r\n";
        return body + "0\r\n\r\n";
    };
    // The unknown part stands before an otherwise complete and valid upload, so its name is the
    // only reason to refuse the request.
    const std::string withOtherPart =
            "--XyZ\r\nContent-Disposition: form-data; name=\"other\"\r\n\r\nx\r\n" + full;

    // One way to be wrong: the label for the failure message, the bytes to send, and a test of the
    // status sendRaw answers. hangUp comes last with a default so that most entries can leave it
    // out.
    struct Kind {
        const char* what;
        std::string bytes;
        std::function<bool(int)> expected;
        bool hangUp = false;
    };
    // For input so broken that the server may either answer with an error or just close the
    // connection; both count as refusal.
    auto refused = [](int status) { return status == 0 || status >= 400; };
    // Answers a predicate that holds its own copy of the wanted status, so it stays valid after
    // this call has returned.
    auto exactly = [](int wanted) { return [wanted](int status) { return status == wanted; }; };
    // The table is built after the sign-in and the new project because its requests contain the
    // cookie and the snapshot's id. Entries that hang up stop short of a complete request; without
    // the end of input the server would wait for the rest. The oversized upload and the megabyte
    // sign-in send no body at all, so their 413 must come from the announced length.
    const Kind kinds[] = {
            {"garbage line", "GARBAGE\r\n\r\n", refused},
            {"binary junk", RandomContent(3000, 9), refused, true},
            {"unknown version", "GET /tessary-server/api/v1/version HTTP/9.9\r\n\r\n", refused},
            {"header without colon",
             "GET /tessary-server/auth/ping HTTP/1.1\r\nHost: x\r\nNo colon here\r\n\r\n", refused},
            {"huge address", "GET /tessary-server/" + std::string(20000, 'a') + " HTTP/1.1\r\n\r\n",
             refused},
            {"hang-up mid-upload",
             uploadRequest(c->cookie, full.substr(0, full.size() / 2), full.size()), refused, true},
            {"multipart without its end", uploadRequest(c->cookie, unclosed, unclosed.size()),
             exactly(400)},
            {"oversized body", uploadRequest(c->cookie, "", 64u << 20), exactly(413)},
            {"bad chunk",
             "POST /tessary-server/api/v1/app/asset/upload HTTP/1.1\r\nHost: x\r\n"
             "Cookie: " +
                     c->cookie +
                     "\r\nContent-Type: multipart/form-data; boundary=XyZ\r\n"
                     "Transfer-Encoding: chunked\r\n\r\nzz\r\n",
             refused, true},
            {"not multipart", form("/api/v1/app/asset/upload", "snapshot=" + snapshot),
             exactly(400)},
            {"parent path",
             form("/api/v1/app/asset/bridge",
                  "name=a&checksum=1&size=1&snapshot=" + snapshot + "&path=..%2Fa"),
             exactly(400)},
            {"unknown snapshot",
             "GET /tessary-server/api/v1/app/snapshot/%2E%2E%2F HTTP/1.1\r\n"
             "Host: x\r\nConnection: close\r\nCookie: " +
                     c->cookie + "\r\n\r\n",
             exactly(404)},
            {"no session",
             "GET /tessary-server/api/v1/app/project/list HTTP/1.1\r\nHost: x\r\n"
             "Connection: close\r\n\r\n",
             exactly(401)},
            {"wrong method",
             "DELETE /tessary-server/api/v1/app/project/list HTTP/1.1\r\nHost: x\r\n"
             "Connection: close\r\n\r\n",
             exactly(405)},
            {"nothing at all", "", refused, true},
            {"too many headers", head("GET", "/api/v1/version", repeat("X-A: b\r\n", 150)),
             exactly(431)},
            {"one huge header",
             head("GET", "/api/v1/version", "X-A: " + std::string(40000, 'b') + "\r\n"),
             exactly(431)},
            {"chunked sign-in beyond the small body limit",
             head("POST", "/auth/login", "Transfer-Encoding: chunked\r\n") + chunks(40),
             exactly(413)},
            {"chunked body on a GET",
             head("GET", "/api/v1/version", "Transfer-Encoding: chunked\r\n") + chunks(40),
             exactly(400)},
            {"sign-in announcing a megabyte",
             head("POST", "/auth/login", "Content-Length: 1048576\r\n"), exactly(413)},
            {"project name not UTF-8",
             form("/api/v1/app/project/upload", "name=Caf%E9&description=&parent="), exactly(400)},
            {"path not UTF-8",
             form("/api/v1/app/asset/bridge",
                  "name=a&checksum=1&size=1&snapshot=" + snapshot + "&path=a%FF.bin"),
             exactly(400)},
            {"unknown multipart part",
             uploadRequest(c->cookie, withOtherPart, withOtherPart.size()), exactly(400)},
    };
    constexpr int kRequests = 1000;
    for (int i = 0; i < kRequests; ++i) {
        // The kinds take turns, so each one follows a different one and leftovers of one request
        // can disturb the next. With 23 kinds, 1000 requests send each at least 43 times, and the
        // first 11 once more.
        const Kind& kind = kinds[i % std::size(kinds)];
        int status = sendRaw(port, kind.bytes, kind.hangUp);
        ASSERT_TRUE(kind.expected(status)) << kind.what << " answered " << status;
    }

    // These counts must come before the good upload, which stores a file of its own. Zero in both
    // folders shows that no broken upload was kept as an asset or left behind as a temporary file.
    EXPECT_EQ(CountFiles(data.path / "assets"), 0);
    EXPECT_EQ(CountFiles(data.path / "tmp"), 0);
    // The session has to outlast the bad requests too, as many of them carried its cookie.
    EXPECT_EQ(c->get("/auth/ping").status, 200);
    EXPECT_EQ(c->upload(snapshot, "a.bin", content).status, 200);
    EXPECT_EQ(c->postForm("/api/v1/app/project/finish", {{"snapshot", snapshot}}).status, 200);
    Reply listed = c->get("/api/v1/app/snapshot/" + snapshot + "?assets=true");
    json files = json::parse(listed.body)["asset_snapshot_entities"];
    // Exactly one entry: the failed uploads to the same path left no record in the snapshot.
    ASSERT_EQ(files.size(), 1u);
    // Fetches the file by the asset id from the listing and compares every byte, which covers the
    // way from upload through record to download.
    EXPECT_EQ(c->get("/files/asset/" + files[0]["asset"].get<std::string>()).body, content);
}

TEST(UploadPath, AcceptsOnlyRelativeSlashSeparatedPaths) {
    // Dots are refused only as a whole segment: "..hidden/a..b" passes and "a/.." does not. The
    // string with a zero byte needs its explicit length 3, or it would end at the zero and be the
    // valid path "a". The length limit counts bytes and is tried at its exact value and one above.
    // The last literal is split because "\xAFb" would be read as one longer hex escape.
    const std::pair<std::string, bool> cases[] = {
            {"Mall.tsproj", true},
            {"models/floor 2/chair.glb", true},
            {"..hidden/a..b", true},
            {"", false},
            {"/abs", false},
            {"..", false},
            {"a/../b", false},
            {"a/..", false},
            {"./a", false},
            {"a//b", false},
            {"a/", false},
            {"a\\b", false},
            {"C:/x", false},
            {"c:x", false},
            // A colon anywhere: the editor would refuse to write the file, failing its download.
            {"notes/10:30.txt", false},
            {"a:b", false},
            {std::string("a\0b", 3), false},
            {"a\nb", false},
            {std::string(kMaxUploadPathBytes, 'a'), true},
            {std::string(kMaxUploadPathBytes + 1, 'a'), false},
            {"caf\xC3\xA9/menu.txt", true},
            {"caf\xE9/menu.txt", false},
            {"a\xC0\xAF"
             "b",
             false},
    };
    for (const auto& [path, valid] : cases) EXPECT_EQ(IsValidUploadPath(path), valid) << path;
}

TEST(Utf8Text, TellsWellFormedTextAndRepairsTheRestAsLatin1) {
    // The invalid entries cover the separate ways UTF-8 can break; the two at U+10FFFF and just
    // above it mark the upper border.
    const std::pair<std::string, bool> cases[] = {
            {"", true},
            {"plain", true},
            {"Caf\xC3\xA9", true},
            {"\xF0\x9F\x98\x80", true},  // U+1F600
            {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
            {"Caf\xE9", false},          // Latin-1
            {"\x80", false},             // a continuation byte alone
            {"\xE2\x82", false},         // cut short
            {"\xC0\xAF", false},         // overlong '/'
            {"\xE0\x80\xAF", false},     // overlong '/'
            {"\xED\xA0\x80", false},     // a surrogate
            {"\xF4\x90\x80\x80", false}, // above U+10FFFF
            {"\xFF", false},
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(IsValidUtf8(text), valid) << text;
        // Repair runs on valid and invalid text alike: its result must be valid UTF-8 in either
        // case, and valid text must come back unchanged, so it can be applied without a check
        // first.
        std::string repaired = RepairUtf8(text);
        EXPECT_TRUE(IsValidUtf8(repaired)) << text;
        if (valid) {
            EXPECT_EQ(repaired, text);
        }
    }
    // The Latin-1 byte E9 is U+00E9, which UTF-8 writes as C3 A9.
    EXPECT_EQ(RepairUtf8("Caf\xE9"), "Caf\xC3\xA9");
    // E2 82 begins a three-byte character that the "!" cuts short. Both bytes are then taken as
    // Latin-1 characters of their own, E2 becoming C3 A2 and 82 becoming C2 82, while the "!" is
    // kept.
    EXPECT_EQ(RepairUtf8("\xE2\x82!"), "\xC3\xA2\xC2\x82!");
}

TEST(ServerCommandLine, ReadsOptionsAndRefusesWhatItDoesNotKnow) {
    std::string error;
    // The brackets keep the colons of an IPv6 address apart from the one before the port, and are
    // dropped from the host. A version may begin with "v", and the number after its dash is the
    // fourth part.
    auto line = ServerCommandLine::parse({"--data", "/d", "--listen", "[::1]:8080", "--latest",
                                          "v1.7.0-0", "--minimum", "1.6.4-4", "--max-upload", "99"},
                                         error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->settings.host, "::1");
    EXPECT_EQ(line->settings.port, 8080);
    EXPECT_EQ(line->settings.latest, (VersionNumber{1, 7, 0, 0}));
    EXPECT_EQ(line->settings.minimum, (VersionNumber{1, 6, 4, 4}));
    EXPECT_EQ(line->settings.maxUploadBytes, 99u);

    // Adding a user needs the data folder but no address to listen on, unlike serving.
    auto user = ServerCommandLine::parse({"add-user", "a@b.org", "--data", "/d"}, error);
    ASSERT_TRUE(user) << error;
    EXPECT_EQ(user->command, ServerCommandLine::Command::AddUser);
    EXPECT_EQ(user->email, "a@b.org");
    EXPECT_TRUE(user->settings.database.empty()); // the data folder's SQLite file
    EXPECT_FALSE(user->administrator);
    auto administrator =
            ServerCommandLine::parse({"add-user", "a@b.org", "--admin", "--data", "/d"}, error);
    ASSERT_TRUE(administrator) << error;
    EXPECT_TRUE(administrator->administrator);
    // Serving takes no such flag.
    EXPECT_FALSE(ServerCommandLine::parse({"--data", "/d", "--listen", "127.0.0.1:1", "--admin"},
                                          error));

    auto team = ServerCommandLine::parse({"--data", "/shared", "--listen", "127.0.0.1:1",
                                          "--database", "postgresql://tessary@db.example.org/t",
                                          "--staff-domain", "example.org"},
                                         error);
    ASSERT_TRUE(team) << error;
    EXPECT_EQ(team->settings.database, "postgresql://tessary@db.example.org/t");
    EXPECT_EQ(team->settings.staffDomain, "example.org");

    // Each line has one thing missing or wrong, so that fault alone must make parse fail. 65536 is
    // one above the highest port, "1.2.3" lacks the fourth number of a version, and in the
    // add-user line an option stands where the address belongs.
    const std::vector<std::string> refused[] = {
            {"--listen", "127.0.0.1:80"},              // no data folder
            {"--data", "/d"},                          // nowhere to listen
            {"--data", "/d", "--listen", "127.0.0.1"}, // no port
            {"--data", "/d", "--listen", "::1:80"},    // IPv6 without brackets
            {"--data", "/d", "--listen", "127.0.0.1:65536"},
            {"--data", "/d", "--listen", "127.0.0.1:1", "--latest", "1.2.3"},
            {"--data", "/d", "--listen", "127.0.0.1:1", "--tls-cert", "c.pem"}, // no key
            {"--data", "/d", "--listen", "127.0.0.1:1", "--password", "x"},
            {"add-user", "--data", "/d"},
            // Sizes go over the protocol as 32-bit numbers: no file of 4 GiB or more.
            {"--data", "/d", "--listen", "127.0.0.1:1", "--max-upload", "4294967296"},
            {"--data", "/d", "--listen", "127.0.0.1:1", "--max-upload", "0"},
            // Only a PostgreSQL connection string names another store.
            {"--data", "/d", "--listen", "127.0.0.1:1", "--database", "/d/other.db"},
            {"--data", "/d", "--listen", "127.0.0.1:1", "--database", "mysql://h/db"},
            {"--data", "/d", "--listen", "127.0.0.1:1", "--staff-domain", "@example.org"},
            {"--data", "/d", "--listen", "127.0.0.1:1", "--staff-domain", ""},
    };
    for (const auto& args : refused) {
        // The last argument labels a failure; in most of these lines it is the faulty value.
        EXPECT_FALSE(ServerCommandLine::parse(args, error)) << args.back();
    }
    // 4294967295 is 2^32 - 1, the largest size 32 bits can hold; the refused 4294967296 above is
    // the next number, so the limit is tested on both sides.
    EXPECT_TRUE(ServerCommandLine::parse(
            {"--data", "/d", "--listen", "127.0.0.1:1", "--max-upload", "4294967295"}, error));
    // A server set up in code is held to the same limit.
    ServerSettings settings;
    settings.dataDir = std::filesystem::temp_directory_path() / "tessary-never-made";
    // 5 GiB, or 5368709120 bytes. The cast comes first because shifting a plain int that far would
    // overflow.
    settings.maxUploadBytes = std::uint64_t(5) << 30;
    EXPECT_FALSE(ContentServer(settings).open());
    // open must refuse the settings before it touches the disk: a rejected server leaves no data
    // folder behind.
    EXPECT_FALSE(std::filesystem::exists(settings.dataDir));
}

TEST(AssetFiles, TheCleanUpLeavesWhatIsNewerThanItself) {
    // An unrecorded file that came before the clean-up began is what a killed run left; one
    // that came after is another's upload on its way to its record.
    TemporaryFolder data;
    AssetFiles files;
    ASSERT_TRUE(files.open(data.path));
    // The stream is a temporary, closed at the end of the statement, so the 7 bytes of "content"
    // and the file's time are settled before the next step.
    auto write = [&](const std::filesystem::path& path) { std::ofstream(path) << "content"; };
    write(files.pathOf("left-behind"));
    write(data.path / "tmp" / "upload-old");
    // The pauses on both sides of the start time keep the files' times clearly before or after it,
    // even where the file system records time coarsely.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const AssetFiles::Time start = AssetFiles::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    write(files.pathOf("arriving"));
    write(data.path / "tmp" / "upload-new");
    write(files.pathOf("recorded"));
    // Of the three files beside each other only "left-behind" is both unnamed and older than the
    // start, so the count is 1.
    EXPECT_EQ(files.removeUnreferenced({"recorded"}, start), 1);
    EXPECT_EQ(files.removeTemporaries(start), 1);
    EXPECT_FALSE(std::filesystem::exists(files.pathOf("left-behind")));
    EXPECT_TRUE(std::filesystem::exists(files.pathOf("arriving")));
    EXPECT_TRUE(std::filesystem::exists(files.pathOf("recorded")));
    EXPECT_TRUE(std::filesystem::exists(data.path / "tmp" / "upload-new"));
    // holds compares the size as well as the name: "content" is 7 bytes, so asking for 8 fails
    // although the file is there.
    EXPECT_TRUE(files.holds("recorded", 7));
    EXPECT_FALSE(files.holds("recorded", 8));
}

TEST(AssetFiles, AnEndedServersTemporariesGoAndAFileItHadMovedAsideComesBackWhenNamed) {
    // Two servers share the folders; a third ended while it was removing files it had moved
    // aside: one that something names comes back, the rest goes with its folder.
    TemporaryFolder data;
    // Held by pointer so that the test can end this server halfway while the second one goes on.
    auto first = std::make_unique<AssetFiles>();
    AssetFiles second;
    ASSERT_TRUE(first->open(data.path));
    ASSERT_TRUE(second.open(data.path));
    // Two objects over one data folder, even in one process, must have different instance names;
    // each name is also that of the server's own folder under tmp.
    EXPECT_NE(first->instance(), second.instance());
    EXPECT_TRUE(second.instanceRuns(first->instance()));
    // The remains of the ended server are written by hand. Its server.lock is an ordinary file
    // that no running server keeps, so the file's mere presence must not make the folder count as
    // in use.
    const std::filesystem::path ended = data.path / "tmp" / "ended-server";
    std::filesystem::create_directories(ended);
    std::ofstream(ended / "server.lock") << "process 1\n";
    std::ofstream(ended / "upload-123") << "half";
    std::ofstream(ended / "aside-named") << "named content";
    std::ofstream(ended / "aside-unnamed") << "unnamed content";
    // Asked with the asset's name, without the "aside-" that the moved file carries.
    auto inUse = [](const std::string& name) { return name == "named"; };
    std::vector<std::string> endedInstances;
    EXPECT_EQ(second.removeTemporaries(AssetFiles::now(), &endedInstances, inUse), 1);
    EXPECT_EQ(endedInstances, std::vector<std::string>{"ended-server"});
    EXPECT_FALSE(std::filesystem::exists(ended));
    // "named content" is 13 bytes: the file is back under its asset name with its full content,
    // not as an empty or partial copy.
    EXPECT_TRUE(second.holds("named", 13));
    EXPECT_FALSE(std::filesystem::exists(second.pathOf("unnamed")));
    // A running server's folder stays; an ended one's is no longer running.
    const std::string firstInstance = first->instance();
    // The first server still runs, so its folder must survive a clean-up by its neighbour. The
    // list of ended instances is optional, and null leaves it out.
    EXPECT_EQ(second.removeTemporaries(AssetFiles::now(), nullptr, inUse), 0);
    EXPECT_TRUE(std::filesystem::exists(data.path / "tmp" / firstInstance));
    // Destroying the object ends the first server. Its name was copied beforehand, since it is
    // still needed for the question that follows.
    first.reset();
    EXPECT_FALSE(second.instanceRuns(firstInstance));
    // A file is removed unless something names it once it is out of the way.
    EXPECT_FALSE(second.removeUnlessUsed("named", inUse));
    // After the refusal the file must be in its place again and whole, because the use is checked
    // once it has been moved aside.
    EXPECT_TRUE(second.holds("named", 13));
    EXPECT_TRUE(second.removeUnlessUsed("named", [](const std::string&) { return false; }));
    EXPECT_FALSE(std::filesystem::exists(second.pathOf("named")));
    // The answer tells whether a file was removed, so a name with no file gives false and is no
    // failure.
    EXPECT_FALSE(second.removeUnlessUsed("never-there", inUse));
}

TEST(ContentServer, PlainHttpOnlyOnLoopbackAddresses) {
    const std::pair<const char*, bool> hosts[] = {
            {"127.0.0.1", true}, {"127.8.9.10", true}, {"::1", true}, {"localhost", true},
            {"0.0.0.0", false},  {"10.0.0.1", false},  {"::", false}, {"example.org", false},
    };
    for (auto [host, loopback] : hosts)
        EXPECT_EQ(ContentServer::isLoopbackHost(host), loopback) << host;

    TemporaryFolder data;
    ServerSettings settings;
    settings.dataDir = data.path;
    settings.host = "0.0.0.0";
    ContentServer server(settings);
    // The address is not judged here: open succeeds with the settings, and it is bind that refuses
    // plain HTTP on a public address, answering -1 in place of a port.
    ASSERT_TRUE(server.open());
    EXPECT_EQ(server.bind(), -1);
}

// A TEST_P suite has no runs until it is given parameters. Only MalformedInput needs them; the
// other tests here are plain TESTs and run once.
TESSARY_ON_BOTH_STORES(MalformedInput);

} // namespace
} // namespace Tarn::Server::Testing
