// Requests per second of the content server over loopback from one client thread: sign-ins,
// version checks and small downloads, each on one kept connection and with a new connection per
// request; the slowest reply on a kept connection is reported as max_ms. A last case starts the
// server program, signs in 32 accounts at once and reports the program's peak memory (peak_MiB).

#include "Server/ContentServer.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Tarn::Server;
using Clock = std::chrono::steady_clock;

// signInRequest repeats this account and password in form encoding (%40 for @, %20 for a space),
// so a change here needs the same change there.
constexpr const char* kEmail = "bench@example.org";
constexpr const char* kPassword = "request bench password";

/// A blocking loopback HTTP/1.1 client of the least cost: one request, then its whole reply.
class Connection {
public:
    explicit Connection(int port) : mPort(port) { open(); }
    ~Connection() {
        if (mFd >= 0) ::close(mFd);
    }

    // Also serves to reconnect: the old socket is closed first, and the cookie is kept.
    void open() {
        if (mFd >= 0) ::close(mFd);
        mFd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Sends small requests at once instead of holding them back until earlier data is
        // acknowledged, which would distort the times.
        int one = 1;
        ::setsockopt(mFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // A reply that stalls for 10 s makes recv fail, so exchange returns 0 instead of hanging
        // the run.
        timeval timeout{10, 0};
        ::setsockopt(mFd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(mPort));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(mFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(mFd);
            // Marks that there is no connection: the destructor then closes nothing, and exchange
            // returns 0.
            mFd = -1;
        }
    }
    // A copy would close the same descriptor a second time.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// The reply's status, 0 when none came; its body in body.
    int exchange(const std::string& request, std::string* body = nullptr) {
        // A server ends a kept connection after many requests, as it says in its last reply.
        if (mClosing) {
            // The caller's clock is already running, so this reconnect counts towards that
            // request's time.
            open();
            mClosing = false;
        }
        // The request must go out in a single send; a short count is a failure. MSG_NOSIGNAL turns
        // a connection closed by the server into an error instead of a signal that would end the
        // program.
        if (mFd < 0 || ::send(mFd, request.data(), request.size(), MSG_NOSIGNAL) !=
                               static_cast<ssize_t>(request.size())) {
            return 0;
        }
        std::string reply;
        std::size_t headEnd = std::string::npos;
        std::size_t total = 0;
        char buffer[65536];
        while (true) {
            // The full length is unknown until the head has arrived, so both conditions are needed
            // before reading stops.
            if (headEnd != std::string::npos && reply.size() >= total) break;
            ssize_t n = ::recv(mFd, buffer, sizeof buffer, 0);
            // Zero means the server closed the connection before the reply was whole; a negative
            // count is an error or the timeout.
            if (n <= 0) return 0;
            reply.append(buffer, static_cast<std::size_t>(n));
            // The search covers all that has been received, so a blank line split between two
            // reads is still found. It stops once the head's end is known.
            if (headEnd == std::string::npos &&
                (headEnd = reply.find("\r\n\r\n")) != std::string::npos) {
                // Only a match inside the head counts, and a missing header means an empty body.
                // With the head ending at 120 and a length of 4,096, the total is 120 + 4 + 4,096
                // = 4,220.
                std::size_t at = reply.find("Content-Length: ");
                total = headEnd + 4 + (at < headEnd ? std::stoul(reply.substr(at + 16)) : 0);
            }
        }
        if (body) *body = reply.substr(headEnd + 4, total - headEnd - 4);
        mClosing = reply.find("Connection: close\r\n") < headEnd;
        // Keeps the first cookie only, as name=value without the attributes after the semicolon.
        // It is not sent by itself: callers write it into their requests.
        if (reply.find("Set-Cookie: ") != std::string::npos && cookie.empty()) {
            std::size_t at = reply.find("Set-Cookie: ") + 12;
            cookie = reply.substr(at, reply.find(';', at) - at);
        }
        // The three digits follow "HTTP/1.1 ", which is nine characters long.
        return std::stoi(reply.substr(9, 3));
    }

    std::string cookie;

private:
    int mPort;
    int mFd = -1;
    // Set from the last reply and acted on at the next exchange, which opens a new connection
    // first.
    bool mClosing = false;
};

/// The sign-in of the bench account, or of the account "benchN@example.org".
std::string signInRequest(int account = -1) {
    std::string name = account < 0 ? "bench" : "bench" + std::to_string(account);
    std::string form = "email=" + name + "%40example.org&password=request%20bench%20password";
    return "POST /tessary-server/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(form.size()) + "\r\n\r\n" + form;
}

// HTTP/1.1 keeps connections open by default, so only the other case needs a header.
std::string getRequest(const std::string& path, const std::string& cookie, bool keepAlive) {
    std::string request = "GET /tessary-server" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!cookie.empty()) request += "Cookie: " + cookie + "\r\n";
    if (!keepAlive) request += "Connection: close\r\n";
    return request + "\r\n";
}

