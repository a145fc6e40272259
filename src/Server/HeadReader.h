#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace Tarn::Server {

/// A client connection between the reader and the thread that serves its request: the socket,
/// its TLS state once the handshake is done, and what has been read of it and not yet used.
struct Connection {
    int socket = -1;
    SSL* ssl = nullptr;
    std::string pending;  ///< bytes read: a whole request head at least, when handed over
    std::string address;  ///< the client's address
    bool counted = false; ///< whether it counts against its address's limit
    int served = 0;       ///< requests served on it so far
    std::uint64_t id = 0; ///< the reader's number for it
    /// The body of a reply still to send, from a file (a download), once the reply's head is
    /// out: the reader sends it, not a request thread. The reader closes the file.
    int tailFile = -1;
    std::uint64_t tailOffset = 0;
    std::uint64_t tailEnd = 0;
    bool closeAfterTail = false; ///< the reply said the connection closes
};

/// Where the head of a request ends in bytes that start with it: the position after the empty
/// line, or npos while it has not all arrived. Lines may end in CR LF or LF alone.
std::size_t FindHeadEnd(std::string_view bytes);

/**
 * The front of the server: one thread that listens, accepts, does the TLS handshake and reads
 * each request's head, for every connection at once, without holding a request thread. A
 * connection is handed to the request threads (dispatch) only once its whole head is here, and
 * comes back (resume) to wait for its next request. So clients that send slowly, or keep a
 * connection open and idle, cost the server a socket, not a thread.
 *
 * The body of every request but an upload (at most a few KiB) is read here too, before a request
 * thread takes the request, and the body of a download is sent from here once the request thread
 * wrote its head: a client that sends its body or reads its reply slowly holds a socket, not a
 * thread. Framing that can be read in more than one way is refused (RequestFraming).
 *
 * It keeps the limits of what a head may be: its size and number of lines, and the time from its
 * first byte to its end (answered 431 and 408, then closed); a connection idle longer than the
 * idle time is closed. It caps the connections open at once in all and per client address (the
 * address that every local client shares is not capped: it stands for the machine itself).
 * Beyond a cap a connection is answered 503 and closed. Closing lets a client that still sends
 * finish for a moment first, so that it reads its reply rather than a reset.
 *
 * The listening socket, bound by the caller without SO_REUSEPORT (so that a second server on the
 * port is refused rather than handed half of the connections), queues a few hundred connections
 * that wait to be accepted.
 */
class HeadReader {
public:
    using Clock = std::chrono::steady_clock;
    using Dispatch = std::function<void(std::shared_ptr<Connection>)>;

    struct Limits {
        std::size_t headBytes = 32 * 1024;
        int headerLines = 100;
        std::chrono::seconds headTime{10};
        std::chrono::seconds idleTime{5};
        int backlog = 1024;
        int perAddress = 64;
        int total = 16384;
        /// A request's body is read here too, up to this size, unless it is an upload (to
        /// uploadPath), whose body its request thread reads.
        std::size_t smallBodyBytes = 16 * 1024;
        std::string uploadPath;
        /// A download's body must leave at this average rate once the grace time has passed.
        std::chrono::seconds replyGrace{5};
        std::uint64_t minReplyBytesPerSecond = 16 * 1024;
    };

    HeadReader(Limits limits, SSL_CTX* tls, Dispatch dispatch);
    ~HeadReader();
    HeadReader(const HeadReader&) = delete;
    HeadReader& operator=(const HeadReader&) = delete;

    /// Takes over a bound socket: it listens with the reader's backlog from now on and is the
    /// reader's to close. False (logged) when it cannot.
    bool adopt(int listeningSocket);
    /// Serves until stop(); false when nothing is bound.
    bool run();
    /// Ends run(): it stops listening and closes the connections it holds. Any thread.
    void stop();
    bool running() const;

    /// A connection whose request was served, back to wait for its next one (its pending bytes
    /// may hold it already). Any thread.
    void resume(std::shared_ptr<Connection> connection);
    /// Closes a connection; with linger, what the client still sends is read away for a moment
    /// first. Any thread.
    void close(std::shared_ptr<Connection> connection, bool linger);

    /// The connections open now (held here or being served), for tests.
    int openConnections() const;
    /// The connections taken since the reader began, for tests and tools.
    std::uint64_t acceptedConnections() const { return mAccepted.load(); }

private:
    enum class State { Handshake, Waiting, Head, Replying, Sending, Lingering };
    struct Client {
        std::shared_ptr<Connection> connection;
        State state = State::Waiting;
        Clock::time_point deadline;
        std::string reply; // an answer of the reader's own, while it is written
        std::size_t replySent = 0;
        std::size_t discarded = 0;
        bool writeWatched =
                false;          // TLS asked to write while reading: readiness to write is watched
        bool continued = false; // "100 Continue" was sent for the request read now
        std::string tailBuffer; // a piece of a download's body, read and not all sent
        std::size_t tailBufferSent = 0;
        Clock::time_point tailStart;
        std::uint64_t tailSent = 0;
        bool graceOver = false;            // the download's grace has passed
        std::uint64_t windowStartSent = 0; // tailSent when the present span began
    };
    struct Handback {
        std::shared_ptr<Connection> connection;
        bool resume = false;
        bool linger = false;
    };

    void loop();
    void acceptWaiting();
    void takeHandbacks();
    void serviceClient(int fd);
    void handshake(Client& client);
    void readHead(Client& client);
    /// Once bytes are read: hands a request on that is all here, refuses one whose framing is
    /// wrong or too large; true when the client was dealt with (not waiting for more).
    bool takeRequest(Client& client);
    bool sendContinue(Client& client);
    void startTail(Client& client);
    void sendTail(Client& client);
    /// At the end of a download's grace, and of each span after it: whether it kept the
    /// minimum rate (and the next span begins).
    bool tailKeepsPace(Client& client, Clock::time_point now);
    void sweep(Clock::time_point now);
    void answer(Client& client, int status, const char* reason, const char* message,
                const char* extraHeader = nullptr);
    void writeReply(Client& client);
    /// Sends what the socket takes now: the bytes sent, 0 when it must wait (readiness is
    /// watched), -1 when the connection failed.
    ssize_t sendSome(Client& client, const char* data, std::size_t size);
    void linger(Client& client);
    void watch(int fd, std::uint32_t events, bool add);
    /// Forgets a connection and closes its socket; counted ones leave their address's count.
    void drop(int fd);
    void closeNow(Connection& connection);
    void release(const Connection& connection);

    Limits mLimits;
    SSL_CTX* mTls; // not owned
    Dispatch mDispatch;
    int mListener = -1;
    int mEpoll = -1;
    int mWake = -1;
    bool mListening = true; // whether the listener is watched (not while out of descriptors)
    Clock::time_point mResumeListening;
    std::uint64_t mNextId = 1;
    std::atomic<std::uint64_t> mAccepted{0};
    std::unordered_map<int, Client> mClients; // reader thread only

    mutable std::mutex mMutex;
    std::vector<Handback> mHandbacks;                 // guarded by mMutex
    std::unordered_map<std::string, int> mPerAddress; // guarded by mMutex
    int mOpen = 0;                                    // guarded by mMutex
    bool mRunning = false;                            // guarded by mMutex
    bool mStopping = false;                           // guarded by mMutex
};

} // namespace Tarn::Server
