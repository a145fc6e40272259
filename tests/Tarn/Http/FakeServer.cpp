/*
 * Answers HTTP requests from one worker thread, one connection after another: each is accepted,
 * its request is read to the end and recorded, the responder makes the reply text, and the
 * connection is closed. A mark at the end of that text selects a special ending, which is a wait,
 * endless filler or a close without an answer. The waiting loops poll for 20 milliseconds at a
 * time and then look at mStopping, which lets the destructor join the thread. The recorded
 * requests are shared with the test's thread under mLock, and the free functions at the end take
 * such a recorded text apart.
 */
#include "FakeServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace Tarn::Http::Testing {

namespace {

// Ends a reply text that is to be followed by a wait or by endless filler.
const std::string kStallMark = std::string("\0stall", 6);
// The length is given because the text starts with a zero byte, at which the plain literal
// constructor would stop and leave an empty string. It counts that byte: 1 + 7 = 8.
const std::string kEndlessMark = std::string("\0endless", 8);
const std::string kHangupMark = std::string("\0hangup", 7);

bool EndsWith(const std::string& text, const std::string& end) {
    // The size is checked first, since the subtraction would wrap around for a text shorter than
    // the end.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string Lower(std::string text) {
    // tolower() is undefined for negative values, which a plain char above 127 can be.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

FakeServer::FakeServer(Responder responder) : mResponder(std::move(responder)) {
    mListener = socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(mListener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one; getsockname() below reads back which it was.
    address.sin_port = 0;
    bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(mListener, 16);
    socklen_t length = sizeof address;
    getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length);
    mPort = ntohs(address.sin_port);
    // Started last, because serve() uses the listener at once. The socket already listens, so a
    // client can connect as soon as the constructor returns.
    mThread = std::thread([this] { serve(); });
}

FakeServer::~FakeServer() {
    mStopping = true;
    // The thread must have ended before the listener is closed, as it still polls that descriptor.
    mThread.join();
    close(mListener);
}

std::string FakeServer::address() const { return "http://127.0.0.1:" + std::to_string(mPort); }

std::vector<std::string> FakeServer::requests() const {
    std::lock_guard lock(mLock);
    return mRequests;
}

std::string FakeServer::Reply(int status, const std::string& body,
                              const std::vector<std::string>& headers) {
    std::string text = "HTTP/1.1 " + std::to_string(status) + " Status\r\n";
    for (const std::string& header : headers) text += header + "\r\n";
    text += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    return text + body;
}

std::string FakeServer::Stall(const std::string& bytes) { return bytes + kStallMark; }

std::string FakeServer::Hangup() { return kHangupMark; }

std::string FakeServer::Endless() {
    return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + kEndlessMark;
}

void FakeServer::serve() {
    while (!mStopping) {
        pollfd waiting{mListener, POLLIN, 0};
        if (poll(&waiting, 1, 20) <= 0) continue;
        int connection = accept(mListener, nullptr, nullptr);
        if (connection < 0) continue;
        handle(connection);
        close(connection);
    }
}

void FakeServer::handle(int connection) {
    std::string request;
    std::size_t headEnd = std::string::npos;
    std::size_t wanted = 0;
    char buffer[65536];
    while (!mStopping) {
        // The 4 is the blank line's "\r\n\r\n". With the head ending at 100 and a Content-Length
        // of 5, reading goes on until 109 bytes are there.
        if (headEnd != std::string::npos && request.size() >= headEnd + 4 + wanted) break;
        pollfd waiting{connection, POLLIN, 0};
        if (poll(&waiting, 1, 20) <= 0) continue;
        ssize_t count = recv(connection, buffer, sizeof buffer, 0);
        if (count <= 0) return;
        request.append(buffer, static_cast<std::size_t>(count));
        if (headEnd == std::string::npos) {
            // Searches all the bytes so far and not just the new ones, so a blank line split
            // between two reads is found.
            headEnd = request.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                std::string length = RequestHeader(request, "Content-Length");
                wanted = length.empty() ? 0 : std::stoul(length);
            }
        }
    }
    {
        // Held for the recording only, so the responder called below may itself ask for
        // requests().
        std::lock_guard lock(mLock);
        mRequests.push_back(request);
    }
    std::string reply = mResponder(request);
    if (reply == kHangupMark) return;
    bool endless = EndsWith(reply, kEndlessMark);
    bool stall = reply.empty() || EndsWith(reply, kStallMark);
    if (endless) reply.resize(reply.size() - kEndlessMark.size());
    // An empty reply also counts as a stall but carries no mark, and cutting one off would wrap
    // the size.
    if (stall && !reply.empty()) reply.resize(reply.size() - kStallMark.size());
    // MSG_NOSIGNAL turns a connection closed by the client into an error result; otherwise SIGPIPE
    // would end the test process.
    send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
    if (endless) sendEndless(connection);
    if (stall) waitForClose(connection);
}

void FakeServer::waitForClose(int connection) {
    char buffer[4096];
    while (!mStopping) {
        pollfd waiting{connection, POLLIN, 0};
        if (poll(&waiting, 1, 20) <= 0) continue;
        if (recv(connection, buffer, sizeof buffer, 0) <= 0) return; // the client went away
    }
}

void FakeServer::sendEndless(int connection) {
    const std::string filler(65536, 'x');
    std::size_t sent = 0;
    while (!mStopping && sent < kEndlessBytes) {
        pollfd waiting{connection, POLLOUT, 0};
        if (poll(&waiting, 1, 20) <= 0) continue;
        ssize_t count = send(connection, filler.data(), filler.size(), MSG_NOSIGNAL);
        if (count <= 0) return; // the client went away
        sent += std::size_t(count);
        // Counts the bytes the socket really took, which can be fewer than one filler block.
        mEndlessSent += std::size_t(count);
    }
}

std::vector<std::string> RequestHeadLines(const std::string& request) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = request.find("\r\n", start);
        // Stops at the blank line, where the next line end is found right at the start position,
        // or when no line end is left.
        if (end == std::string::npos || end == start) break;
        lines.push_back(request.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string RequestBody(const std::string& request) {
    std::size_t headEnd = request.find("\r\n\r\n");
    return headEnd == std::string::npos ? std::string() : request.substr(headEnd + 4);
}

std::string RequestHeader(const std::string& request, const std::string& name, int* count) {
    std::string value;
    int found = 0;
    std::vector<std::string> lines = RequestHeadLines(request);
    // Starts at 1 to pass over the request line. Names are compared without regard to case, and a
    // repeated header gives its last value: "A: 1" followed by "a: 2" answers "2" with a count of
    // 2.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::size_t colon = lines[i].find(':');
        if (colon == std::string::npos || Lower(lines[i].substr(0, colon)) != Lower(name)) continue;
        ++found;
        value = lines[i].substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    }
    if (count) *count = found;
    return value;
}

} // namespace Tarn::Http::Testing
