/*
 * Moves bytes between one client's socket, plain or TLS, and two buffers: mBuffer for input and
 * mOut for gathered output. A read is answered from mBuffer and, once that is used up, goes
 * through fill, which first flushes mOut, then tries the socket and polls until the deadline of
 * the current phase. beginHead and then beginBody must be called for each request, since they set
 * the phase whose limits read enforces. A broken limit is kept in mFault and fails further reads
 * until the next beginHead, while unread bytes stay buffered across requests.
 */
#include "Server/ConnectionStream.h"

#include "Server/HeadReader.h"
#include "Server/RequestFraming.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Tarn::Server {

namespace {

// The time left as a poll time-out, never negative, which poll would take as no limit. Waits are
// cut at a minute: with 90 s left this gives 60000, and waitFor polls again for the remaining 30
// s.
int millisecondsLeft(ConnectionStream::Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - ConnectionStream::Clock::now());
    return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60'000));
}

// The numeric flags keep getnameinfo from asking a name server, which could stall the thread. On
// failure ip and port stay as the caller set them.
void addressText(const sockaddr_storage& address, socklen_t length, std::string& ip, int& port) {
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, service,
                    sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
        ip = host;
        port = std::atoi(service);
    }
}

} // namespace

ConnectionStream::ConnectionStream(int socket, SSL* ssl, std::chrono::seconds writeTimeout)
    : mSocket(socket), mSsl(ssl), mWriteTimeout(writeTimeout) {}

// Puts the bytes behind any still unread, so the order of the stream holds. mReadEnd is taken
// before the buffer is padded to 16384, otherwise the padding would be read as input.
void ConnectionStream::preload(std::string bytes) {
    if (bytes.empty()) return;
    std::size_t unread = mReadEnd - mReadStart;
    std::string merged = mBuffer.substr(mReadStart, unread) + bytes;
    mBuffer = std::move(merged);
    mReadStart = 0;
    mReadEnd = mBuffer.size();
    if (mBuffer.size() < 16384) mBuffer.resize(16384);
}

std::string ConnectionStream::takeUnread() {
    std::string unread = mBuffer.substr(mReadStart, mReadEnd - mReadStart);
    mReadStart = mReadEnd = 0;
    return unread;
}

// Looks at buffered bytes alone and never touches the socket, so it cannot block.
bool ConnectionStream::holdsRequest(std::string_view uploadPath, std::size_t smallBodyBytes) const {
    std::string_view unread = std::string_view(mBuffer).substr(mReadStart, mReadEnd - mReadStart);
    if (FindHeadEnd(unread) == std::string_view::npos) return false;
    return RequestFraming::Inspect(unread, uploadPath, smallBodyBytes).verdict ==
           RequestFraming::Verdict::Ready;
}

void ConnectionStream::beginHead(std::size_t maxBytes, int maxLines, Clock::time_point deadline) {
    mPhase = Phase::Head;
    mFault = Fault::None;
    mHeadBytes = 0;
    mMaxHeadBytes = maxBytes;
    mHeadLines = 0;
    mMaxHeadLines = maxLines;
    mHeadDeadline = deadline;
    mBodyBytes = 0;
}

// Leaves mFault as it is, so a head that failed still fails the reads of its body. The rate is
// raised to at least 1 because readDeadline divides by it.
void ConnectionStream::beginBody(std::uint64_t maxBytes, std::chrono::seconds grace,
                                 std::uint64_t minBytesPerSecond) {
    mPhase = Phase::Body;
    mBodyBytes = 0;
    mMaxBodyBytes = maxBytes;
    mBodyStart = Clock::now();
    mBodyGrace = grace;
    mMinBodyRate = std::max<std::uint64_t>(minBytesPerSecond, 1);
}

