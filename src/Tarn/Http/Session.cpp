/*
 * Turns the settings of a Session into one libcurl transfer and the outcome into a Response. The
 * blocking and asynchronous forms meet in perform(), which checks the address, obtains a multi
 * handle, sets up a new easy handle and lets RunTransfer() drive it in short steps, so that a
 * cancel, a stall or a stopping pool is noticed between them. The asynchronous forms post a copy
 * of the session to the global ThreadPool and answer with a failed Response themselves when the
 * pool refuses the task.
 */
#include "Tarn/Http/Session.h"

#include "Tarn/Http/CurlTransfer.h"
#include "Tarn/Http/ThreadPool.h"
#include "Tarn/Http/UrlEncode.h"
#include "Tarn/Core/Logger.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <cctype>
#include <chrono>
#include <limits>
#include <map>
#include <memory>

namespace Tarn::Http {

namespace {

// One deleter for four handle types: the pointer type picks the overload, so each unique_ptr below
// calls the matching libcurl clean-up.
struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

std::string Lower(std::string text) {
    // The cast matters because tolower() is undefined for negative values, which a plain char may
    // hold for bytes above 127.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool IsLoopbackHost(std::string host) {
    host = Lower(std::move(host));
    // The bracketed form is how libcurl's address parser returns an IPv6 host.
    if (host == "localhost" || host == "[::1]" || host == "::1") return true;
    // 127.0.0.0/8, written as four decimal parts.
    if (host.rfind("127.", 0) != 0) return false;
    int dots = 0;
    for (char c : host) {
        if (c == '.') {
            ++dots;
        } else if (c < '0' || c > '9') {
            // Rules out names that only begin like the range: "127.example.org" ends here at the
            // "e".
            return false;
        }
    }
    return dots == 3;
}

/// What the body callback of one transfer writes into, and how it stopped.
struct Body {
    // perform() sets this pointer for every transfer; it is written to only while sink is null.
    std::string* text = nullptr;         // kept in memory, or
    const Session::Sink* sink = nullptr; // handed on as it arrives
    std::uint64_t limit = 0;
    // Never exceeds limit, because ReceiveBody() adds to it only after its check.
    std::uint64_t received = 0;
    bool tooLarge = false;
};

// libcurl's write callback, run on the transferring thread from within curl_multi_perform(). A
// refusal for size and one by the sink both reach libcurl as a write error; tooLarge is what lets
// perform() tell them apart.
std::size_t ReceiveBody(char* data, std::size_t size, std::size_t count, void* target) {
    auto* body = static_cast<Body*>(target);
    const std::size_t bytes = size * count;
    // Subtracting cannot wrap, since received never exceeds limit, whereas received + bytes could
    // overflow under a very large limit. With a limit of 10 and 8 received, a piece of 2 passes
    // and one of 3 is refused.
    if (bytes > body->limit - body->received) {
        body->tooLarge = true;
        return 0; // anything but the count makes libcurl stop with a write error
    }
    body->received += bytes;
    if (body->sink) return (*body->sink)(data, bytes) ? bytes : 0;
    body->text->append(data, bytes);
    return bytes;
}

/// The header fields of the last reply a transfer handle received, names in lower case.
std::map<std::string, std::string> TakeHeaders(CURL* curl) {
    std::map<std::string, std::string> headers;
    curl_header* previous = nullptr;
    while (curl_header* header = curl_easy_nextheader(curl, CURLH_HEADER, -1, previous)) {
        std::string name = header->name;
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A field that occurs more than once keeps its last value here. Repeated Set-Cookie lines
        // therefore do not all survive in this map; TakeCookies() reads the cookies separately.
        headers[name] = header->value;
        previous = header;
    }
    return headers;
}

/// The cookies held by a transfer handle, from libcurl's Netscape-format lines:
/// domain, include-subdomains, path, secure, expiry, name, value (TAB separated).
Cookies TakeCookies(CURL* curl) {
    Cookies cookies;
    // Values stay as the server sent them. With encoding on, sending such a set back would encode
    // it twice: "a%2fb" would go out as "a%252fb".
    cookies.encode = false;
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_COOKIELIST, &list) != CURLE_OK) return cookies;
    for (curl_slist* line = list; line; line = line->next) {
        std::string text = line->data ? line->data : "";
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (;;) {
            std::size_t tab = text.find('\t', start);
            // For the last field tab is npos, so the length is larger than what remains and
            // substr() stops at the end of the text.
            fields.push_back(text.substr(start, tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        // Six fields reach up to the name; a line without the seventh is kept as a cookie with an
        // empty value.
        if (fields.size() < 6) continue;
        Cookie cookie;
        cookie.domain = fields[0];
        // libcurl marks HttpOnly cookies by putting this before the domain. It has to go, or the
        // domain would match no host.
        const std::string httpOnly = "#HttpOnly_";
        if (cookie.domain.rfind(httpOnly, 0) == 0) cookie.domain.erase(0, httpOnly.size());
        cookie.includeSubdomains = fields[1] == "TRUE";
        cookie.path = fields[2];
        cookie.httpsOnly = fields[3] == "TRUE";
        long long expires = std::atoll(fields[4].c_str());
        // The field counts seconds since the epoch. The 0 that libcurl writes for a session cookie
        // becomes the epoch itself, not a separate mark.
        cookie.expires = std::chrono::system_clock::time_point(std::chrono::seconds(expires));
        cookie.name = fields[5];
        if (fields.size() > 6) cookie.value = fields[6];
        cookies.items.push_back(std::move(cookie));
    }
    // The list belongs to the caller of curl_easy_getinfo(); its strings were copied above.
    curl_slist_free_all(list);
    return cookies;
}

Response Failure(int code, std::string message) {
    Response response;
    response.error = code;
    response.errorMessage = std::move(message);
    return response;
}

Response Stopped() {
    return Failure(CURLE_ABORTED_BY_CALLBACK, "the request was stopped: the program is ending");
}

/// Why a transfer was ended from outside libcurl.
enum class Ended { No, Cancelled, Stalled, Stopping };

/// The multi handle a transfer runs in: one of a connection pool, given back after (with the
/// connection the transfer leaves open), or one of its own, closed after.
class TransferContext {
public:
    // The multi handle may end up null. The constructor does not report that; RunTransfer() turns
    // it into CURLE_OUT_OF_MEMORY.
    explicit TransferContext(ConnectionPool* pool)
        : mPool(pool), mMulti(pool ? static_cast<CURLM*>(pool->borrow()) : curl_multi_init()) {}
    ~TransferContext() {
        if (!mMulti) return;
        if (mPool) {
            mPool->giveBack(mMulti);
        } else {
            curl_multi_cleanup(mMulti);
        }
    }
    // A copy would give back or close the same multi handle twice.
    TransferContext(const TransferContext&) = delete;
    TransferContext& operator=(const TransferContext&) = delete;
    CURLM* multi() const { return mMulti; }

private:
    // Not owned: the session's shared pointer keeps the pool alive while perform() runs.
    ConnectionPool* mPool;
    CURLM* mMulti;
};

/**
 * Runs a prepared transfer to its end in a multi handle, looking at least every 50 ms whether it
 * was cancelled, has stalled or its pool is shutting down; libcurl's own result, or
 * CURLE_ABORTED_BY_CALLBACK with the reason when it was ended here.
 */
CURLcode RunTransfer(CURL* curl, CURLM* multi, const std::atomic<bool>* cancel,
                     std::chrono::milliseconds stallTimeout, Ended& ended) {
    ended = Ended::No;
    if (!multi) return CURLE_OUT_OF_MEMORY;
    // Once the handle is added, every way out of the loop is a break, so that the removal at the
    // end is reached.
    if (curl_multi_add_handle(multi, curl) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    // No real byte count is -1, so the first pass counts as movement and starts the stall clock.
    curl_off_t lastDown = -1, lastUp = -1;
    auto lastMove = std::chrono::steady_clock::now();
    for (int running = 1;;) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            // Stands only if libcurl reports no finished transfer. The multi handle runs just this
            // one, so a DONE message is taken as its result.
            result = CURLE_RECV_ERROR;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg == CURLMSG_DONE) result = message->data.result;
            }
            break;
        }
        // A transfer that finished in this pass has already left the loop, so its result wins over
        // a late cancel. When several reasons hold at once, the later check overwrites the earlier
        // one.
        if (cancel && cancel->load()) ended = Ended::Cancelled;
        if (ThreadPool::CurrentStopping()) ended = Ended::Stopping;
        curl_off_t down = 0, up = 0;
        curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &down);
        curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &up);
        const auto now = std::chrono::steady_clock::now();
        // Movement in either direction restarts the clock. With a stall time-out of 30000 ms, a
        // transfer whose two counts stay the same for 30 seconds ends as Stalled.
        if (down != lastDown || up != lastUp) {
            lastDown = down;
            lastUp = up;
            lastMove = now;
        } else if (stallTimeout.count() > 0 && now - lastMove >= stallTimeout) {
            ended = Ended::Stalled;
        }
        if (ended != Ended::No) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // Returns early on socket activity. The 50 ms bound is what gets the flags and the stall
        // clock looked at while the peer is silent.
        curl_multi_poll(multi, nullptr, 0, 50, nullptr);
    }
    // Has to come before the easy handle is freed and before the multi handle returns to the pool
    // for another transfer.
    curl_multi_remove_handle(multi, curl);
    return result;
}

} // namespace

