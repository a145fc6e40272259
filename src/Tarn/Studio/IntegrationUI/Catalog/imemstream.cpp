/*
 * Serves a caller's bytes as a std::istream by making them the whole get area of a stream buffer.
 * No refill is overridden, so reading past the last byte is end of file, and the bytes must
 * outlive the stream.
 */
#include "Tarn/Studio/IntegrationUI/Catalog/imemstream.h"

namespace Tarn::Studio::IntegrationUI {

imemstream::Buffer::Buffer(const char* data, std::size_t size)
    // The get area is never written through: std::streambuf only takes non-const pointers.
    : mBegin(const_cast<char*>(data)), mEnd(const_cast<char*>(data) + size) {
    setg(mBegin, mBegin, mEnd);
}

imemstream::Buffer::pos_type imemstream::Buffer::seekoff(off_type offset,
                                                         std::ios_base::seekdir direction,
                                                         std::ios_base::openmode) {
    char* target = nullptr;
    if (direction == std::ios_base::beg) {
        target = mBegin + offset;
    } else if (direction == std::ios_base::end) {
        target = mEnd + offset;
    } else {
        target = gptr() + offset;
    }
    setg(mBegin, target, mEnd);
    return pos_type(off_type(target - mBegin));
}

imemstream::Buffer::pos_type imemstream::Buffer::seekpos(pos_type position,
                                                         std::ios_base::openmode which) {
    return seekoff(off_type(position), std::ios_base::beg, which);
}

imemstream::imemstream(const char* data, std::size_t size)
    : std::istream(nullptr), mBuffer(data, size) {
    // The base is built before mBuffer exists, so it starts with a null buffer and badbit set;
    // rdbuf() attaches the buffer and clears that state.
    rdbuf(&mBuffer);
}

} // namespace Tarn::Studio::IntegrationUI
