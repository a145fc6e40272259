/*
 * One thread in run() holds the connections on an epoll loop while no request is being worked on,
 * so that an idle or slow client takes up no request thread. A connection is accepted, shakes
 * hands when TLS is on, and gathers bytes until takeRequest() refuses the request or finds it
 * ready; a ready one leaves the loop and goes to the dispatch function. It comes back through
 * resume() or close(), which queue it under mMutex and wake the loop, and what remains of a
 * download is then sent from here. sweep() enforces the deadlines. adopt() must succeed before
 * run().
 */
#include "Server/HeadReader.h"

#include "Server/RequestFraming.h"

#include "Tarn/Core/Logger.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Tarn::Server {

namespace {

// Deadlines are looked at this often, and a listener that ran out of descriptors rests this long.
constexpr std::chrono::milliseconds kSweepInterval{100};
// Bounds the sending of a refusal and, counted anew, the reading away that follows it.
constexpr std::chrono::seconds kLingerTime{1};
constexpr std::size_t kLingerBytes = std::size_t(1) << 20;
/// What one turn of the loop sends of a download before it serves the others.
constexpr std::size_t kTailTurnBytes = std::size_t(1) << 20;
// One read of the file: a turn of 1 MiB takes 16 full pieces.
constexpr std::size_t kTailPiece = 64 * 1024;

/// A numeric address as text ("127.0.0.1", "::1"), IPv4 in IPv6 given as IPv4.
std::string addressText(const sockaddr_storage& address) {
    // Stays empty, and so gives an empty string, for a family other than the two below.
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
            inet_ntop(AF_INET, &v6.sin6_addr.s6_addr[12], text, sizeof text);
        } else {
            inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        }
    }
    return text;
}

bool isLoopback(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        // The whole 127 block is loopback, not one address: 0x7F000001 >> 24 is 127.
        return (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
    }
    if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) return v6.sin6_addr.s6_addr[12] == 127;
        return IN6_IS_ADDR_LOOPBACK(&v6.sin6_addr);
    }
    return false;
}

/// The connections the process may have open: its descriptor limit, raised to the most it may
/// have, less a reserve for the database, asset files and the like.
int descriptorRoom() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024 - 64;
    if (limit.rlim_cur < limit.rlim_max) {
        // The raise may be refused, so the limit is read back and the room counted from what
        // really holds.
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    // Caps an unlimited or huge limit so that it fits an int. A limit of 1024 leaves 960; a very
    // small one can go below zero, which the constructor lifts to 1.
    rlim_t room = limit.rlim_cur > 1 << 20 ? 1 << 20 : limit.rlim_cur;
    return static_cast<int>(room) - 64;
}

// Builds a whole reply that ends the connection. The message goes into the JSON unescaped, so it
// must hold no quote or backslash; extraHeader is one header line without its line end, or null.
std::string plainReply(int status, const char* reason, const char* message,
                       const char* extraHeader) {
    std::string body = std::string("{\"error\":\"") + message + "\"}";
    std::string reply =
            "HTTP/1.1 " + std::to_string(status) + " " + reason +
            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\nConnection: close\r\n";
    if (extraHeader) reply += std::string(extraHeader) + "\r\n";
    return reply + "\r\n" + body;
}

} // namespace

// Gives the index just past the empty line that ends the head, or npos while it has not come. In
// "A\r\n\r\nB" the newline at 2 is followed by "\r\n", so the result is 5, where B (the body)
// starts. Bare newlines count too, and the two kinds may mix.
std::size_t FindHeadEnd(std::string_view bytes) {
    for (std::size_t at = bytes.find('\n'); at != std::string_view::npos;
         at = bytes.find('\n', at + 1)) {
        // A line of its own that is empty: "\n\n" or "\n\r\n".
        if (at + 1 < bytes.size() && bytes[at + 1] == '\n') return at + 2;
        if (at + 2 < bytes.size() && bytes[at + 1] == '\r' && bytes[at + 2] == '\n') return at + 3;
    }
    return std::string_view::npos;
}

