#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace Tarn {

/// A block of `bytes` (not zeroed) for a canvas array or any large buffer, to be freed with
/// std::free; null when memory runs out. Blocks of many megabytes (the vertex arrays of large
/// shape layers, atlas pages) are placed so that the system can back them with large pages, which
/// fills them with far fewer page faults.
void* AllocatePodBlock(std::size_t bytes) noexcept;

/**
 * The growth rule of the canvas's arrays, for blocks of any element size: makes room for n
 * elements in a malloc'ed block holding count elements of elementSize bytes. The first block holds
 * exactly max(n, 4) elements; a later one max(n, 4) rounded up to a power of two. Throws
 * std::bad_alloc when memory runs out.
 */
inline void reservePodBlock(void*& data, std::size_t count, std::size_t& capacity, std::size_t n,
                            std::size_t elementSize) {
    const std::size_t m = n < 4 ? 4 : n;
    if (data && capacity >= m) return;
    std::size_t grown = m;
    if (data) {
        grown = 1;
        while (grown < m) grown <<= 1;
    }
    void* block = AllocatePodBlock(grown * elementSize);
    if (!block) throw std::bad_alloc();
    if (data) {
        if (count) std::memcpy(block, data, count * elementSize);
        std::free(data);
    }
    data = block;
    capacity = grown;
}

/**
 * The canvas's growable array of plain elements: a malloc'ed block, a count and a capacity.
 *
 * Reserving n elements gives a block of exactly max(n, 4) elements the first time; later, when
 * the capacity falls short of max(n, 4), a block of the next power of two at or above it. The
 * elements are copied bitwise into the new block. Arrays never shrink: clear() only sets the
 * count to 0, so a steady frame allocates nothing. Elements are never constructed or destroyed.
 */
template <typename T> struct PodArray {
    static_assert(std::is_trivially_copyable_v<T>, "PodArray holds plain elements only");

    T* data = nullptr;
    std::size_t count = 0;
    std::size_t capacity = 0;

    PodArray() = default;
    PodArray(const PodArray&) = delete;
    PodArray& operator=(const PodArray&) = delete;
    PodArray(PodArray&& other) noexcept { take(other); }
    PodArray& operator=(PodArray&& other) noexcept {
        if (this != &other) {
            std::free(data);
            take(other);
        }
        return *this;
    }
    ~PodArray() { std::free(data); }

    /// Gives up the block (to be freed with std::free by whoever takes it); the array is empty
    /// and without capacity afterwards.
    T* release() noexcept {
        T* block = data;
        data = nullptr;
        count = capacity = 0;
        return block;
    }

    /// Makes room for n elements in all (not n more).
    void reserve(std::size_t n) {
        void* block = data;
        reservePodBlock(block, count, capacity, n, sizeof(T));
        data = static_cast<T*>(block);
    }

    /// Grows the count by n (reserving first) and returns the first new element.
    T* grow(std::size_t n) {
        reserve(count + n);
        T* first = data + count;
        count += n;
        return first;
    }

    void push(const T& value) { *grow(1) = value; }
    void clear() noexcept { count = 0; }
    bool empty() const noexcept { return count == 0; }
    T& operator[](std::size_t i) noexcept { return data[i]; }
    const T& operator[](std::size_t i) const noexcept { return data[i]; }
    T* begin() noexcept { return data; }
    T* end() noexcept { return data + count; }
    const T* begin() const noexcept { return data; }
    const T* end() const noexcept { return data + count; }
    T& back() noexcept { return data[count - 1]; }

private:
    void take(PodArray& other) noexcept {
        data = other.data;
        count = other.count;
        capacity = other.capacity;
        other.data = nullptr;
        other.count = other.capacity = 0;
    }
};

} // namespace Tarn
