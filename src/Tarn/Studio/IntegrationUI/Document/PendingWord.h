#pragma once

#include <cstdint>

namespace Tarn::Studio::IntegrationUI {

class Statable;

/// Tells the tree update that the object has work (Statable::RequestVisit).
void RequestVisitOf(Statable* object);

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
    PendingWord(std::uint32_t value) : mValue(value) {}
    /// Copies the value only: a copy belongs to no object until bound.
    PendingWord(const PendingWord& other) : mValue(other.mValue) {}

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

    /// The object whose word this is (its constructor binds it).
    void Bind(Statable* object) { mObject = object; }

private:
    void Raise() {
        if (mObject != nullptr) RequestVisitOf(mObject);
    }

    std::uint32_t mValue = 0;
    Statable* mObject = nullptr; // not owned: the object holding this word
};

} // namespace Tarn::Studio::IntegrationUI
