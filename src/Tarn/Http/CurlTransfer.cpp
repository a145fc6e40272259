/*
 * Starts libcurl once per process and ties transfers to the stopping state of their thread's pool.
 */
#include "Tarn/Http/CurlTransfer.h"

#include "Tarn/Http/ThreadPool.h"

#include <curl/curl.h>

namespace Tarn::Http {

namespace {
int AbortWhenPoolStops(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return ThreadPool::CurrentStopping() ? 1 : 0;
}
} // namespace

bool InitializeCurl() {
    // The result is kept, so a failed start is not tried again.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

bool StopWithPool(void* transfer) {
    CURL* curl = static_cast<CURL*>(transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, AbortWhenPoolStops);
    // libcurl calls the progress function only when NOPROGRESS is 0.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    return !ThreadPool::CurrentStopping();
}

} // namespace Tarn::Http
