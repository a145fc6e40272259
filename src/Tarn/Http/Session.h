#pragma once

#include "Tarn/Http/AsyncResponse.h"
#include "Tarn/Http/Cookies.h"
#include "Tarn/Http/Response.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <iosfwd>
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
 * The asynchronous forms run on ThreadPool::Global(); a completion callback runs on the worker
 * thread.
 */
class Session {
public:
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
    /// GET whose body is written to the stream as it arrives (not kept in the response).
    Response download(std::ostream& out) const;

    AsyncResponse getAsync() const;
    AsyncResponse postAsync() const;
    void getCallback(std::function<void(Response)> done) const;
    void postCallback(std::function<void(Response)> done) const;
    /// GET into a file (created or truncated) on a worker.
    void downloadCallback(std::filesystem::path target, std::function<void(Response)> done) const;

    /// Why an address is refused, or empty when it may be used.
    static std::string CheckAddress(const std::string& url);
    /// The form body of the pairs: each key and value URL-encoded, joined with "&".
    static std::string EncodeForm(const std::vector<Pair>& fields);

private:
    enum class Method { Get, Post };
    Response perform(Method method, std::ostream* sink) const;
    AsyncResponse performAsync(Method method) const;
    void performCallback(Method method, std::function<void(Response)> done) const;

    std::string mUrl;
    Cookies mCookies;
    std::chrono::milliseconds mTimeout{0};
    std::filesystem::path mCertificateAuthority;
    std::vector<Pair> mForm;
    std::vector<Pair> mParameters;
    std::vector<Part> mMultipart;
};

} // namespace Tarn::Http