/// One server for the whole run, with an account and one small asset (4 KiB).
struct BenchServer {
    fs::path data =
            fs::temp_directory_path() / ("tessary-request-bench-" + std::to_string(::getpid()));
    std::unique_ptr<ContentServer> server;
    std::thread serving;
    int port = -1;
    std::string cookie;
    std::string assetPath;

    // Signs in, creates a project and uploads one file, each step using what the reply before it
    // gave. An early return leaves the port, cookie or asset path unset, which RunRequests checks.
    BenchServer() {
        fs::remove_all(data);
        ServerSettings settings;
        settings.dataDir = data;
        server = std::make_unique<ContentServer>(settings);
        if (!server->open()) return;
        server->addAccount(kEmail, kPassword);
        port = server->bind();
        serving = std::thread([this] { server->run(); });
        while (!server->isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Connection c(port);
        if (c.exchange(signInRequest()) != 200) return;
        cookie = c.cookie;
        std::string body;
        std::string form = "name=Bench&description=&parent=";
        c.exchange(
                "POST /tessary-server/api/v1/app/project/upload HTTP/1.1\r\nHost: x\r\nCookie: " +
                        cookie +
                        "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                        "Content-Length: " +
                        std::to_string(form.size()) + "\r\n\r\n" + form,
                &body);
        // The snapshot object is found first so that the id taken is the one after it, not an
        // earlier id in the reply.
        std::size_t at = body.find("\"snapshot\":{");
        at = body.find("\"id\":\"", at) + 6;
        std::string snapshot = body.substr(at, body.find('"', at) - at);
        std::string content(4096, 'x');
        std::string multipart =
                "--B\r\nContent-Disposition: form-data; name=\"snapshot\"\r\n\r\n" + snapshot +
                "\r\n--B\r\nContent-Disposition: form-data; name=\"path\"\r\n\r\nsmall.bin\r\n"
                "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"small.bin\"\r\n"
                "Content-Type: application/octet-stream\r\n\r\n" +
                content + "\r\n--B--\r\n";
        c.exchange("POST /tessary-server/api/v1/app/asset/upload HTTP/1.1\r\nHost: x\r\nCookie: " +
                           cookie +
                           "\r\nContent-Type: multipart/form-data; boundary=B\r\nContent-Length: " +
                           std::to_string(multipart.size()) + "\r\n\r\n" + multipart,
                   &body);
        at = body.find("\"asset\":\"") + 9;
        assetPath = "/files/asset/" + body.substr(at, body.find('"', at) - at);
    }
    ~BenchServer() {
        // The server may have failed to open, in which case no thread was started and there is
        // nothing to join.
        if (server) server->stop();
        if (serving.joinable()) serving.join();
        server.reset();
        fs::remove_all(data);
    }
};

// Made at the first call and shared by the cases that go through RunRequests, so its set-up falls
// outside their timed loops.
BenchServer& Server() {
    static BenchServer server;
    return server;
}

/// Runs one kind of request, on a kept connection (range 0 = 1) or a new one each time.
template <class MakeRequest> void RunRequests(benchmark::State& state, MakeRequest makeRequest) {
    BenchServer& s = Server();
    // "/files/asset/" alone is 13 characters, so a path no longer than that carries no asset id.
    if (s.port < 0 || s.cookie.empty() || s.assetPath.size() <= 13) {
        state.SkipWithError("the server did not start");
        return;
    }
    const bool keepAlive = state.range(0) == 1;
    // Built once before the loop, so that composing the text is not timed.
    const std::string request = makeRequest(s, keepAlive);
    std::unique_ptr<Connection> kept = keepAlive ? std::make_unique<Connection>(s.port) : nullptr;
    double slowest = 0;
    bool ok = true;
    for (auto _ : state) {
        auto start = Clock::now();
        int status;
        if (keepAlive) {
            status = kept->exchange(request);
        } else {
            // Connecting, and closing at the end of this block, both fall within the measured
            // time; the kept connection was opened before the loop.
            Connection once(s.port);
            status = once.exchange(request);
        }
        slowest = std::max(slowest,
                           std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        ok = ok && status == 200;
    }
    if (!ok) state.SkipWithError("a request failed");
    state.SetItemsProcessed(state.iterations());
    state.counters["max_ms"] = slowest;
}

void BM_VersionCheck(benchmark::State& state) {
    RunRequests(state, [](BenchServer&, bool keepAlive) {
        return getRequest("/api/v1/version", "", keepAlive);
    });
}

void BM_SmallDownload(benchmark::State& state) {
    RunRequests(state, [](BenchServer& s, bool keepAlive) {
        return getRequest(s.assetPath, s.cookie, keepAlive);
    });
}

void BM_SignIn(benchmark::State& state) {
    RunRequests(state, [](BenchServer&, bool keepAlive) {
        std::string request = signInRequest();
        // The header goes right after the request line, whose end is the first line break.
        if (!keepAlive) request.insert(request.find("\r\n") + 2, "Connection: close\r\n");
        return request;
    });
}

// Argument 1 runs on the kept connection and 0 on new ones. Real time includes the waiting for the
// server's threads.
BENCHMARK(BM_VersionCheck)->ArgName("keep_alive")->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK(BM_SmallDownload)->ArgName("keep_alive")->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK(BM_SignIn)->ArgName("keep_alive")->Arg(1)->Arg(0)->UseRealTime()->Iterations(40);

/// The peak resident memory of a process, in MiB, from the kernel's record.
double PeakMiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The kernel gives this value in kB, so 51,200 becomes 50 MiB. The result is 0 if the line
        // cannot be read.
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// The server runs as a process of its own, so the peak does not include the memory of the client
// threads here.
void BM_PeakMemoryOf32SignInsAtOnce(benchmark::State& state) {
    const fs::path data =
            fs::temp_directory_path() / ("tessary-memory-bench-" + std::to_string(::getpid()));
    fs::remove_all(data);
    {
        ServerSettings settings;
        settings.dataDir = data;
        // Lives only in this block, so it is gone before the program opens the same data folder.
        ContentServer setup(settings);
        // Sign-ins of one account beyond its free attempts in flight are refused before any
        // hash: thirty-two accounts sign in at once, all of them checked.
        bool added = setup.open();
        for (int i = 0; i < 32 && added; ++i) {
            added = setup.addAccount("bench" + std::to_string(i) + "@example.org", kPassword) ==
                    ContentServer::AddAccountResult::Added;
        }
        if (!added) {
            state.SkipWithError("cannot prepare the server's data");
            return;
        }
    }
    const fs::path output = data / "program.out";
    pid_t pid = ::fork();
    if (pid == 0) {
        // The program's output goes to a file where the parent can read the port. The child leaves
        // by _exit, which skips the exit handlers and buffered output inherited from the parent.
        if (!std::freopen(output.c_str(), "w", stdout)) ::_exit(127);
        ::execl(TESSARY_SERVER_PROGRAM, "tessary-server", "--data", data.c_str(), "--listen",
                "127.0.0.1:0", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int port = -1;
    // The program listens on port 0, so the system picks the port and it must be read from the
    // output. The wait is at least 2,500 times 2 ms, or 5 s, before giving up.
    for (int i = 0; i < 2500 && port < 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::ifstream in(output);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t at = text.find("127.0.0.1:");
        // The path after the port shows that its digits are complete; a half-written line could
        // otherwise yield a shortened number.
        if (at != std::string::npos && text.find("/tessary-server", at) != std::string::npos) {
            port = std::stoi(text.substr(at + 10));
        }
    }
    int signedIn = 0;
    for (auto _ : state) {
        std::atomic<int> ok{0};
        std::vector<std::thread> clients;
        for (int i = 0; i < 32; ++i) {
            clients.emplace_back([&, i] {
                Connection c(port);
                if (c.exchange(signInRequest(i)) == 200) ++ok;
            });
        }
        for (std::thread& t : clients) t.join();
        signedIn = ok;
    }
    // Read while the program still runs, since its memory record is gone once it has ended.
    state.counters["peak_MiB"] = PeakMiB(pid);
    state.counters["signed_in"] = signedIn;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    // waitpid has returned, so the program no longer uses the folder.
    fs::remove_all(data);
    if (port < 0 || signedIn != 32) state.SkipWithError("not every sign-in succeeded");
}

// One round is enough: the peak is a high-water mark that does not fall between rounds.
BENCHMARK(BM_PeakMemoryOf32SignInsAtOnce)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
