/*
 * Lends out libcurl multi handles and keeps returned ones, with their open connections, in a list
 * used as a stack. The mutex guards just the list.
 */
#include "Tarn/Http/ConnectionPool.h"

#include "Tarn/Http/CurlTransfer.h"

#include <curl/curl.h>

namespace Tarn::Http {

ConnectionPool::~ConnectionPool() {
    for (void* multi : mIdle) curl_multi_cleanup(static_cast<CURLM*>(multi));
}

void* ConnectionPool::borrow() {
    {
        std::lock_guard lock(mMutex);
        if (!mIdle.empty()) {
            void* multi = mIdle.back();
            // Removing the handle under the lock keeps two borrowers from getting the same one.
            mIdle.pop_back();
            return multi;
        }
    }
    if (!InitializeCurl()) return nullptr;
    return curl_multi_init();
}

void ConnectionPool::giveBack(void* multi) {
    if (!multi) return;
    {
        std::lock_guard lock(mMutex);
        if (mIdle.size() < kMaxIdle) {
            mIdle.push_back(multi);
            return;
        }
    }
    // Runs after the lock is released, so closing connections holds up no other thread.
    curl_multi_cleanup(static_cast<CURLM*>(multi));
}

std::size_t ConnectionPool::idle() const {
    std::lock_guard lock(mMutex);
    return mIdle.size();
}

} // namespace Tarn::Http
