#include "Tarn/Route/RouteRemoteClient.h"

#include "Tarn/Http/CurlTransfer.h"
#include "Tarn/Core/Logger.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <memory>

namespace Tarn::Route {

namespace {

// A reply larger than this is no route.
constexpr std::size_t kMaxReplyBytes = std::size_t(4) << 20;

bool HasWebScheme(const std::string& url) {
    auto startsWith = [&](const char* prefix) {
        const std::string p(prefix);
        if (url.size() < p.size()) return false;
        for (std::size_t i = 0; i < p.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
        }
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

std::size_t AppendReply(char* data, std::size_t size, std::size_t count, void* user) {
    auto* text = static_cast<std::string*>(user);
    const std::size_t n = size * count;
    if (text->size() + n > kMaxReplyBytes) return 0; // aborts the transfer
    text->append(data, n);
    return n;
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

nlohmann::json PointJson(const RoutePathPoint& p) {
    return nlohmann::json::array({p.x, 0.0, p.z, p.area});
}

} // namespace

std::string RouteRemoteClient::requestBody(const RoutePathPoint& start,
                                           const RoutePathPoint& end) const {
    nlohmann::json body = nlohmann::json::object();
    body["connectionType"] = connectionType;
    body["end"] = PointJson(end);
    body["start"] = PointJson(start);
    body["tolerance"] = tolerance;
    return body.dump();
}

RouteResult RouteRemoteClient::request(const RoutePathPoint& start, const RoutePathPoint& end) {
    const std::string body = requestBody(start, end);
    Logger& log = Logger::Instance();
    long status = 0;
    auto fail = [&]() {
        log.Log(LogLevel::Warning,
                "RouteRemoteClient::request() -> invalid response, url : {}, status_code : {}", url,
                status);
        return RouteResult{};
    };
    // The address comes from the project file: only web addresses are posted to.
    if (!HasWebScheme(url)) return fail();

    if (!Http::InitializeCurl()) return fail();
    try {
        std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
        if (!curl) return fail();
        std::unique_ptr<curl_slist, CurlDeleter> headers(
                curl_slist_append(nullptr, "Content-Type: application/json"));
        std::string reply;
        CURL* c = curl.get();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(c, CURLOPT_TIMEOUT, timeoutSeconds);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, AppendReply);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
        // On a worker of a pool that shuts down, the request stops (or never starts).
        if (!Http::StopWithPool(c)) return fail();
        const CURLcode code = curl_easy_perform(c);
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        if (code != CURLE_OK || status < 200 || status > 299) return fail();

        const nlohmann::json value = nlohmann::json::parse(reply);
        if (!value.is_object() || !value.contains("paths") || !value.contains("distance")) {
            return {};
        }
        RouteResult result;
        for (const auto& element : value.at("paths")) {
            const auto& v = element.at("v");
            RoutePathPoint point;
            point.area = element.at("area").get<std::string>();
            point.x = v.at(0).get<double>();
            point.y = v.at(1).get<double>();
            point.z = v.at(2).get<double>();
            result.path.push_back(std::move(point));
        }
        result.distance = value.at("distance").get<double>();
        result.ok = true;
        return result;
    } catch (const std::exception&) {
        return fail();
    }
}

} // namespace Tarn::Route