ConnectionStream::Clock::time_point ConnectionStream::readDeadline() const {
    switch (mPhase) {
    case Phase::Head: return mHeadDeadline;
    // The deadline moves on as bytes arrive. With a grace of 10 s and a minimum of 1000 bytes a
    // second, 50000 bytes read allow 50000 ms more, so the next wait ends 60 s after the body
    // began.
    case Phase::Body: {
        // The body may take the grace time plus what its size needs at the minimum rate.
        auto allowed = std::chrono::milliseconds(mBodyBytes * 1000 / mMinBodyRate);
        return mBodyStart + mBodyGrace + allowed;
    }
    case Phase::Idle: break;
    }
    // Outside a request the deadline has already come: what has arrived can be read, but nothing
    // is waited for.
    return Clock::now();
}

bool ConnectionStream::waitFor(short events, Clock::time_point deadline) const {
    pollfd entry{mSocket, events, 0};
    while (true) {
        int ready = ::poll(&entry, 1, millisecondsLeft(deadline));
        // An error or hang-up on the socket also counts as ready; the receive or send that follows
        // then reports it.
        if (ready > 0) return true;
        if (ready == 0) {
            if (Clock::now() >= deadline) return false;
            continue;
        }
        if (errno != EINTR) return false;
    }
}

int ConnectionStream::fill(Clock::time_point deadline) {
    // Whatever a reply left gathered goes out before this side waits for the peer.
    if (!mOut.empty() && !flush()) return -1;
    if (mReadStart == mReadEnd) mReadStart = mReadEnd = 0;
    if (mReadEnd == mBuffer.size()) {
        // Full: what has been used makes room, else the buffer grows.
        if (mReadStart > 0) {
            std::memmove(mBuffer.data(), mBuffer.data() + mReadStart, mReadEnd - mReadStart);
            mReadEnd -= mReadStart;
            mReadStart = 0;
        } else {
            mBuffer.resize(mBuffer.size() * 2);
        }
    }
    char* at = mBuffer.data() + mReadEnd;
    std::size_t room = mBuffer.size() - mReadEnd;
    while (true) {
        ssize_t got;
        short wanted = POLLIN;
        if (mSsl) {
            // SSL_get_error also looks at the thread's error queue, where an entry left by an
            // earlier call would turn a plain "try again" into a failure.
            ERR_clear_error();
            int n = SSL_read(mSsl, at, static_cast<int>(std::min<std::size_t>(room, 1 << 30)));
            if (n > 0) {
                got = n;
            } else {
                int error = SSL_get_error(mSsl, n);
                if (error == SSL_ERROR_WANT_READ) {
                    // -2 means nothing could be moved yet: wait, then try again. TLS may have to
                    // send before it can go on reading, so the wait follows wanted rather than
                    // always POLLIN.
                    got = -2;
                } else if (error == SSL_ERROR_WANT_WRITE) {
                    got = -2;
                    wanted = POLLOUT;
                } else {
                    return -1;
                }
            }
        } else {
            got = ::recv(mSocket, at, room, MSG_DONTWAIT);
            if (got == 0) return -1;
            if (got < 0) {
                if (errno == EINTR) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
                got = -2;
            }
        }
        if (got > 0) {
            mReadEnd += static_cast<std::size_t>(got);
            return static_cast<int>(got);
        }
        if (!waitFor(wanted, deadline)) return 0;
    }
}

ssize_t ConnectionStream::failRead(Fault fault) {
    mFault = fault;
    return -1;
}