// Only values are encoded, never names. With encode on, a=1 and b="x y" give "a=1; b=x%20y"; no
// cookies give an empty text, for which perform() sends no header.
std::string Cookies::header() const {
    std::string text;
    for (const Cookie& cookie : items) {
        if (!text.empty()) text += "; ";
        text += cookie.name;
        text += '=';
        text += encode ? UrlEncode(cookie.value) : cookie.value;
    }
    return text;
}

// Uses libcurl's own parser, so the scheme and host judged here are read as the transfer will read
// them. An address without a scheme does not parse, because no default scheme is asked for.
std::string Session::CheckAddress(const std::string& url) {
    if (!InitializeCurl()) return "the HTTP library cannot start";
    std::unique_ptr<CURLU, CurlDeleter> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return "not an address";
    }
    char* scheme = nullptr;
    char* host = nullptr;
    curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0);
    curl_url_get(handle.get(), CURLUPART_HOST, &host, 0);
    std::string schemeText = scheme ? Lower(scheme) : "";
    std::string hostText = host ? host : "";
    // libcurl allocated both strings, which were copied above; curl_free() accepts null for a part
    // that was not there.
    curl_free(scheme);
    curl_free(host);
    if (schemeText == "https") return {};
    if (schemeText != "http") return "only http and https are allowed";
    if (!IsLoopbackHost(hostText)) return "plain http is only allowed to a loopback address";
    return {};
}