HeadReader::HeadReader(Limits limits, SSL_CTX* tls, Dispatch dispatch)
    : mLimits(limits), mTls(tls), mDispatch(std::move(dispatch)) {
    // More connections than descriptors would make accept fail, so the configured total gives way
    // to what the process can open, but never falls below 1.
    mLimits.total = std::max(1, std::min(mLimits.total, descriptorRoom()));
}

// stop() only asks the loop to end and does not wait for it: the thread in run() must have
// returned before the object goes.
HeadReader::~HeadReader() {
    stop();
    {
        std::lock_guard lock(mMutex);
        for (auto& [fd, client] : mClients) closeNow(*client.connection);
        mClients.clear();
    }
    if (mListener >= 0) ::close(mListener);
    if (mEpoll >= 0) ::close(mEpoll);
    if (mWake >= 0) ::close(mWake);
}

// Takes over the listening socket only when it returns true; on failure the caller still owns it.
// The socket must not block, since acceptWaiting() accepts until nothing is left and would
// otherwise hang the loop there.
bool HeadReader::adopt(int listeningSocket) {
    // Listening again on a listening socket sets its queue anew.
    if (::listen(listeningSocket, mLimits.backlog) != 0 ||
        ::fcntl(listeningSocket, F_SETFL, ::fcntl(listeningSocket, F_GETFL, 0) | O_NONBLOCK) != 0) {
        Logger::Instance().Log(LogLevel::Fatal, "HeadReader::adopt() -> cannot listen : {}",
                               std::strerror(errno));
        return false;
    }
    mEpoll = ::epoll_create1(EPOLL_CLOEXEC);
    mWake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (mEpoll < 0 || mWake < 0) {
        Logger::Instance().Log(LogLevel::Fatal, "HeadReader::adopt() -> no event loop : {}",
                               std::strerror(errno));
        return false;
    }
    mListener = listeningSocket;
    watch(mListener, EPOLLIN, true);
    watch(mWake, EPOLLIN, true);
    return true;
}

bool HeadReader::run() {
    if (mListener < 0) return false;
    {
        std::lock_guard lock(mMutex);
        // A stop() that came before run() counts too: the loop is never entered, and the
        // destructor closes the listener.
        if (mStopping) return true;
        mRunning = true;
    }
    loop();
    // Stopping: nothing more is taken, and the connections held here go.
    ::close(mListener);
    mListener = -1;
    // Held until mRunning is false, so that resume() and close() either queue a connection before
    // the queue is emptied here, or find the loop gone and close it themselves. None is left
    // behind.
    std::lock_guard lock(mMutex);
    for (auto& [fd, client] : mClients) closeNow(*client.connection);
    mClients.clear();
    for (Handback& back : mHandbacks) closeNow(*back.connection);
    mHandbacks.clear();
    mRunning = false;
    return true;
}

void HeadReader::stop() {
    std::lock_guard lock(mMutex);
    mStopping = true;
    // Wakes epoll_wait at once; without it the loop would notice mStopping when its wait runs out.
    if (mWake >= 0) {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(mWake, &one, sizeof one);
    }
}

bool HeadReader::running() const {
    std::lock_guard lock(mMutex);
    return mRunning && !mStopping;
}

int HeadReader::openConnections() const {
    std::lock_guard lock(mMutex);
    // Counts the connections that request threads hold too: the number falls only when a socket is
    // closed.
    return mOpen;
}

// Hands a connection back for its next request, or for the rest of its download when tailFile is
// set. Touches neither epoll nor mClients, which belong to the loop's thread: the connection is
// queued and the eventfd written, and takeHandbacks() does the rest.
void HeadReader::resume(std::shared_ptr<Connection> connection) {
    std::lock_guard lock(mMutex);
    if (!mRunning || mStopping) {
        closeNow(*connection);
        return;
    }
    mHandbacks.push_back({std::move(connection), true, false});
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(mWake, &one, sizeof one);
}

