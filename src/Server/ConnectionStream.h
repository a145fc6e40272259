#pragma once

#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

typedef struct ssl_st SSL;

namespace Tarn::Server {

/**
 * One client connection as the HTTP layer reads and writes it, with the limits that keep a client
 * from holding the server: a request's head (request line and headers) must arrive whole within
 * a deadline and stay within a size and a number of lines; a body may not exceed its limit and
 * must keep up a minimum average rate after a grace time. Reading is buffered; replies are
 * gathered and sent in as few writes as possible (everything written is sent before the next
 * wait for input, and at flush()).
 *
 * Plain sockets and TLS (an SSL object whose handshake is done) are served alike; the socket is
 * non-blocking and every wait is a poll bounded by the current deadline. The head of a request
 * usually comes read already (preload): the HeadReader reads heads without holding a request
 * thread. Used by one thread at a time; the socket stays the caller's to close.
 */
class ConnectionStream : public httplib::Stream {
public:
    using Clock = std::chrono::steady_clock;

    /// Why a read failed for a reason of its own (the client's connection aside).
    enum class Fault { None, HeadTooLarge, BodyTooLarge, TimedOut };

    ConnectionStream(int socket, SSL* ssl, std::chrono::seconds writeTimeout);

    /// Bytes read before (by the HeadReader): they are read first.
    void preload(std::string bytes);
    /// What has been read and not yet used (the start of the next request), taken out.
    std::string takeUnread();
    /// Whether what has been read and not used holds a whole request as the HeadReader hands
    /// them on (RequestFraming): one that is not, or is refused, goes back to the reader.
    bool holdsRequest(std::string_view uploadPath, std::size_t smallBodyBytes) const;

    /// A new request's head: at most maxBytes and maxLines lines, all before the deadline.
    void beginHead(std::size_t maxBytes, int maxLines, Clock::time_point deadline);
    /// The body: at most maxBytes, delivered at minBytesPerSecond on average once graceSeconds
    /// have passed.
    void beginBody(std::uint64_t maxBytes, std::chrono::seconds grace,
                   std::uint64_t minBytesPerSecond);

    Fault fault() const { return mFault; }
    std::uint64_t bodyBytesRead() const { return mBodyBytes; }
    /// Sends what is gathered; false when the peer does not take it within the write time-out.
    bool flush();

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, std::size_t size) override;
    ssize_t write(const char* ptr, std::size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    int socket() const override { return mSocket; }

private:
    enum class Phase { Idle, Head, Body };
    /// Reads more into the buffer: bytes read, 0 at the deadline, -1 when the peer closed or failed.
    int fill(Clock::time_point deadline);
    /// Sends bytes: false when the peer fails or stalls past the write time-out.
    bool sendAll(const char* data, std::size_t size);
    bool waitFor(short events, Clock::time_point deadline) const;
    Clock::time_point readDeadline() const;
    ssize_t failRead(Fault fault);

    int mSocket;
    SSL* mSsl; // not owned
    std::chrono::seconds mWriteTimeout;

    std::string mBuffer = std::string(16384, '\0');
    std::size_t mReadStart = 0;
    std::size_t mReadEnd = 0;
    std::string mOut;

    Phase mPhase = Phase::Idle;
    Fault mFault = Fault::None;
    std::size_t mHeadBytes = 0;
    std::size_t mMaxHeadBytes = 0;
    int mHeadLines = 0;
    int mMaxHeadLines = 0;
    Clock::time_point mHeadDeadline;
    std::uint64_t mBodyBytes = 0;
    std::uint64_t mMaxBodyBytes = 0;
    Clock::time_point mBodyStart;
    std::chrono::seconds mBodyGrace{0};
    std::uint64_t mMinBodyRate = 0;
};

} // namespace Tarn::Server
