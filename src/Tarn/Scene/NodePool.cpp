#include "Tarn/Scene/NodePool.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_set>

// The address sanitizer finds a use of a node after its end only in memory of the node's own.
#if defined(__SANITIZE_ADDRESS__)
#define TARN_NODE_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARN_NODE_POOL 0
#endif
#endif
#ifndef TARN_NODE_POOL
#define TARN_NODE_POOL 1
#endif

namespace Tarn {

namespace {

constexpr std::size_t kGrain = 16;
constexpr std::size_t kClasses = NodePool::kLargest / kGrain;
constexpr std::size_t kHeaderBytes = 64;

struct FreeSlot {
    FreeSlot* next;
};

// The bookkeeping of a chunk, in its first cache line; the slots follow.
struct Chunk {
    Chunk* prev;
    Chunk* next;
    FreeSlot* free;         // freed slots, the last freed first
    std::uint32_t live;     // slots in use
    std::uint32_t bumped;   // slots handed out from the front so far
    std::uint32_t capacity; // slots in the chunk
    std::uint32_t slotBytes;
    bool listed; // in its size's list of chunks with room
};
static_assert(sizeof(Chunk) <= kHeaderBytes);

struct SizeClass {
    Chunk* open = nullptr; // chunks with room, the one to take from first
    std::size_t chunks = 0;
};

struct Pool {
    std::mutex mutex;
    SizeClass classes[kClasses];
    std::size_t chunks = 0;
    // The chunks' addresses: memory given back is the pool's when its chunk is listed here
    // (nodes too large for the pool, or made with an alignment of their own, are not).
    std::unordered_set<std::uintptr_t> addresses;

    void link(SizeClass& size, Chunk* chunk) noexcept {
        chunk->prev = nullptr;
        chunk->next = size.open;
        if (size.open) size.open->prev = chunk;
        size.open = chunk;
        chunk->listed = true;
    }

    void unlink(SizeClass& size, Chunk* chunk) noexcept {
        if (chunk->prev) chunk->prev->next = chunk->next;
        else size.open = chunk->next;
        if (chunk->next) chunk->next->prev = chunk->prev;
        chunk->prev = chunk->next = nullptr;
        chunk->listed = false;
    }
};

// Never destroyed: nodes may end after the static objects of the process have.
Pool& pool() {
    static Pool* const instance = new Pool;
    return *instance;
}

std::size_t classOf(std::size_t size) noexcept { return (size + kGrain - 1) / kGrain - 1; }

} // namespace

bool NodePool::isPooled(std::size_t size) noexcept {
    return TARN_NODE_POOL && size != 0 && size <= kLargest;
}

void* NodePool::allocate(std::size_t size) {
    if (!isPooled(size)) return ::operator new(size);
    const std::size_t index = classOf(size);
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    SizeClass& sizeClass = p.classes[index];
    Chunk* chunk = sizeClass.open;
    if (!chunk) {
        void* memory = std::aligned_alloc(kChunkBytes, kChunkBytes);
        if (!memory) throw std::bad_alloc();
        try {
            p.addresses.insert(reinterpret_cast<std::uintptr_t>(memory));
        } catch (...) {
            std::free(memory);
            throw;
        }
        chunk = static_cast<Chunk*>(memory);
        const auto slotBytes = std::uint32_t((index + 1) * kGrain);
        *chunk = {nullptr,   nullptr, nullptr,
                  0,         0,       std::uint32_t((kChunkBytes - kHeaderBytes) / slotBytes),
                  slotBytes, false};
        p.link(sizeClass, chunk);
        ++sizeClass.chunks;
        ++p.chunks;
    }
    void* slot;
    if (chunk->free) {
        slot = chunk->free;
        chunk->free = chunk->free->next;
    } else {
        slot = reinterpret_cast<char*>(chunk) + kHeaderBytes +
               std::size_t(chunk->bumped) * chunk->slotBytes;
        ++chunk->bumped;
    }
    if (++chunk->live == chunk->capacity) p.unlink(sizeClass, chunk);
    return slot;
}

void NodePool::release(void* memory) noexcept {
    if (!memory) return;
    const std::uintptr_t address =
            reinterpret_cast<std::uintptr_t>(memory) & ~std::uintptr_t(kChunkBytes - 1);
    Pool& p = pool();
    std::unique_lock lock(p.mutex);
    if (!p.addresses.count(address)) {
        lock.unlock();
        ::operator delete(memory);
        return;
    }
    auto* chunk = reinterpret_cast<Chunk*>(address);
    SizeClass& sizeClass = p.classes[classOf(chunk->slotBytes)];
    --chunk->live;
    if (chunk->live == 0 && sizeClass.chunks > 1) {
        if (chunk->listed) p.unlink(sizeClass, chunk);
        p.addresses.erase(address);
        --sizeClass.chunks;
        --p.chunks;
        std::free(chunk);
        return;
    }
    if (chunk->live == 0) {
        // The last chunk of its size stays, and the next nodes fill it from the front again.
        chunk->free = nullptr;
        chunk->bumped = 0;
    } else {
        auto* slot = static_cast<FreeSlot*>(memory);
        slot->next = chunk->free;
        chunk->free = slot;
    }
    if (!chunk->listed) p.link(sizeClass, chunk);
}

std::size_t NodePool::getChunkCount() noexcept {
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    return p.chunks;
}

} // namespace Tarn