void HeadReader::close(std::shared_ptr<Connection> connection, bool linger) {
    std::lock_guard lock(mMutex);
    if (!mRunning || mStopping) {
        closeNow(*connection);
        return;
    }
    mHandbacks.push_back({std::move(connection), false, linger});
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(mWake, &one, sizeof one);
}

// Undoes what acceptWaiting() counted. An address is erased at zero, so mPerAddress holds no entry
// for clients that have left.
void HeadReader::release(const Connection& connection) {
    // Called with mMutex held.
    --mOpen;
    if (!connection.counted) return;
    auto it = mPerAddress.find(connection.address);
    if (it != mPerAddress.end() && --it->second <= 0) mPerAddress.erase(it);
}

void HeadReader::closeNow(Connection& connection) {
    // Called with mMutex held, or from the reader thread while it holds the connection.
    if (connection.tailFile >= 0) {
        ::close(connection.tailFile);
        connection.tailFile = -1;
    }
    // The socket is set to -1 below, so a second call ends here and the connection is not taken
    // off the counts twice.
    if (connection.socket < 0) return;
    if (connection.ssl) {
        // Sends the closing alert without waiting for the client's own.
        SSL_shutdown(connection.ssl);
        SSL_free(connection.ssl);
        connection.ssl = nullptr;
    }
    ::close(connection.socket);
    connection.socket = -1;
    release(connection);
}

// Sets the events anew rather than adding to them: watching EPOLLOUT alone stops the waking for
// input. Epoll is level-triggered here, so an event left unhandled comes again.
void HeadReader::watch(int fd, std::uint32_t events, bool add) {
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    ::epoll_ctl(mEpoll, add ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &event);
}

// Ends a client for good. The Client is destroyed, so a caller must not use its reference
// afterwards, and mMutex is taken here, so no caller may hold it.
void HeadReader::drop(int fd) {
    auto it = mClients.find(fd);
    if (it == mClients.end()) return;
    ::epoll_ctl(mEpoll, EPOLL_CTL_DEL, fd, nullptr);
    std::shared_ptr<Connection> connection = std::move(it->second.connection);
    mClients.erase(it);
    std::lock_guard lock(mMutex);
    closeNow(*connection);
}

void HeadReader::loop() {
    epoll_event events[256];
    Clock::time_point lastSweep = Clock::now();
    while (true) {
        {
            std::lock_guard lock(mMutex);
            if (mStopping) return;
        }
        // Returns after the sweep interval even when nothing happens, so that deadlines pass on a
        // quiet server too. An interrupted wait gives -1: both loops below are skipped and the
        // sweep still gets its chance.
        int ready = ::epoll_wait(mEpoll, events, 256, static_cast<int>(kSweepInterval.count()));
        if (ready < 0 && errno != EINTR) {
            Logger::Instance().Log(LogLevel::Fatal, "HeadReader::loop() -> {}",
                                   std::strerror(errno));
            return;
        }
        // New connections first: a client's first request (a ping on a connection of its own)
        // does not wait behind a turn of every download's bytes.
        for (int i = 0; i < ready; ++i) {
            if (events[i].data.fd == mListener) acceptWaiting();
        }
        for (int i = 0; i < ready; ++i) {
            int fd = events[i].data.fd;
            if (fd == mListener) {
                continue;
            } else if (fd == mWake) {
                std::uint64_t count = 0;
                // Empties the counter, or the eventfd would wake the loop without end. Several
                // writes may have added up to one event; takeHandbacks() takes the whole queue, so
                // none is missed.
                [[maybe_unused]] ssize_t got = ::read(mWake, &count, sizeof count);
                takeHandbacks();
            } else {
                serviceClient(fd);
            }
        }
        Clock::time_point now = Clock::now();
        if (now - lastSweep >= kSweepInterval) {
            sweep(now);
            lastSweep = now;
        }
    }
}

