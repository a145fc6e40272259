#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Tarn {

namespace Impl {

/**
 * The untyped heart of TemplateBlockPool: blocks of 128 zero-filled records of one size and
 * alignment, a free stack and a live set, all behind one mutex. Records are raw storage; the
 * typed pool's hooks give them their meaning.
 */
class BlockPoolCore {
public:
    static constexpr std::size_t kRecordsPerBlock = 128;

    using RawHook = void (*)(void* context, void* record);

    BlockPoolCore(std::size_t recordSize, std::size_t recordAlignment, void* hookContext,
                  RawHook create, RawHook acquire, RawHook release, RawHook destroy);
    ~BlockPoolCore();
    BlockPoolCore(const BlockPoolCore&) = delete;
    BlockPoolCore& operator=(const BlockPoolCore&) = delete;

    void* acquire();
    void grow();
    void release(void* record);
    void clear();

    std::size_t blockCount() const;
    std::size_t freeCount() const;
    std::size_t liveCount() const;
    bool isLive(const void* record) const;

private:
    struct State;
    std::unique_ptr<State> mState; // owned
};

} // namespace Impl

/**
 * A pool that hands out records of type T from blocks of 128, allocated with T's alignment and
 * zero-filled when a block is added. Blocks are freed only by clear() or the destructor, so a
 * record's address stays valid while it is handed out.
 *
 * The pool never runs T's constructor or destructor: a record is zeroed storage that the hooks
 * turn into a usable T. T should therefore be an implicit-lifetime type (an aggregate of trivial
 * members), or the create hook must construct it in place.
 *
 * Hooks (plain functions, any of them may be null):
 *  - create:  each new record when its block is added; must leave it in its initial state;
 *  - acquire: each record when it is handed out;
 *  - release: each record when it is taken back;
 *  - destroy: each record still handed out when the pool is cleared or destroyed.
 *
 * Every operation is safe from any thread (one mutex guards the pool). The create, acquire and
 * destroy hooks run under it and must not call back into the same pool; the release hook runs
 * outside it and may (a stored callable's destructor may take and return records).
 */
template <typename T> class TemplateBlockPool {
public:
    using Hook = void (*)(T* record);
    static constexpr std::size_t kRecordsPerBlock = Impl::BlockPoolCore::kRecordsPerBlock;

    explicit TemplateBlockPool(Hook create = nullptr, Hook acquire = nullptr,
                               Hook release = nullptr, Hook destroy = nullptr)
        : mHooks{create, acquire, release, destroy},
          mCore(sizeof(T), alignof(T), &mHooks, create ? &call<0> : nullptr,
                acquire ? &call<1> : nullptr, release ? &call<2> : nullptr,
                destroy ? &call<3> : nullptr) {}

    TemplateBlockPool(const TemplateBlockPool&) = delete;
    TemplateBlockPool& operator=(const TemplateBlockPool&) = delete;

    /// A free record (adds a block when none is free). Never null.
    T* acquire() { return static_cast<T*>(mCore.acquire()); }

    /// Adds a block of free records now (acquire adds one by itself when none is free).
    void grow() { mCore.grow(); }

    /// Takes a record back. A record that is not handed out by this pool (released already,
    /// or from elsewhere) is ignored.
    void release(T* record) { mCore.release(record); }

    /// Calls the destroy hook with every record still handed out, then frees every block; the
    /// pool grows again on the next acquire.
    void clear() { mCore.clear(); }

    std::size_t blockCount() const { return mCore.blockCount(); }
    std::size_t freeCount() const { return mCore.freeCount(); }
    std::size_t liveCount() const { return mCore.liveCount(); }
    /// Whether the record is currently handed out by this pool.
    bool isLive(const T* record) const { return mCore.isLive(record); }

private:
    template <int I> static void call(void* context, void* record) {
        static_cast<Hook*>(context)[I](static_cast<T*>(record));
    }

    Hook mHooks[4];
    Impl::BlockPoolCore mCore; // declared after the hooks it calls
};

} // namespace Tarn
