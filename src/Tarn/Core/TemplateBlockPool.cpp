#include "Tarn/Core/TemplateBlockPool.h"

#include "Tarn/Core/AddressHash.h"

#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

namespace Tarn::Impl {

struct BlockPoolCore::State {
    std::size_t recordSize;
    std::size_t alignment;
    void* hookContext;
    RawHook create;
    RawHook acquire;
    RawHook release;
    RawHook destroy;

    std::vector<std::byte*> blocks;
    std::vector<void*> freeStack;
    std::unordered_set<const void*, AddressHash> live;
    mutable std::mutex lock;

    // Adds one zeroed block and pushes its records in address order; the free stack already has
    // room for every record, so release never allocates. Called with the lock held.
    void grow() {
        std::size_t bytes = recordSize * kRecordsPerBlock;
        auto* block = static_cast<std::byte*>(::operator new(bytes, std::align_val_t(alignment)));
        std::memset(block, 0, bytes);
        blocks.push_back(block);
        freeStack.reserve(blocks.size() * kRecordsPerBlock);
        for (std::size_t i = 0; i < kRecordsPerBlock; ++i) {
            void* record = block + i * recordSize;
            if (create) create(hookContext, record);
            freeStack.push_back(record);
        }
    }

    // Destroys what is still handed out and frees every block. Called with the lock held.
    void reset() {
        if (destroy) {
            for (const void* record : live) destroy(hookContext, const_cast<void*>(record));
        }
        live.clear();
        for (std::byte* block : blocks) ::operator delete(block, std::align_val_t(alignment));
        blocks.clear();
        freeStack.clear();
    }
};

BlockPoolCore::BlockPoolCore(std::size_t recordSize, std::size_t recordAlignment, void* hookContext,
                             RawHook create, RawHook acquire, RawHook release, RawHook destroy)
    : mState(new State{recordSize,
                       recordAlignment,
                       hookContext,
                       create,
                       acquire,
                       release,
                       destroy,
                       {},
                       {},
                       {},
                       {}}) {
    mState->live.max_load_factor(1.0f);
    mState->live.rehash(8);
    std::lock_guard guard(mState->lock);
    mState->grow();
}

BlockPoolCore::~BlockPoolCore() {
    std::lock_guard guard(mState->lock);
    mState->reset();
}

void* BlockPoolCore::acquire() {
    State& s = *mState;
    std::lock_guard guard(s.lock);
    if (s.freeStack.empty()) s.grow();
    void* record = s.freeStack.back();
    s.freeStack.pop_back();
    s.live.insert(record);
    if (s.acquire) s.acquire(s.hookContext, record);
    return record;
}

void BlockPoolCore::grow() {
    std::lock_guard guard(mState->lock);
    mState->grow();
}

void BlockPoolCore::release(void* record) {
    State& s = *mState;
    {
        std::lock_guard guard(s.lock);
        auto it = s.live.find(record);
        if (it == s.live.end()) return;
        // From here on the record is neither handed out nor free: a second release is ignored
        // and nobody acquires it while its hook runs.
        s.live.erase(it);
    }
    // Outside the lock: the hook may end objects whose destructors use this pool.
    if (s.release) s.release(s.hookContext, record);
    std::lock_guard guard(s.lock);
    s.freeStack.push_back(record);
}

void BlockPoolCore::clear() {
    std::lock_guard guard(mState->lock);
    mState->reset();
}

std::size_t BlockPoolCore::blockCount() const {
    std::lock_guard guard(mState->lock);
    return mState->blocks.size();
}

std::size_t BlockPoolCore::freeCount() const {
    std::lock_guard guard(mState->lock);
    return mState->freeStack.size();
}

std::size_t BlockPoolCore::liveCount() const {
    std::lock_guard guard(mState->lock);
    return mState->live.size();
}

bool BlockPoolCore::isLive(const void* record) const {
    std::lock_guard guard(mState->lock);
    return mState->live.count(record) != 0;
}

} // namespace Tarn::Impl