void HeadReader::acceptWaiting() {
    // A bounded number at a time: clients that connect without end must leave the loop time to
    // read the others.
    for (int taken = 0; taken < 64; ++taken) {
        sockaddr_storage remote{};
        socklen_t length = sizeof remote;
        int fd = ::accept4(mListener, reinterpret_cast<sockaddr*>(&remote), &length,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // No descriptor left: the listener rests a moment instead of waking at once.
                watch(mListener, 0, false);
                mListening = false;
                mResumeListening = Clock::now() + kSweepInterval;
            }
            return;
        }
        sockaddr_storage local{};
        socklen_t localLength = sizeof local;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength);
        // A reply goes out in pieces (a download's head, then its bytes): none may wait for
        // the client's acknowledgement of the one before, which a kept-alive connection's
        // client delays.
        int noDelay = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        auto connection = std::make_shared<Connection>();
        connection->socket = fd;
        connection->address = addressText(remote);
        connection->id = mNextId++;
        ++mAccepted;
        // A local client connects from the address it connects to, which every local client
        // shares: it stands for the machine, and is not capped.
        connection->counted = !(isLoopback(remote) && addressText(local) == connection->address);
        bool overTotal = false;
        bool overAddress = false;
        {
            std::lock_guard lock(mMutex);
            // Checked and counted under one lock, since other parts of the program read mOpen and
            // closes lower it. With perAddress at 20, the 20th connection finds 19 and is let in;
            // the 21st finds 20 and is refused.
            overTotal = mOpen >= mLimits.total;
            if (!overTotal && connection->counted) {
                overAddress = mPerAddress[connection->address] >= mLimits.perAddress;
            }
            if (!overTotal && !overAddress) {
                ++mOpen;
                if (connection->counted) ++mPerAddress[connection->address];
            }
        }
        if (overTotal || overAddress) {
            // With TLS no handshake has taken place, so the client could not read a plain reply:
            // it is just closed. The connection was not counted either, so the socket is closed
            // directly and not through closeNow(), which would lower the counts.
            if (!mTls) {
                std::string reply = plainReply(503, "Service Unavailable",
                                               overTotal ? "the server has too many connections"
                                                         : "too many connections from this address",
                                               "Retry-After: 1");
                [[maybe_unused]] ssize_t sent =
                        ::send(fd, reply.data(), reply.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            }
            ::close(fd);
            continue;
        }
        Client& client = mClients[fd];
        client.connection = std::move(connection);
        Clock::time_point now = Clock::now();
        if (mTls) {
            client.connection->ssl = SSL_new(mTls);
            if (!client.connection->ssl || SSL_set_fd(client.connection->ssl, fd) != 1) {
                drop(fd);
                continue;
            }
            SSL_set_accept_state(client.connection->ssl);
            // A write may finish in part, which sendSome() reports as a count. A repeated write
            // may also come from another buffer address, which OpenSSL refuses by default.
            SSL_set_mode(client.connection->ssl,
                         SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
            client.state = State::Handshake;
            // One deadline for the whole handshake: steps of progress do not extend it.
            client.deadline = now + mLimits.headTime;
        } else {
            client.state = State::Waiting;
            client.deadline = now + mLimits.idleTime;
        }
        watch(fd, EPOLLIN, true);
        // What the client sent with its connection is read now, not at the next turn.
        if (mTls) {
            handshake(client);
        } else {
            readHead(client);
        }
    }
}

void HeadReader::takeHandbacks() {
    std::vector<Handback> backs;
    {
        std::lock_guard lock(mMutex);
        // The queue is emptied in one move and the lock let go, because the work below ends in
        // drop(), which takes mMutex, or in the dispatch function, whose threads may call resume()
        // meanwhile.
        backs.swap(mHandbacks);
    }
    for (Handback& back : backs) {
        int fd = back.connection->socket;
        Client& client = mClients[fd];
        // State from an earlier request, such as continued, must not carry over: the next request
        // may need its own 100 Continue.
        client = Client{};
        client.connection = std::move(back.connection);
        // Added, not modified: takeRequest() took the descriptor out of epoll when it handed the
        // connection on.
        watch(fd, EPOLLIN, true);
        if (!back.resume) {
            if (back.linger) {
                linger(client);
            } else {
                drop(fd);
            }
            continue;
        }
        if (client.connection->tailFile >= 0) {
            startTail(client);
            continue;
        }
        client.state = State::Waiting;
        client.deadline = Clock::now() + mLimits.idleTime;
        // The next request may be here already, in the bytes left over or inside TLS.
        readHead(client);
    }
}

