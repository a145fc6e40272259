#pragma once

#include <cstdint>

namespace Tarn::Studio::IntegrationUI {

class Statable;

class PendingWord;

/// Tells the tree update that the object has work (Statable::RequestVisit).
void RequestVisitOf(Statable* object);
/// The same for the object that holds the word.
void RequestVisitOfHolder(PendingWord& word);

/**
 * The pending-change word of a document object: a 32-bit value used like an integer
 * (`pending |= 0x10`, `pending &= ~0x10u`, `(pending & 0x40) != 0`).
 *
 * Every write that sets bits asks the per-frame update to visit the object that holds the word
 * (Statable::RequestVisit), which marks the object and every container above it; unchanged
 * stage groups, stages, layers and items are skipped. Clearing bits asks for nothing.
 */
class PendingWord {
public:
    constexpr PendingWord() = default;
    /// A word exists only as the `pending` member of its object, which it finds by its own
    /// address (no pointer kept: a project holds a million of them): never on its own.
    PendingWord(const PendingWord&) = delete;

    PendingWord& operator=(std::uint32_t value) {
        mValue = value;
        if (value != 0) Raise();
        return *this;
    }
    PendingWord& operator=(const PendingWord& other) { return *this = other.mValue; }
    PendingWord& operator|=(std::uint32_t bits) {
        mValue |= bits;
        if (bits != 0) Raise();
        return *this;
    }
    PendingWord& operator&=(std::uint32_t bits) {
        mValue &= bits;
        return *this;
    }
    PendingWord& operator^=(std::uint32_t bits) {
        mValue ^= bits;
        if (bits != 0) Raise();
        return *this;
    }
    operator std::uint32_t() const { return mValue; }

private:
    void Raise() { RequestVisitOfHolder(*this); }

    std::uint32_t mValue = 0;
};

static_assert(sizeof(PendingWord) == sizeof(std::uint32_t), "a pending word is its value only");

} // namespace Tarn::Studio::IntegrationUI