ssize_t ConnectionStream::read(char* ptr, std::size_t size) {
    if (mFault != Fault::None) return -1;
    // With a limit of 100 and 90 bytes read, a request for 20 is cut to 10; the next one fails
    // before the socket is touched.
    if (mPhase == Phase::Body && mBodyBytes + size > mMaxBodyBytes) {
        // Deliver up to the limit; asking for more than that is a body too large.
        if (mBodyBytes >= mMaxBodyBytes) return failRead(Fault::BodyTooLarge);
        size = static_cast<std::size_t>(mMaxBodyBytes - mBodyBytes);
    }
    while (mReadStart == mReadEnd) {
        int got = fill(readDeadline());
        // mFault stays None here, which lets the caller tell a lost connection from a broken
        // limit.
        if (got < 0) return -1;
        if (got == 0) return failRead(Fault::TimedOut);
    }
    std::size_t count = std::min(size, mReadEnd - mReadStart);
    const char* data = mBuffer.data() + mReadStart;
    if (mPhase == Phase::Head) {
        // The HTTP layer reads the head a byte at a time: count its lines as they pass.
        for (std::size_t i = 0; i < count; ++i) {
            if (data[i] == '\n') ++mHeadLines;
        }
        mHeadBytes += count;
        // Checked before the copy, so a refused chunk is neither delivered nor marked as used. The
        // blank line that ends the head counts too: a limit of 3 admits the request line, one
        // header and the blank line.
        if (mHeadBytes > mMaxHeadBytes || mHeadLines > mMaxHeadLines) {
            return failRead(Fault::HeadTooLarge);
        }
    } else if (mPhase == Phase::Body) {
        mBodyBytes += count;
    }
    std::memcpy(ptr, data, count);
    mReadStart += count;
    return static_cast<ssize_t>(count);
}

// Success may mean merely gathered, so a dead peer can show up at a later write, flush or read.
// With 60000 bytes gathered, 10000 more would pass 65536: the 60000 are sent first, which keeps
// the order, and the 10000 start a new gathering. A piece of 65536 or more that does not fit is
// sent straight from the caller's memory, without a copy.
ssize_t ConnectionStream::write(const char* ptr, std::size_t size) {
    constexpr std::size_t kGather = 64 * 1024;
    if (mOut.size() + size <= kGather) {
        mOut.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    if (!flush()) return -1;
    if (size >= kGather) return sendAll(ptr, size) ? static_cast<ssize_t>(size) : -1;
    mOut.assign(ptr, size);
    return static_cast<ssize_t>(size);
}

bool ConnectionStream::flush() {
    if (mOut.empty()) return true;
    bool sent = sendAll(mOut.data(), mOut.size());
    // Cleared after a failure too: part may have gone out, so sending it again would repeat bytes.
    mOut.clear();
    return sent;
}

bool ConnectionStream::sendAll(const char* data, std::size_t size) {
    // The time-out counts from the last progress: a peer that reads slowly but steadily is served.
    while (size > 0) {
        ssize_t sent;
        short wanted = POLLOUT;
        if (mSsl) {
            ERR_clear_error();
            int n = SSL_write(mSsl, data, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
            if (n > 0) {
                sent = n;
            } else {
                int error = SSL_get_error(mSsl, n);
                if (error == SSL_ERROR_WANT_WRITE) {
                    sent = -2;
                } else if (error == SSL_ERROR_WANT_READ) {
                    sent = -2;
                    wanted = POLLIN;
                } else {
                    return false;
                }
            }
        } else {
            // MSG_NOSIGNAL makes a closed peer an error here instead of a SIGPIPE, which by
            // default ends the process.
            sent = ::send(mSocket, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent < 0) {
                if (errno == EINTR) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
                sent = -2;
            }
        }
        if (sent > 0) {
            data += sent;
            size -= static_cast<std::size_t>(sent);
            continue;
        }
        // data and size are unchanged after a wait, as OpenSSL requires when an SSL_write is
        // repeated.
        if (!waitFor(wanted, Clock::now() + mWriteTimeout)) return false;
    }
    return true;
}

bool ConnectionStream::is_readable() const {
    if (mReadStart != mReadEnd) return true;
    // Bytes already decrypted inside the SSL object are invisible to poll, which could wait out
    // the deadline although input is there.
    if (mSsl && SSL_pending(mSsl) > 0) return true;
    return waitFor(POLLIN, readDeadline());
}

bool ConnectionStream::is_writable() const {
    return waitFor(POLLOUT, Clock::now() + mWriteTimeout);
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(mSocket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        addressText(address, length, ip, port);
    }
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(mSocket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        addressText(address, length, ip, port);
    }
}

} // namespace Tarn::Server