void HeadReader::serviceClient(int fd) {
    auto it = mClients.find(fd);
    if (it == mClients.end()) return;
    Client& client = it->second;
    switch (client.state) {
    case State::Handshake: handshake(client); break;
    case State::Waiting:
    case State::Head: readHead(client); break;
    case State::Replying: writeReply(client); break;
    case State::Sending: sendTail(client); break;
    case State::Lingering: linger(client); break;
    }
}

void HeadReader::handshake(Client& client) {
    SSL* ssl = client.connection->ssl;
    int fd = client.connection->socket;
    // SSL_get_error() also looks at the thread's error queue, where an old error of another
    // connection would make this one seem broken. So the queue is cleared before each TLS call
    // whose result it judges.
    ERR_clear_error();
    int result = SSL_do_handshake(ssl);
    if (result == 1) {
        client.state = State::Waiting;
        client.deadline = Clock::now() + mLimits.idleTime;
        watch(fd, EPOLLIN, false);
        // The first request may have come along with the last handshake bytes and sit decrypted
        // inside OpenSSL, where epoll cannot see it.
        readHead(client);
        return;
    }
    int error = SSL_get_error(ssl, result);
    if (error == SSL_ERROR_WANT_READ) {
        watch(fd, EPOLLIN, false);
    } else if (error == SSL_ERROR_WANT_WRITE) {
        watch(fd, EPOLLOUT, false);
    } else {
        drop(fd);
    }
}

// Reads until a request is taken or refused, nothing more is there, or the connection ends. The
// client may be gone when this returns, so callers do nothing more with it.
void HeadReader::readHead(Client& client) {
    Connection& connection = *client.connection;
    const int fd = connection.socket;
    bool closed = false;
    char buffer[16384];
    // What is here may hold a whole request already (left over from the one before).
    if (!connection.pending.empty() && takeRequest(client)) return;
    // Reads what is there, as long as no whole request is found within the limits.
    while (true) {
        ssize_t got;
        if (connection.ssl) {
            ERR_clear_error();
            // Repeated until OpenSSL asks for more input: bytes it has already decrypted raise no
            // epoll event, so stopping sooner could leave a request lying there.
            int n = SSL_read(connection.ssl, buffer, sizeof buffer);
            if (n > 0) {
                got = n;
            } else {
                int error = SSL_get_error(connection.ssl, n);
                if (error == SSL_ERROR_WANT_READ) {
                    if (client.writeWatched) watch(fd, EPOLLIN, false);
                    client.writeWatched = false;
                    break;
                }
                if (error == SSL_ERROR_WANT_WRITE) {
                    // TLS may need to write before it can read on. Writing is watched only for
                    // that time, since a socket is nearly always writable and would keep waking
                    // the loop.
                    watch(fd, EPOLLIN | EPOLLOUT, false);
                    client.writeWatched = true;
                    break;
                }
                closed = true;
                break;
            }
        } else {
            got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got == 0) {
                closed = true;
                break;
            }
            if (got < 0) {
                if (errno == EINTR) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) closed = true;
                break;
            }
        }
        // The clock for the request starts at its first byte and is not set again by later ones,
        // so sending a byte now and then does not win more time. It runs on through a small body
        // as well, since the state stays Head until the request is ready.
        if (client.state == State::Waiting) {
            client.state = State::Head;
            client.deadline = Clock::now() + mLimits.headTime;
        }
        connection.pending.append(buffer, static_cast<std::size_t>(got));
        if (takeRequest(client)) return;
    }
    if (closed) drop(fd);
}

