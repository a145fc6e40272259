#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace Tarn {

namespace Impl {

/// The mutex, the flag and the two sides shared by the buffers below.
template <typename SideT> class SwappedSides {
public:
    using Side = SideT;

    std::mutex& mutex() noexcept { return mMutex; }

    /// Flips the side being written under the mutex and returns the side that was being written.
    Side& swap() {
        std::lock_guard<std::mutex> lock(mMutex);
        Side& written = current();
        mFlag = mFlag ? 0 : 1;
        return written;
    }

protected:
    /// The side being written. Call with the mutex held.
    Side& current() noexcept { return mSides[mFlag ? 0 : 1]; }

private:
    std::mutex mMutex;
    std::uint8_t mFlag = 1;
    Side mSides[2];
};

template <typename A, typename B> struct TwoArrays {
    std::vector<A> first;
    std::vector<B> second;
};

template <typename A, typename B, typename C> struct ThreeArrays {
    std::vector<A> first;
    std::vector<B> second;
    std::vector<C> third;
};

} // namespace Impl

/**
 * Request lists that any thread fills while the main thread works on the previous batch.
 *
 * Each side holds two growable arrays. Writers lock the mutex, take the side being written with
 * writeBuffer() and append to it. The consumer calls swap() at its phase: under the same mutex
 * it flips the side being written and returns the side that was, which no writer touches any
 * more until the next swap. The flag is 1 at construction; the side being written is side 0
 * while the flag is 1 and side 1 while it is 0.
 *
 *     { std::lock_guard lock(buffer.mutex()); buffer.writeBuffer().second.push_back(object); }
 *     auto& batch = buffer.swap();   // main thread
 *     ... work on batch ...; batch.first.clear(); batch.second.clear();
 */
template <typename A, typename B> class DoubleBuffer
    : public Impl::SwappedSides<Impl::TwoArrays<A, B>> {
public:
    using Side = Impl::TwoArrays<A, B>;

    /// The side being written. Call with the mutex held.
    Side& writeBuffer() noexcept { return this->current(); }
};

/**
 * The same with three arrays per side; writers take the side with writeSide(). The event
 * manager keeps its handler removal requests in one (ids, subjects, types).
 */
template <typename A, typename B, typename C> class LockedDoubleBuffer
    : public Impl::SwappedSides<Impl::ThreeArrays<A, B, C>> {
public:
    using Side = Impl::ThreeArrays<A, B, C>;

    /// The side being written. Call with the mutex held.
    Side& writeSide() noexcept { return this->current(); }
};

} // namespace Tarn
