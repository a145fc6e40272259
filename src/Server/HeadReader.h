#pragma once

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

private:
    enum class State { Handshake, Waiting, Head, Replying, Lingering };
    struct Client {
        std::shared_ptr<Connection> connection;
        State state = State::Waiting;
        Clock::time_point deadline;
        std::string reply; // an answer of the reader's own, while it is written
        std::size_t replySent = 0;
        std::size_t discarded = 0;
        bool writeWatched =
                false; // TLS asked to write while reading: readiness to write is watched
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
    void sweep(Clock::time_point now);
    void answer(Client& client, int status, const char* reason, const char* message,
                const char* extraHeader = nullptr);
    void writeReply(Client& client);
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
    std::unordered_map<int, Client> mClients; // reader thread only

    mutable std::mutex mMutex;
    std::vector<Handback> mHandbacks;                 // guarded by mMutex
    std::unordered_map<std::string, int> mPerAddress; // guarded by mMutex
    int mOpen = 0;                                    // guarded by mMutex
    bool mRunning = false;                            // guarded by mMutex
    bool mStopping = false;                           // guarded by mMutex
};

} // namespace Tarn::Server
