#pragma once

namespace Tarn::Http {

/// Sets libcurl up for the process once (any thread); false when it cannot start.
bool InitializeCurl();

/**
 * Makes a libcurl transfer handle (a `CURL*`) stop when it runs on a worker of a thread pool that
 * is shutting down: the transfer then ends with CURLE_ABORTED_BY_CALLBACK at its next progress
 * check, within about a second even while the peer sends nothing. Answers false when the calling
 * thread's pool is already stopping, so the caller need not start the transfer at all.
 */
bool StopWithPool(void* transfer);

} // namespace Tarn::Http
