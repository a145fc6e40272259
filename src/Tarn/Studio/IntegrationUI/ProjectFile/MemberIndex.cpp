/*
 * Answers key lookups on one JSON object from a small open-addressed hash table. The constructor
 * hashes every member once, then puts the index on top of a per-thread stack linked through
 * mPrevious; Lookup asks the top index only, and the destructor takes it off again. Storing and
 * seeking both go through HeadOf and Mix, so a key meets the same slot and mark each time.
 */
#include "Tarn/Studio/IntegrationUI/ProjectFile/MemberIndex.h"

#include <cstring>

#include <nlohmann/json.hpp>

namespace Tarn::Studio::IntegrationUI::Json {

namespace {
thread_local MemberIndex* tInnermost = nullptr;

std::uint64_t HeadOf(const char* key, std::size_t size) {
    std::uint64_t head = 0;
    std::memcpy(&head, key, size < sizeof head ? size : sizeof head);
    return head;
}

// The key's length and first eight bytes, mixed: the top five bits choose its first slot, six
// bits below them its mark.
std::uint64_t Mix(std::uint64_t head, std::size_t size) {
    return (head ^ (static_cast<std::uint64_t>(size) * 0x9E3779B97F4A7C15ull)) *
           0xFF51AFD7ED558CCDull;
}

constexpr unsigned kSlotShift = 59;
static_assert((std::size_t{1} << (64 - kSlotShift)) == MemberIndex::kSlots);

std::uint64_t MarkOf(std::uint64_t mixed) { return std::uint64_t{1} << ((mixed >> 53) & 63); }
} // namespace

MemberIndex::MemberIndex(const nlohmann::json& object) {
    if (!object.is_object() || (tInnermost != nullptr && tInnermost->mObject == &object)) {
        return;
    }
    const auto& members = object.get_ref<const nlohmann::json::object_t&>();
    if (members.size() > kMembers) {
        return;
    }
    mObject = &object;
    for (const auto& [key, value] : members) {
        const std::uint64_t head = HeadOf(key.data(), key.size());
        const std::uint64_t mixed = Mix(head, key.size());
        std::size_t slot = mixed >> kSlotShift;
        while (mSlots[slot] != 0) {
            // Linear probing: a key whose slot is 31 and taken goes on to slot 0.
            slot = (slot + 1) % kSlots;
        }
        mEntries[mCount] = {head, key.data(), key.size(), &value};
        mSlots[slot] = static_cast<std::uint8_t>(++mCount);
        mMarks |= MarkOf(mixed);
    }
    mInstalled = true;
    mPrevious = tInnermost;
    tInnermost = this;
}

MemberIndex::~MemberIndex() {
    // An index that installed nothing must not touch the stack. The others have to end in the
    // reverse order of their start, as locals do.
    if (mInstalled) {
        tInnermost = mPrevious;
    }
}

bool MemberIndex::Lookup(const nlohmann::json& object, std::string_view key,
                         const nlohmann::json*& member) {
    const MemberIndex* index = tInnermost;
    if (index == nullptr || index->mObject != &object) {
        return false;
    }
    member = nullptr;
    const std::uint64_t head = HeadOf(key.data(), key.size());
    const std::uint64_t mixed = Mix(head, key.size());
    if ((index->mMarks & MarkOf(mixed)) == 0) {
        return true;
    }
    // The keys that share the first slot stand in the slots after it, up to an empty one.
    for (std::size_t slot = mixed >> kSlotShift; index->mSlots[slot] != 0;
         slot = (slot + 1) % kSlots) {
        const Entry& entry = index->mEntries[index->mSlots[slot] - 1];
        // Head and length settle a key of up to eight bytes, such as "uuid"; of the ten bytes of
        // "stageGroup" the last two are compared as well.
        if (entry.head == head && entry.size == key.size() &&
            (key.size() <= sizeof head ||
             std::memcmp(entry.key + sizeof head, key.data() + sizeof head,
                         key.size() - sizeof head) == 0)) {
            member = entry.value;
            break;
        }
    }
    return true;
}

} // namespace Tarn::Studio::IntegrationUI::Json