std::string Session::CanonicalAddress(const std::string& url) {
    if (!InitializeCurl()) return {};
    std::unique_ptr<CURLU, CurlDeleter> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return {};
    }
    const auto part = [&](CURLUPart which, unsigned flags) {
        char* text = nullptr;
        if (curl_url_get(handle.get(), which, &text, flags) != CURLUE_OK) return std::string();
        std::string value = text ? text : "";
        curl_free(text);
        return value;
    };
    const std::string host = part(CURLUPART_HOST, 0);
    if (host.empty()) return {};
    std::string path = part(CURLUPART_PATH, 0);
    while (!path.empty() && path.back() == '/') path.pop_back();
    return Lower(part(CURLUPART_SCHEME, 0)) + "://" + Lower(host) + ":" +
           part(CURLUPART_PORT, CURLU_DEFAULT_PORT) + path;
}

// The pairs a="1 2" and b="&" give "a=1%202&b=%26". An empty pair still writes "=", so testing the
// body for emptiness is enough to place the separators.
std::string Session::EncodeForm(const std::vector<Pair>& fields) {
    std::string body;
    for (const Pair& pair : fields) {
        if (!body.empty()) body += '&';
        body += UrlEncode(pair.key);
        body += '=';
        body += UrlEncode(pair.value);
    }
    return body;
}

