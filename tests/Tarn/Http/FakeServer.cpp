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

std::string Lower(std::string text) {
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
    address.sin_port = 0;
    bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(mListener, 16);
    socklen_t length = sizeof address;
    getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length);
    mPort = ntohs(address.sin_port);
    mThread = std::thread([this] { serve(); });
}

FakeServer::~FakeServer() {
    mStopping = true;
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
        if (headEnd != std::string::npos && request.size() >= headEnd + 4 + wanted) break;
        pollfd waiting{connection, POLLIN, 0};
        if (poll(&waiting, 1, 20) <= 0) continue;
        ssize_t count = recv(connection, buffer, sizeof buffer, 0);
        if (count <= 0) return;
        request.append(buffer, static_cast<std::size_t>(count));
        if (headEnd == std::string::npos) {
            headEnd = request.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                std::string length = RequestHeader(request, "Content-Length");
                wanted = length.empty() ? 0 : std::stoul(length);
            }
        }
    }
    {
        std::lock_guard lock(mLock);
        mRequests.push_back(request);
    }
    std::string reply = mResponder(request);
    if (reply.empty()) {
        while (!mStopping) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return;
    }
    send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
}

std::vector<std::string> RequestHeadLines(const std::string& request) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = request.find("\r\n", start);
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
