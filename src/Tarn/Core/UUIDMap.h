#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "Tarn/Core/PodArray.h"
#include "Tarn/Core/UUID.h"

namespace Tarn {

/**
 * A flat hash map from a UUID to a small value (an object pointer, a number): one array of
 * slots, each the UUID and its value (24 bytes with a pointer), found by linear probing from the
 * slot that the UUID's `HashUUID`, mixed by one multiplication, picks.
 *
 * The all-zero UUID marks an empty slot, so it is never a key: `find` answers null for it and
 * `try_emplace`, `insert_or_assign` and `erase` leave the map as it is. Erasing moves the entries
 * that follow back into the gap (no tombstones: a lookup never walks over deleted slots). The
 * table holds at most five eighths of its slots and grows by doubling; `reserve` sizes it once
 * for a known count (the slot count need not be a power of two). An empty map holds no memory.
 *
 * Iteration visits the entries in slot order; inserting or erasing invalidates iterators and
 * value pointers.
 */
template <class Value> class UUIDMap {
    static_assert(std::is_trivially_copyable_v<Value> && sizeof(Value) <= 8,
                  "a slot keeps its value by copying bytes");

public:
    struct Entry {
        UUID uuid;
        Value value;
    };

    UUIDMap() = default;
    UUIDMap(const UUIDMap& other) { *this = other; }
    UUIDMap(UUIDMap&& other) noexcept { swap(other); }
    UUIDMap& operator=(const UUIDMap& other) {
        if (this != &other) {
            UUIDMap copy;
            if (other.mCount != 0) {
                copy.allocate(other.mCapacity);
                std::memcpy(static_cast<void*>(copy.mSlots.get()), other.mSlots.get(),
                            other.mCapacity * sizeof(Entry));
                copy.mCount = other.mCount;
            }
            swap(copy);
        }
        return *this;
    }
    UUIDMap& operator=(UUIDMap&& other) noexcept {
        UUIDMap taken(std::move(other.mSlots), other.mCapacity, other.mCount);
        other.mCapacity = other.mCount = 0;
        swap(taken);
        return *this;
    }

    void swap(UUIDMap& other) noexcept {
        std::swap(mSlots, other.mSlots);
        std::swap(mCapacity, other.mCapacity);
        std::swap(mCount, other.mCount);
    }

    std::size_t size() const { return mCount; }
    bool empty() const { return mCount == 0; }
    /// The slots the table has (entries and empty ones).
    std::size_t capacity() const { return mCapacity; }

    /// Makes room for `count` entries in all, so that the table does not grow before it holds
    /// more.
    void reserve(std::size_t count) {
        if (count > MaxEntries(mCapacity)) rehash(SlotsFor(count));
    }

    /// The value entered under the UUID, or null.
    Value* find(const UUID& uuid) {
        return const_cast<Value*>(static_cast<const UUIDMap&>(*this).find(uuid));
    }
    const Value* find(const UUID& uuid) const {
        if (mCount == 0) return nullptr;
        const Key key = KeyOf(uuid);
        if (key.empty()) return nullptr;
        for (std::size_t at = Home(key, mCapacity);; at = Next(at)) {
            const Entry& slot = mSlots[at];
            const Key held = KeyOf(slot.uuid);
            if (held == key) return &slot.value;
            if (held.empty()) return nullptr;
        }
    }
    bool contains(const UUID& uuid) const { return find(uuid) != nullptr; }

    /**
     * Enters the value under the UUID unless the UUID has an entry already. Returns the entry's
     * value and whether it was entered now; {null, false} for the all-zero UUID.
     */
    std::pair<Value*, bool> try_emplace(const UUID& uuid, Value value) {
        const Key key = KeyOf(uuid);
        if (key.empty()) return {nullptr, false};
        if (MaxEntries(mCapacity) < mCount + 1) rehash(GrownSlots());
        std::size_t at = Home(key, mCapacity);
        for (;; at = Next(at)) {
            Entry& slot = mSlots[at];
            const Key held = KeyOf(slot.uuid);
            if (held == key) return {&slot.value, false};
            if (held.empty()) break;
        }
        Entry& slot = mSlots[at];
        slot.uuid = uuid;
        slot.value = value;
        ++mCount;
        return {&slot.value, true};
    }

    /// Enters the value under the UUID, replacing the one entered before; false for the
    /// all-zero UUID.
    bool insert_or_assign(const UUID& uuid, Value value) {
        auto [held, inserted] = try_emplace(uuid, value);
        if (held == nullptr) return false;
        if (!inserted) *held = value;
        return true;
    }

    /// Takes the UUID's entry out; false when there was none.
    bool erase(const UUID& uuid) {
        if (mCount == 0) return false;
        const Key key = KeyOf(uuid);
        if (key.empty()) return false;
        std::size_t gap = Home(key, mCapacity);
        for (;; gap = Next(gap)) {
            const Key held = KeyOf(mSlots[gap].uuid);
            if (held == key) break;
            if (held.empty()) return false;
        }
        // Each later entry of the run that may sit in the gap (its home is not between the gap
        // and itself) moves back into it, and its own slot becomes the gap.
        for (std::size_t at = Next(gap);; at = Next(at)) {
            const Key held = KeyOf(mSlots[at].uuid);
            if (held.empty()) break;
            const std::size_t home = Home(held, mCapacity);
            const bool staysAfterGap =
                    gap <= at ? (gap < home && home <= at) : (gap < home || home <= at);
            if (staysAfterGap) continue;
            mSlots[gap] = mSlots[at];
            gap = at;
        }
        mSlots[gap] = Entry{};
        --mCount;
        return true;
    }

    /// Empties the map and gives its slots back.
    void clear() {
        mSlots.reset();
        mCapacity = 0;
        mCount = 0;
    }

    /// The entries in slot order.
    class const_iterator {
    public:
        using value_type = Entry;
        using reference = const Entry&;
        using pointer = const Entry*;
        using difference_type = std::ptrdiff_t;
        using iterator_category = std::forward_iterator_tag;

        const Entry& operator*() const { return *mAt; }
        const Entry* operator->() const { return mAt; }
        const_iterator& operator++() {
            ++mAt;
            Skip();
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const const_iterator&, const const_iterator&) = default;

    private:
        friend class UUIDMap;
        const_iterator(const Entry* at, const Entry* end) : mAt(at), mEnd(end) { Skip(); }
        void Skip() {
            while (mAt != mEnd && KeyOf(mAt->uuid).empty()) ++mAt;
        }
        const Entry* mAt = nullptr;
        const Entry* mEnd = nullptr;
    };
    const_iterator begin() const { return {mSlots.get(), mSlots.get() + mCapacity}; }
    const_iterator end() const { return {mSlots.get() + mCapacity, mSlots.get() + mCapacity}; }

private:
    /// The UUID's two halves as they lie in memory: compared and tested for zero in two words.
    struct Key {
        std::uint64_t first;
        std::uint64_t second;
        bool empty() const { return (first | second) == 0; }
        friend bool operator==(const Key&, const Key&) = default;
    };
    static Key KeyOf(const UUID& uuid) {
        Key key;
        std::memcpy(&key.first, uuid.bytes.data(), 8);
        std::memcpy(&key.second, uuid.bytes.data() + 8, 8);
        return key;
    }
    /// The slot a key's probe starts at: HashUUID of the key, spread over all 64 bits by one
    /// multiplication, scaled to the slot count.
    static std::size_t Home(const Key& key, std::size_t capacity) {
        std::uint64_t hash = __builtin_bswap64(key.first) ^ __builtin_bswap64(key.second);
        hash *= 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>((static_cast<unsigned __int128>(hash) * capacity) >> 64);
    }
    std::size_t Next(std::size_t at) const { return at + 1 == mCapacity ? 0 : at + 1; }

    static std::size_t MaxEntries(std::size_t capacity) { return capacity / 8 * 5; }
    static std::size_t SlotsFor(std::size_t count) {
        std::size_t slots = (count + 4) / 5 * 8;
        return slots < 16 ? 16 : slots;
    }
    std::size_t GrownSlots() const { return mCapacity < 16 ? 16 : mCapacity * 2; }

    struct FreeSlots {
        void operator()(Entry* slots) const { std::free(slots); }
    };
    UUIDMap(std::unique_ptr<Entry[], FreeSlots> slots, std::size_t capacity, std::size_t count)
        : mSlots(std::move(slots)), mCapacity(capacity), mCount(count) {}

    /// Zeroed slots. A table of many megabytes lies on large pages where the system gives them:
    /// its lookups land anywhere in it, and with small pages nearly each one would also miss the
    /// address translation cache.
    void allocate(std::size_t capacity) {
        void* memory = AllocatePodBlock(capacity * sizeof(Entry));
        if (memory == nullptr) throw std::bad_alloc();
        std::memset(memory, 0, capacity * sizeof(Entry));
        mSlots.reset(static_cast<Entry*>(memory));
        mCapacity = capacity;
    }

    void rehash(std::size_t capacity) {
        UUIDMap grown;
        grown.allocate(capacity);
        for (std::size_t i = 0; i < mCapacity; ++i) {
            const Entry& entry = mSlots[i];
            const Key key = KeyOf(entry.uuid);
            if (key.empty()) continue;
            std::size_t at = Home(key, capacity);
            while (!KeyOf(grown.mSlots[at].uuid).empty()) at = grown.Next(at);
            grown.mSlots[at] = entry;
        }
        grown.mCount = mCount;
        swap(grown);
    }

    std::unique_ptr<Entry[], FreeSlots> mSlots;
    std::size_t mCapacity = 0;
    std::size_t mCount = 0;
};

} // namespace Tarn
