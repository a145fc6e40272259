#pragma once

#include "Tarn/Http/AsyncResponse.h"
#include "Tarn/Http/ConnectionPool.h"
#include "Tarn/Http/Cookies.h"
#include "Tarn/Http/Response.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tarn::Http {

/// A key and its value, for form bodies and query parameters.
struct Pair {
    std::string key;
    std::string value;
};

/// One part of a multipart body: a text, or the content of a file sent under a file name.
struct Part {
    std::string name;
    std::string text;
    std::filesystem::path file; ///< set for a file part
    std::string fileName;       ///< the file name given for a file part

    static Part Text(std::string name, std::string text) {
        return Part{std::move(name), std::move(text), {}, {}};
    }
    static Part File(std::string name, std::filesystem::path file, std::string fileName) {
        return Part{std::move(name), {}, std::move(file), std::move(fileName)};
    }
    bool isFile() const { return !file.empty(); }
};

/**
 * One HTTP request over libcurl: its address, cookies, time-out and body. A session is a plain
 * value; every transfer uses a transfer handle of its own, so copies may run on several threads.
 *
 * Only http and https addresses are accepted, and plain http only to a loopback host; any other
 * address fails with status 0 before anything is sent. TLS peers are verified. Redirects are not
 * followed. Cookies go out as one Cookie header; the cookies a reply sets come back in
 * Response::cookies.
 *
 * A peer cannot make a request hold on or grow without end: a reply body larger than the reply
 * limit, a transfer in which no byte moves for the stall time-out, and a request whose cancel flag
 * is raised all end at once (within about 50 ms) with status 0 and an error saying which. The
 * body kept so far is dropped.
 *
 * The asynchronous forms run on ThreadPool::Global(); a completion callback runs on the worker
 * thread.
 */
class Session {
public:
    /// Receives a downloaded body piece by piece on the transferring thread; false stops the
    /// transfer (a write error).
    using Sink = std::function<bool(const char* data, std::size_t size)>;

    /// The largest reply body taken unless set otherwise: enough for any JSON reply or image.
    static constexpr std::uint64_t kDefaultMaxReplyBytes = std::uint64_t(4) << 20;
    /// How long a transfer may go without a byte moving either way unless set otherwise.
    static constexpr std::chrono::milliseconds kDefaultStallTimeout{30000};

    void setUrl(std::string url) { mUrl = std::move(url); }
    const std::string& url() const { return mUrl; }
    void setCookies(const Cookies& cookies) { mCookies = cookies; }
    /// Verifies HTTPS peers against the certificate authorities of this PEM file instead of the
    /// system's (peers are verified either way).
    void setCertificateAuthority(std::filesystem::path file) {
        mCertificateAuthority = std::move(file);
    }
    /// The longest a whole transfer may take; zero means no limit.
    void setTimeout(std::chrono::milliseconds timeout) { mTimeout = timeout; }
    /// The longest a transfer may go without sending or receiving a byte (waiting for the reply
    /// included); zero means no limit.
    void setStallTimeout(std::chrono::milliseconds timeout) { mStallTimeout = timeout; }
    /// The largest reply body accepted, for a download the size it is known to have; a larger
    /// one (announced or arriving) ends the transfer with an error.
    void setMaxReplyBytes(std::uint64_t bytes) { mMaxReplyBytes = bytes; }
    /// Connections to reuse: the request takes one an earlier request of the pool left open,
    /// and leaves its own there when the server keeps it alive. Without a pool every request
    /// opens a connection of its own and closes it.
    void setConnectionPool(std::shared_ptr<ConnectionPool> pool) { mPool = std::move(pool); }
    /// A flag another thread may raise to stop the transfer; it is read while the transfer runs.
    void setCancelFlag(std::shared_ptr<const std::atomic<bool>> flag) { mCancel = std::move(flag); }
    /// A URL-encoded form body (application/x-www-form-urlencoded), the pairs in this order.
    void setForm(std::vector<Pair> fields) {
        mForm = std::move(fields);
        mMultipart.clear();
    }
    /// Query parameters, URL-encoded and appended to the address.
    void setParameters(std::vector<Pair> parameters) { mParameters = std::move(parameters); }
    /// A multipart/form-data body, the parts in this order.
    void setMultipart(std::vector<Part> parts) {
        mMultipart = std::move(parts);
        mForm.clear();
    }

    Response get() const;
    Response post() const;
    /// GET whose body goes to the sink as it arrives (not kept in the response).
    Response download(const Sink& sink) const;

    AsyncResponse getAsync() const;
    AsyncResponse postAsync() const;
    void getCallback(std::function<void(Response)> done) const;
    void postCallback(std::function<void(Response)> done) const;
    /// download() on a worker; the sink and the completion callback run there.
    void downloadCallback(Sink sink, std::function<void(Response)> done) const;

    /// Why an address is refused, or empty when it may be used.
    static std::string CheckAddress(const std::string& url);
    /// One spelling of an address for telling servers apart: scheme and host in lower case, the
    /// port always written, the path without trailing "/" ("HTTPS://Example.org/x/" gives
    /// "https://example.org:443/x"); empty when it is no address.
    static std::string CanonicalAddress(const std::string& url);
    /// The form body of the pairs: each key and value URL-encoded, joined with "&".
    static std::string EncodeForm(const std::vector<Pair>& fields);

private:
    enum class Method { Get, Post };
    Response perform(Method method, const Sink* sink) const;
    AsyncResponse performAsync(Method method) const;
    void performCallback(Method method, std::function<void(Response)> done) const;

    std::string mUrl;
    Cookies mCookies;
    std::chrono::milliseconds mTimeout{0};
    std::chrono::milliseconds mStallTimeout = kDefaultStallTimeout;
    std::uint64_t mMaxReplyBytes = kDefaultMaxReplyBytes;
    std::shared_ptr<const std::atomic<bool>> mCancel;
    std::shared_ptr<ConnectionPool> mPool;
    std::filesystem::path mCertificateAuthority;
    std::vector<Pair> mForm;
    std::vector<Pair> mParameters;
    std::vector<Part> mMultipart;
};

} // namespace Tarn::Http
