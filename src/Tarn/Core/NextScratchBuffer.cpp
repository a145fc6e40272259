#include "Tarn/Core/NextScratchBuffer.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace Tarn {

namespace {

constexpr std::size_t kBufferCount = 8;

// Taken from the heap on first use and never released: texts handed out stay valid up to the
// end of the process, whatever static destructors run.
char* buffers() {
    static char* const storage = new char[kBufferCount * kScratchBufferSize]();
    return storage;
}

std::atomic<unsigned> gCounter{0};

} // namespace

char* NextScratchBuffer() {
    char* storage = buffers();
    unsigned index = (gCounter.fetch_add(1, std::memory_order_relaxed) + 1) % kBufferCount;
    return storage + index * kScratchBufferSize;
}

char* FormatScratchBuffer(const char* format, ...) {
    char* buffer = NextScratchBuffer();
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(buffer, kScratchBufferSize, format, args);
    va_end(args);
    if (written < 0) buffer[0] = '\0';
    return buffer;
}

} // namespace Tarn
