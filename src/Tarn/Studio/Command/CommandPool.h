#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::Studio {

/**
 * Fixed 512-byte slots for command objects, in 64 KiB blocks aligned to 64 bytes.
 *
 * Free slots form a stack: the most recently released slot is handed out first, and after a
 * grow the first `Create` gets the new block's highest slot. A live set of slot addresses makes
 * releasing anything that is not a live command harmless. Blocks are kept until the pool ends.
 * Main thread only.
 */
class CommandPool {
public:
    static constexpr std::size_t kSlotSize = 512;
    static constexpr std::size_t kSlotAlignment = 64;
    static constexpr std::size_t kBlockSize = 65536;
    static constexpr std::size_t kSlotsPerBlock = kBlockSize / kSlotSize;

    /// True when a command class can live in a slot.
    template <typename T> static constexpr bool FitsSlot = sizeof(T) <= kSlotSize &&
                                                           alignof(T) <= kSlotAlignment;

    CommandPool();
    /// Destroys the commands still live (as `Sweep` does) and frees the blocks.
    ~CommandPool();
    CommandPool(const CommandPool&) = delete;
    CommandPool& operator=(const CommandPool&) = delete;

    /// Builds a T in a free slot (growing the pool first when none is free), `flags` = 0.
    /// Returns null when the pool could not grow (memory exhausted).
    template <typename T, typename... Args> T* Create(Args&&... args) {
        static_assert(std::is_base_of_v<CommandBase, T>, "commands derive from CommandBase");
        static_assert(FitsSlot<T>, "a command class must fit a 512-byte pool slot");
        void* slot = AcquireSlot();
        if (slot == nullptr) {
            return nullptr;
        }
        try {
            return ::new (slot) T(std::forward<Args>(args)...);
        } catch (...) {
            AbandonSlot(slot);
            throw;
        }
    }

    /// Adds one block of 128 slots; false when the block could not be allocated.
    bool Grow();

    /// Destroys a live command and returns its slot; does nothing for anything that is not a
    /// live command of this pool (a second release of the same command is harmless).
    void Release(CommandBase* command);

    /// Destroys every live command at once and zeroes their slots. Correct only while no
    /// command manager other than the one being reset holds commands of this pool.
    void Sweep();

    /// True when the address holds a live command of this pool.
    bool IsLive(const void* slot) const;
    std::size_t LiveCount() const;
    std::size_t FreeCount() const { return mFree.size(); }
    std::size_t BlockCount() const { return mBlocks.size(); }
    /// The aligned start of block i (slots are at start + k * 512).
    const std::byte* BlockStart(std::size_t index) const { return mBlocks[index]; }

private:
    void* AcquireSlot();
    void AbandonSlot(void* slot);

    struct LiveSet;
    std::vector<std::byte*> mBlocks; // aligned block starts; owned (the raw address sits before)
    std::vector<void*> mFree;        // stack of free slots; the last one is taken first
    std::unique_ptr<LiveSet> mLive;
};

} // namespace Tarn::Studio