Response Session::perform(Method method, const Sink* sink) const {
    if (!InitializeCurl()) return Failure(CURLE_FAILED_INIT, "the HTTP library cannot start");
    if (std::string refused = CheckAddress(mUrl); !refused.empty()) {
        Logger::Instance().Log(LogLevel::Warning, "Http::Session::perform() -> refused address, {}",
                               refused);
        return Failure(CURLE_UNSUPPORTED_PROTOCOL, refused);
    }
    // The transfer's context outlives its handle: the handle is gone before the context (and
    // the connection left in it) goes back to the pool for another thread.
    TransferContext context(mPool.get());
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle) return Failure(CURLE_FAILED_INIT, "cannot create a transfer");
    CURL* curl = handle.get();

    std::string url = mUrl;
    if (!mParameters.empty()) {
        url += url.find('?') == std::string::npos ? '?' : '&';
        url += EncodeForm(mParameters);
    }
    Response response;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect could lead to an address CheckAddress() never saw, so a 3xx reply is returned to
    // the caller as it is.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for time-outs, which would not work with transfers on
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(mTimeout.count()));
    if (!mCertificateAuthority.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, mCertificateAuthority.c_str());
    }
    Body body;
    body.text = &response.text;
    body.sink = sink;
    body.limit = mMaxReplyBytes;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ReceiveBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    // A reply that announces more than it may hold is refused before its body comes.
    if (mMaxReplyBytes < std::uint64_t(std::numeric_limits<curl_off_t>::max())) {
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(mMaxReplyBytes));
    }
    // The cookie engine collects what the reply sets; what this request carries goes out as one
    // Cookie header instead, after dropping anything the handle might hold.
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(curl, CURLOPT_COOKIELIST, "ALL");
    std::string cookieHeader = mCookies.header();
    if (!cookieHeader.empty()) curl_easy_setopt(curl, CURLOPT_COOKIE, cookieHeader.c_str());

    // A header name with nothing after the colon removes the header: libcurl then does not ask for
    // "100 Continue" and wait for it before sending a larger body.
    std::unique_ptr<curl_slist, CurlDeleter> headers(curl_slist_append(nullptr, "Expect:"));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

    // Declared outside the branch because libcurl does not copy CURLOPT_POSTFIELDS; the text must
    // live until RunTransfer() returns.
    std::string formBody;
    std::unique_ptr<curl_mime, CurlDeleter> mime;
    if (method == Method::Post) {
        // setForm() and setMultipart() clear each other, so at most one body is set. With neither,
        // an empty form is posted.
        if (!mMultipart.empty()) {
            mime.reset(curl_mime_init(curl));
            for (const Part& part : mMultipart) {
                curl_mimepart* field = curl_mime_addpart(mime.get());
                curl_mime_name(field, part.name.c_str());
                if (part.isFile()) {
                    curl_mime_filedata(field, part.file.c_str());
                    // Must follow curl_mime_filedata(), which sets the name from the path; this
                    // call replaces it with the one given.
                    curl_mime_filename(field, part.fileName.c_str());
                } else {
                    // The explicit size lets a text part contain zero bytes.
                    curl_mime_data(field, part.text.data(), part.text.size());
                }
            }
            curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime.get());
        } else {
            formBody = EncodeForm(mForm);
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(formBody.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, formBody.c_str());
        }
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }

    // Lets requests still queued on a stopping pool fail without opening a connection. On a thread
    // that is no pool worker this is always false.
    if (ThreadPool::CurrentStopping()) return Stopped();
    Ended ended = Ended::No;
    const CURLcode code = RunTransfer(curl, context.multi(), mCancel.get(), mStallTimeout, ended);
    // An HTTP error such as 404 is a completed transfer: it comes through here with its status and
    // body, and error stays 0.
    if (code == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    } else {
        response.status = 0;
        response.error = code;
        // The buffer holds the more specific text but may be left empty; the general text for the
        // code is used then.
        response.errorMessage = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
        response.text.clear();
        // An arriving body over the limit shows as a write error with tooLarge set, an announced
        // one as CURLE_FILESIZE_EXCEEDED. Both are reported alike.
        if (body.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            response.error = CURLE_FILESIZE_EXCEEDED;
            response.errorMessage =
                    fmt::format("the reply is larger than {} bytes", mMaxReplyBytes);
        } else if (ended == Ended::Cancelled) {
            response.errorMessage = "the request was cancelled";
        } else if (ended == Ended::Stalled) {
            // Shares its code with the whole-transfer time-out; only the message tells the two
            // apart.
            response.error = CURLE_OPERATION_TIMEDOUT;
            response.errorMessage = fmt::format("nothing moved for {} ms", mStallTimeout.count());
        } else if (ended == Ended::Stopping) {
            response.errorMessage = Stopped().errorMessage;
        }
    }
    // Cookies are collected after a failure too, whereas headers are taken only when a status was
    // stored, which needs a completed transfer.
    response.cookies = TakeCookies(curl);
    if (response.status > 0) response.headers = TakeHeaders(curl);
    return response;
}

