#include "Tarn/Studio/Command/CommandPool.h"

#include "Tarn/Core/Logger.h"

#include <tsl/robin_set.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Tarn::Studio {

namespace {

// Slot addresses are multiples of 512, and the set masks the hash with its power-of-two size:
// an identity hash would pile every address into a few buckets. Mix the slot number instead.
struct SlotHash {
    std::size_t operator()(const void* slot) const {
        std::uint64_t x = reinterpret_cast<std::uintptr_t>(slot) >> 9;
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        return static_cast<std::size_t>(x);
    }
};

} // namespace

struct CommandPool::LiveSet {
    tsl::robin_set<const void*, SlotHash> slots;
};

namespace {

// A block is one allocation of 65,536 + 71 bytes: its start is the allocation address plus 71
// rounded down to 64, and the allocation's own address sits in the 8 bytes before the start.
constexpr std::size_t kBlockAllocation = CommandPool::kBlockSize + 71;

std::byte* AllocateBlock() {
    void* raw = std::malloc(kBlockAllocation);
    if (raw == nullptr) {
        return nullptr;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(raw);
    auto* start = reinterpret_cast<std::byte*>((address + 71) & ~std::uintptr_t(63));
    std::memcpy(start - sizeof(void*), &raw, sizeof(void*));
    return start;
}

void FreeBlock(std::byte* start) {
    void* raw = nullptr;
    std::memcpy(&raw, start - sizeof(void*), sizeof(void*));
    std::free(raw);
}

} // namespace

CommandPool::CommandPool() : mLive(std::make_unique<LiveSet>()) {}

CommandPool::~CommandPool() {
    Sweep();
    for (std::byte* block : mBlocks) {
        FreeBlock(block);
    }
}

bool CommandPool::Grow() {
    std::byte* block = AllocateBlock();
    if (block == nullptr) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "CommandPool::Grow() -> cannot allocate a block : {} bytes",
                               kBlockAllocation);
        return false;
    }
    mBlocks.push_back(block);
    // Room for every slot on the free list, so that releases never allocate. Grown
    // geometrically: a pool that grows block by block must not copy its list every time.
    const std::size_t slots = mBlocks.size() * kSlotsPerBlock;
    if (mFree.capacity() < slots) {
        mFree.reserve(std::max(slots, mFree.capacity() * 2));
    }
    // Ascending order: the stack hands out the highest slot first.
    for (std::size_t i = 0; i < kSlotsPerBlock; ++i) {
        mFree.push_back(block + i * kSlotSize);
    }
    return true;
}

void* CommandPool::AcquireSlot() {
    if (mFree.empty() && !Grow()) {
        return nullptr;
    }
    void* slot = mFree.back();
    mFree.pop_back();
    mLive->slots.insert(slot);
    return slot;
}

void CommandPool::AbandonSlot(void* slot) {
    std::memset(slot, 0, 16);
    mLive->slots.erase(slot);
    mFree.push_back(slot);
}

void CommandPool::Release(CommandBase* command) {
    auto it = mLive->slots.find(command);
    if (it == mLive->slots.end()) {
        return;
    }
    mLive->slots.erase(it);
    command->~CommandBase();
    // The dispatch pointer and the flags word.
    std::memset(static_cast<void*>(command), 0, 16);
    mFree.push_back(command);
}

void CommandPool::Sweep() {
    // Take the set first: a destructor that releases another command finds it gone already.
    decltype(mLive->slots) live;
    live.swap(mLive->slots);
    for (const void* slot : live) {
        auto* command = static_cast<CommandBase*>(const_cast<void*>(slot));
        command->~CommandBase();
        std::memset(static_cast<void*>(command), 0, kSlotSize);
        mFree.push_back(command);
    }
    live.clear();
    // Keep the set's capacity for the next commands.
    mLive->slots.swap(live);
}

bool CommandPool::IsLive(const void* slot) const { return mLive->slots.count(slot) != 0; }

std::size_t CommandPool::LiveCount() const { return mLive->slots.size(); }

} // namespace Tarn::Studio