// Judges the bytes gathered so far. False means more are needed and the client is still here; true
// means the request was handed on, refused or dropped, and the client reference may no longer be
// valid.
bool HeadReader::takeRequest(Client& client) {
    Connection& connection = *client.connection;
    const int fd = connection.socket;
    // Bytes left over from the request before start the clock as well, although nothing new was
    // read.
    if (client.state == State::Waiting) {
        client.state = State::Head;
        client.deadline = Clock::now() + mLimits.headTime;
    }
    std::size_t end = FindHeadEnd(connection.pending);
    // Without an end in sight all the bytes count as head, so a head that never ends is refused
    // once it passes a limit instead of growing on.
    std::size_t headSize = end == std::string::npos ? connection.pending.size() : end;
    std::size_t lines = static_cast<std::size_t>(
            std::count(connection.pending.begin(),
                       connection.pending.begin() + static_cast<std::ptrdiff_t>(headSize), '\n'));
    // The two extra lines are the request line and the empty one: with headerLines at 100, 102
    // line ends pass and 103 are refused.
    if (headSize > mLimits.headBytes || lines > static_cast<std::size_t>(mLimits.headerLines) + 2) {
        answer(client, 431, "Request Header Fields Too Large", "headers too large");
        return true;
    }
    if (end == std::string::npos) return false;
    RequestFraming framing =
            RequestFraming::Inspect(connection.pending, mLimits.uploadPath, mLimits.smallBodyBytes);
    switch (framing.verdict) {
    case RequestFraming::Verdict::Malformed:
        answer(client, 400, "Bad Request", framing.reason);
        return true;
    case RequestFraming::Verdict::TooLarge:
        answer(client, 413, "Payload Too Large", "the request is larger than this server accepts");
        return true;
    case RequestFraming::Verdict::Incomplete:
        if (framing.expectsContinue && !client.continued) {
            // The client waits for a word to send its body: it is given here, and the request
            // as handed on no longer asks for one.
            client.continued = true;
            // The position comes from Inspect() on these very bytes, so nothing may change pending
            // in between.
            connection.pending.erase(framing.expectLine, framing.expectLineSize);
            if (!sendContinue(client)) {
                drop(fd);
                return true;
            }
        }
        return false;
    case RequestFraming::Verdict::Ready: break;
    }
    // The whole request is here (or the head of an upload): a request thread takes it now.
    ::epoll_ctl(mEpoll, EPOLL_CTL_DEL, fd, nullptr);
    // The order matters: the descriptor has left epoll and the entry leaves mClients before the
    // dispatch, because from then on another thread owns the connection and may hand it back at
    // once. The connection stays counted in mOpen meanwhile.
    std::shared_ptr<Connection> ready = std::move(client.connection);
    mClients.erase(fd);
    mDispatch(std::move(ready));
    return true;
}