Response Session::get() const { return perform(Method::Get, nullptr); }

Response Session::post() const { return perform(Method::Post, nullptr); }

Response Session::download(const Sink& sink) const { return perform(Method::Get, &sink); }

// The task works on a copy of the session, so the caller may change or destroy the original at
// once. The cancel flag is shared by the copies and still reaches the running transfer.
AsyncResponse Session::performAsync(Method method) const {
    std::shared_ptr<AsyncResponse::State> state;
    AsyncResponse result = AsyncResponse::Pending(state);
    const bool queued = ThreadPool::Global().post([session = *this, method, state] {
        AsyncResponse::Complete(*state, session.perform(method, nullptr));
    });
    // The refused task will never run, so the state is completed here; otherwise nothing would
    // ever complete the result.
    if (!queued) AsyncResponse::Complete(*state, Stopped());
    return result;
}

void Session::performCallback(Method method, std::function<void(Response)> done) const {
    // Shared because a refused task is destroyed with its captures; this second reference keeps
    // the callback callable below.
    auto callback = std::make_shared<std::function<void(Response)>>(std::move(done));
    const bool queued = ThreadPool::Global().post(
            [session = *this, method, callback] { (*callback)(session.perform(method, nullptr)); });
    // In this case the callback runs on the calling thread, before this method returns, and not on
    // a worker.
    if (!queued) (*callback)(Stopped());
}

AsyncResponse Session::getAsync() const { return performAsync(Method::Get); }

AsyncResponse Session::postAsync() const { return performAsync(Method::Post); }

void Session::getCallback(std::function<void(Response)> done) const {
    performCallback(Method::Get, std::move(done));
}

void Session::postCallback(std::function<void(Response)> done) const {
    performCallback(Method::Post, std::move(done));
}

void Session::downloadCallback(Sink sink, std::function<void(Response)> done) const {
    auto callback = std::make_shared<std::function<void(Response)>>(std::move(done));
    // The sink moves into the task, so after a refusal it is never called; only the completion
    // callback is.
    const bool queued =
            ThreadPool::Global().post([session = *this, sink = std::move(sink), callback] {
                (*callback)(session.download(sink));
            });
    if (!queued) (*callback)(Stopped());
}

} // namespace Tarn::Http
