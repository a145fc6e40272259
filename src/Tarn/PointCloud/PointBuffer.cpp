#include "Tarn/PointCloud/PointBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <sys/mman.h>
#include <utility>

namespace Tarn {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

std::size_t Rounded(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

// Freed arrays of up to 64 MiB together, kept for the next arrays of about their size: taking
// fresh memory costs a page fault and the zeroing of every huge page, and giving it back a
// flush of the address translations, on every load of a file.
class Retained {
public:
    static Retained& instance() {
        static Retained* retained = new Retained(); // lives until the process ends
        return *retained;
    }
    // A kept block of `rounded` to twice `rounded` bytes, or null.
    void* take(std::size_t rounded) {
        std::lock_guard<std::mutex> lock(mMutex);
        for (Block& block : mBlocks) {
            if (block.data && block.bytes >= rounded && block.bytes <= 2 * rounded) {
                mTotal -= block.bytes;
                return std::exchange(block.data, nullptr);
            }
        }
        return nullptr;
    }
    // Keeps the block when there is room, else frees it.
    void give(void* data, std::size_t rounded) {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (mTotal + rounded <= kLimit) {
                for (Block& block : mBlocks) {
                    if (block.data) continue;
                    block = Block{data, rounded};
                    mTotal += rounded;
                    return;
                }
            }
        }
        std::free(data);
    }

    void releaseAll() {
        std::lock_guard<std::mutex> lock(mMutex);
        for (Block& block : mBlocks) {
            std::free(std::exchange(block.data, nullptr));
            block.bytes = 0;
        }
        mTotal = 0;
    }

private:
    static constexpr std::size_t kLimit = std::size_t(64) << 20;
    struct Block {
        void* data = nullptr;
        std::size_t bytes = 0;
    };
    std::mutex mMutex;
    Block mBlocks[4];
    std::size_t mTotal = 0;
};

void* AllocateLarge(std::size_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX - kHugePage) return nullptr;
    const std::size_t rounded = Rounded(bytes);
    if (void* kept = Retained::instance().take(rounded)) return kept;
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (p) ::madvise(p, rounded, MADV_HUGEPAGE);
    return p;
}

// Frees an allocation of AllocateLarge of `bytes` bytes.
void FreeLarge(void* data, std::size_t bytes) {
    if (data) Retained::instance().give(data, Rounded(bytes));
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
      mSize(mData ? count : 0), mCapacity(mSize) {}

PointBuffer::~PointBuffer() { FreeLarge(mData, mCapacity * sizeof(PointRecord)); }

void PointBuffer::releaseKept() { Retained::instance().releaseAll(); }

bool PointBuffer::populate() noexcept { return Populate(mData, 0, mSize * sizeof(PointRecord)); }

bool PointBuffer::populate(std::size_t first, std::size_t count) noexcept {
    if (first >= mSize) return false;
    count = std::min(count, mSize - first);
    return Populate(mData, first * sizeof(PointRecord), count * sizeof(PointRecord));
}

PointBuffer::PointBuffer(PointBuffer&& other) noexcept
    : mData(std::exchange(other.mData, nullptr)), mSize(std::exchange(other.mSize, 0)),
      mCapacity(std::exchange(other.mCapacity, 0)) {}

PointBuffer& PointBuffer::operator=(PointBuffer&& other) noexcept {
    if (this != &other) {
        FreeLarge(mData, mCapacity * sizeof(PointRecord));
        mData = std::exchange(other.mData, nullptr);
        mSize = std::exchange(other.mSize, 0);
        mCapacity = std::exchange(other.mCapacity, 0);
    }
    return *this;
}

ByteBuffer::ByteBuffer(std::size_t size)
    : mData(static_cast<std::uint8_t*>(AllocateLarge(size))), mSize(mData ? size : 0),
      mFailed(size > 0 && !mData) {}

ByteBuffer::~ByteBuffer() { FreeLarge(mData, mSize); }

bool ByteBuffer::populate() noexcept { return Populate(mData, 0, mSize); }

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : mData(std::exchange(other.mData, nullptr)), mSize(std::exchange(other.mSize, 0)),
      mFailed(std::exchange(other.mFailed, false)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
        FreeLarge(mData, mSize);
        mData = std::exchange(other.mData, nullptr);
        mSize = std::exchange(other.mSize, 0);
        mFailed = std::exchange(other.mFailed, false);
    }
    return *this;
}

} // namespace Tarn