// Must go out whole: a part sent counts as failure, and the caller drops the connection, as no
// state is kept for sending the rest.
bool HeadReader::sendContinue(Client& client) {
    static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    Connection& connection = *client.connection;
    // A fresh reply on a connection with nothing else to send: it fits the socket's buffer.
    if (connection.ssl) {
        ERR_clear_error();
        return SSL_write(connection.ssl, kContinue.data(), static_cast<int>(kContinue.size())) ==
               static_cast<int>(kContinue.size());
    }
    return ::send(connection.socket, kContinue.data(), kContinue.size(),
                  MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(kContinue.size());
}

void HeadReader::startTail(Client& client) {
    client.state = State::Sending;
    client.tailStart = Clock::now();
    client.tailSent = 0;
    client.graceOver = false;
    client.windowStartSent = 0;
    client.tailBuffer.clear();
    client.tailBufferSent = 0;
    client.deadline = client.tailStart + mLimits.replyGrace;
    // Stays on until the file is sent, so that a download whose turn is over is called again on
    // the next round.
    watch(client.connection->socket, EPOLLOUT, false);
    sendTail(client);
}

// Sends up to a turn's worth and returns; sendSome() or the standing watch brings it back.
// tailOffset is how far the file was read and tailBufferSent how far the current piece was sent,
// so a stop at any byte goes on from there.
void HeadReader::sendTail(Client& client) {
    Connection& connection = *client.connection;
    const int fd = connection.socket;
    std::size_t turn = 0;
    while (turn < kTailTurnBytes) {
        if (client.tailBufferSent == client.tailBuffer.size()) {
            if (connection.tailOffset >= connection.tailEnd) {
                // All sent: the connection waits for its next request, or closes as it said.
                ::close(connection.tailFile);
                connection.tailFile = -1;
                // Assigning an empty string gives the piece's memory back, which clear() would
                // keep for as long as the connection idles.
                client.tailBuffer = std::string();
                if (connection.closeAfterTail) {
                    linger(client);
                    return;
                }
                client.state = State::Waiting;
                client.deadline = Clock::now() + mLimits.idleTime;
                watch(fd, EPOLLIN, false);
                // The next request may already be waiting in pending or inside TLS, where no event
                // would announce it.
                readHead(client);
                return;
            }
            // A rest of 150000 bytes goes as pieces of 65536, 65536 and 18928.
            std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(
                    kTailPiece, connection.tailEnd - connection.tailOffset));
            client.tailBuffer.resize(count);
            ssize_t got = ::pread(connection.tailFile, client.tailBuffer.data(), count,
                                  static_cast<off_t>(connection.tailOffset));
            // Zero means the file is shorter than tailEnd. The missing bytes cannot be made up, so
            // the connection is cut, which keeps the client from taking what follows for content.
            if (got <= 0) {
                Logger::Instance().Log(LogLevel::Fatal,
                                       "HeadReader::sendTail() -> a stored content ended early");
                drop(fd);
                return;
            }
            // A read may give less than asked; the piece shrinks to it and the next read starts
            // where it ended.
            client.tailBuffer.resize(static_cast<std::size_t>(got));
            client.tailBufferSent = 0;
            connection.tailOffset += static_cast<std::uint64_t>(got);
        }
        const char* data = client.tailBuffer.data() + client.tailBufferSent;
        std::size_t size = client.tailBuffer.size() - client.tailBufferSent;
        ssize_t sent = sendSome(client, data, size);
        if (sent == 0) break;
        if (sent < 0) {
            drop(fd);
            return;
        }
        client.tailBufferSent += static_cast<std::size_t>(sent);
        client.tailSent += static_cast<std::uint64_t>(sent);
        turn += static_cast<std::size_t>(sent);
    }
}

// Called by sweep() when the deadline has passed. With a minimum of 1000 bytes a second and a
// grace of 10 seconds, the first call lets the client pass and notes, say, 300000 sent; at the
// next, 310000 must be out or the answer is false. A grace of zero is treated as one second.
bool HeadReader::tailKeepsPace(Client& client, Clock::time_point now) {
    // After the grace, each span of the grace's length must carry the minimum rate's worth:
    // what went into the system's buffers at the start gives no credit for stalling later.
    std::uint64_t needed =
            mLimits.minReplyBytesPerSecond *
            static_cast<std::uint64_t>(std::max<std::int64_t>(mLimits.replyGrace.count(), 1));
    if (client.graceOver && client.tailSent - client.windowStartSent < needed) return false;
    client.graceOver = true;
    client.windowStartSent = client.tailSent;
    client.deadline = now + std::max(mLimits.replyGrace, std::chrono::seconds(1));
    return true;
}

// Refuses the request and ends the connection: whatever else the client sends is thrown away by
// linger(). The client may already be dropped on return.
void HeadReader::answer(Client& client, int status, const char* reason, const char* message,
                        const char* extraHeader) {
    client.reply = plainReply(status, reason, message, extraHeader);
    client.replySent = 0;
    client.state = State::Replying;
    client.deadline = Clock::now() + kLingerTime;
    writeReply(client);
}

