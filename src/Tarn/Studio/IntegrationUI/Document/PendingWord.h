#pragma once

#include <atomic>
#include <cstdint>

namespace Tarn::Studio::IntegrationUI {

/**
 * The pending-change word of a document object: a 32-bit value used like an integer
 * (`pending |= 0x10`, `pending &= ~0x10u`, `(pending & 0x40) != 0`).
 *
 * Every write that sets bits also advances one process-wide counter, the work epoch. The
 * per-frame update compares it with the value it saw at its last full walk of a layer: while it
 * did not move, no object asked for an update since, and the items whose update only consumes
 * pending bits need no visit. Clearing bits never advances it.
 */
class PendingWord {
public:
    constexpr PendingWord() = default;
    PendingWord(std::uint32_t value) : mValue(value) {
        if (value != 0) AdvanceEpoch();
    }
    PendingWord(const PendingWord& other) : PendingWord(other.mValue) {}

    PendingWord& operator=(std::uint32_t value) {
        mValue = value;
        if (value != 0) AdvanceEpoch();
        return *this;
    }
    PendingWord& operator=(const PendingWord& other) { return *this = other.mValue; }
    PendingWord& operator|=(std::uint32_t bits) {
        mValue |= bits;
        if (bits != 0) AdvanceEpoch();
        return *this;
    }
    PendingWord& operator&=(std::uint32_t bits) {
        mValue &= bits;
        return *this;
    }
    PendingWord& operator^=(std::uint32_t bits) {
        mValue ^= bits;
        if (bits != 0) AdvanceEpoch();
        return *this;
    }
    operator std::uint32_t() const { return mValue; }

    /// The work epoch: advanced by every write that sets pending bits and by AdvanceEpoch.
    static std::uint64_t Epoch() { return sEpoch.load(std::memory_order_relaxed); }
    /// Announces work that no pending bit shows (an appendix attached to an object, ...).
    static void AdvanceEpoch() { sEpoch.fetch_add(1, std::memory_order_relaxed); }

private:
    std::uint32_t mValue = 0;
    static inline std::atomic<std::uint64_t> sEpoch{1};
};

} // namespace Tarn::Studio::IntegrationUI
