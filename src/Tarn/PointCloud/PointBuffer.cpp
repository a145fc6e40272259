#include "Tarn/PointCloud/PointBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <utility>

namespace Tarn {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

void* AllocateLarge(std::size_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX - kHugePage) return nullptr;
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (p) ::madvise(p, rounded, MADV_HUGEPAGE);
    return p;
}

// Populates the whole pages that hold bytes [first, first + bytes) of an allocation of AllocateLarge.
bool Populate(void* data, std::size_t first, std::size_t bytes) {
    if (!data || bytes == 0) return false;
    const std::size_t begin = first / kHugePage * kHugePage;
    const std::size_t end = (first + bytes + kHugePage - 1) / kHugePage * kHugePage;
    return ::madvise(static_cast<char*>(data) + begin, end - begin, MADV_POPULATE_WRITE) == 0;
}

} // namespace

PointBuffer::PointBuffer(std::size_t count)
    : mData(count <= SIZE_MAX / sizeof(PointRecord)
                    ? static_cast<PointRecord*>(AllocateLarge(count * sizeof(PointRecord)))
                    : nullptr),
      mSize(mData ? count : 0) {}

PointBuffer::~PointBuffer() { std::free(mData); }

bool PointBuffer::populate() noexcept { return Populate(mData, 0, mSize * sizeof(PointRecord)); }

bool PointBuffer::populate(std::size_t first, std::size_t count) noexcept {
    if (first >= mSize) return false;
    count = std::min(count, mSize - first);
    return Populate(mData, first * sizeof(PointRecord), count * sizeof(PointRecord));
}

PointBuffer::PointBuffer(PointBuffer&& other) noexcept
    : mData(std::exchange(other.mData, nullptr)), mSize(std::exchange(other.mSize, 0)) {}

PointBuffer& PointBuffer::operator=(PointBuffer&& other) noexcept {
    if (this != &other) {
        std::free(mData);
        mData = std::exchange(other.mData, nullptr);
        mSize = std::exchange(other.mSize, 0);
    }
    return *this;
}

ByteBuffer::ByteBuffer(std::size_t size)
    : mData(static_cast<std::uint8_t*>(AllocateLarge(size))), mSize(mData ? size : 0),
      mFailed(size > 0 && !mData) {}

ByteBuffer::~ByteBuffer() { std::free(mData); }

bool ByteBuffer::populate() noexcept { return Populate(mData, 0, mSize); }

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : mData(std::exchange(other.mData, nullptr)), mSize(std::exchange(other.mSize, 0)),
      mFailed(std::exchange(other.mFailed, false)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
        std::free(mData);
        mData = std::exchange(other.mData, nullptr);
        mSize = std::exchange(other.mSize, 0);
        mFailed = std::exchange(other.mFailed, false);
    }
    return *this;
}

} // namespace Tarn
