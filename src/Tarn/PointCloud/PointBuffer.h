#pragma once

#include "Tarn/PointCloud/PointRecord.h"

#include <cstddef>
#include <cstdint>

namespace Tarn {

/**
 * A fixed array of points in one allocation aligned to 2 MiB and offered huge pages, so that
 * filling millions of points costs few page faults. Freed arrays of up to 64 MiB together are
 * kept for the next arrays of about their size, which then take no page faults at all.
 * Uninitialised (a kept array holds what its last owner wrote); move-only.
 */
class PointBuffer {
public:
    PointBuffer() = default;
    explicit PointBuffer(std::size_t count);
    ~PointBuffer();
    PointBuffer(PointBuffer&& other) noexcept;
    PointBuffer& operator=(PointBuffer&& other) noexcept;
    PointBuffer(const PointBuffer&) = delete;
    PointBuffer& operator=(const PointBuffer&) = delete;

    PointRecord* data() noexcept { return mData; }
    const PointRecord* data() const noexcept { return mData; }
    std::size_t size() const noexcept { return mSize; }
    /// Keeps the first `count` points (count <= size); the allocation stays.
    void shrink(std::size_t count) noexcept {
        if (count < mSize) mSize = count;
    }
    bool valid() const noexcept { return mData != nullptr; }
    /// Has the kernel fault in every page now, in one call instead of a fault per first touch.
    /// False when not supported (the pages then come on first touch as before).
    bool populate() noexcept;
    /// The same for the pages that hold points [first, first + count).
    bool populate(std::size_t first, std::size_t count) noexcept;
    /// Gives the memory of the freed arrays kept for later ones (of both classes) back.
    static void releaseKept();

private:
    PointRecord* mData = nullptr;
    std::size_t mSize = 0;
    std::size_t mCapacity = 0; // points allocated
};

/// Raw bytes with the same allocation policy (file bodies, decompressed data).
class ByteBuffer {
public:
    ByteBuffer() = default;
    explicit ByteBuffer(std::size_t size);
    ~ByteBuffer();
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    std::uint8_t* data() noexcept { return mData; }
    std::size_t size() const noexcept { return mSize; }
    /// False when the allocation failed (an empty buffer is valid).
    bool valid() const noexcept { return !mFailed; }
    /// As PointBuffer::populate.
    bool populate() noexcept;

private:
    std::uint8_t* mData = nullptr;
    std::size_t mSize = 0;
    bool mFailed = false;
};

} // namespace Tarn