// Gives the bytes taken, 0 when the socket takes none now (the event to wait for is then watched),
// or -1 when the connection is broken. After 0 the caller must offer the same bytes again, as TLS
// expects. The size must not be 0.
ssize_t HeadReader::sendSome(Client& client, const char* data, std::size_t size) {
    Connection& connection = *client.connection;
    const int fd = connection.socket;
    if (connection.ssl) {
        ERR_clear_error();
        int n = SSL_write(connection.ssl, data, static_cast<int>(size));
        if (n > 0) return n;
        int error = SSL_get_error(connection.ssl, n);
        if (error != SSL_ERROR_WANT_WRITE && error != SSL_ERROR_WANT_READ) return -1;
        // TLS may have to read before it can write, so the event follows what it asked for and not
        // the direction of the data.
        watch(fd, error == SSL_ERROR_WANT_WRITE ? EPOLLOUT : EPOLLIN, false);
        return 0;
    }
    while (true) {
        ssize_t sent = ::send(fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0) return sent;
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            watch(fd, EPOLLOUT, false);
            return 0;
        }
        return -1;
    }
}

void HeadReader::writeReply(Client& client) {
    const int fd = client.connection->socket;
    while (client.replySent < client.reply.size()) {
        const char* data = client.reply.data() + client.replySent;
        std::size_t size = client.reply.size() - client.replySent;
        ssize_t sent = sendSome(client, data, size);
        if (sent == 0) return;
        if (sent < 0) {
            drop(fd);
            return;
        }
        client.replySent += static_cast<std::size_t>(sent);
    }
    linger(client);
}

// Closing a socket with unread input makes the system send a reset, which can destroy the reply
// before the client has read it. So only the sending side is closed first. The first call does
// that and sets the deadline; later calls, on input, just read on.
void HeadReader::linger(Client& client) {
    Connection& connection = *client.connection;
    const int fd = connection.socket;
    if (client.state != State::Lingering) {
        // The reply is out: this side is done sending, and what the client still sends is read
        // away until it closes too, for a moment at most.
        if (connection.ssl) {
            SSL_shutdown(connection.ssl);
            SSL_free(connection.ssl);
            connection.ssl = nullptr;
        }
        ::shutdown(fd, SHUT_WR);
        client.state = State::Lingering;
        client.deadline = Clock::now() + kLingerTime;
        client.discarded = 0;
        watch(fd, EPOLLIN, false);
    }
    char sink[16384];
    // The raw socket is read, even after TLS, as the bytes are thrown away unseen. At most about 1
    // MiB is taken, 64 full buffers, so a client that goes on sending is cut off.
    while (client.discarded < kLingerBytes) {
        ssize_t got = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
        if (got > 0) {
            client.discarded += static_cast<std::size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        break; // closed, or failed
    }
    drop(fd);
}

void HeadReader::sweep(Clock::time_point now) {
    if (!mListening && now >= mResumeListening) {
        watch(mListener, EPOLLIN, false);
        mListening = true;
    }
    // Gathered first, because answer() and drop() take entries out of mClients, which must not
    // happen while it is being walked.
    std::vector<int> expired;
    for (auto& [fd, client] : mClients) {
        if (now >= client.deadline) expired.push_back(fd);
    }
    for (int fd : expired) {
        auto it = mClients.find(fd);
        if (it == mClients.end()) continue;
        // Only a client that has begun a request is told of the timeout; the others wait for no
        // reply that could still be given.
        if (it->second.state == State::Head) {
            answer(it->second, 408, "Request Timeout", "request timeout");
        } else if (it->second.state == State::Sending) {
            if (tailKeepsPace(it->second, now)) continue;
            // A reader too slow for the minimum rate: what the system still holds for it goes
            // too (a reset), rather than trickling out for minutes after the close.
            struct linger reset {
                1, 0
            };
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            drop(fd);
        } else {
            drop(fd); // idle, a handshake that did not end, or a reply nobody reads
        }
    }
}

} // namespace Tarn::Server
