#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace Tarn::Studio::IntegrationUI::Json {

/**
 * The members of the object being read, taken once in the tree's order. The parsed tree keeps
 * an object's members in a sorted map, and every kind a record is read through (the record's
 * own and each of its base kinds) looks its keys up: each lookup would descend the map again and
 * compare the key on the way. While an index lives (on the stack of the read), `Lookup` answers
 * for its object from one short table, filled in one pass over the members: each key goes to a
 * slot chosen by its length and first eight bytes, so a lookup compares one key (rarely two),
 * and a key the object lacks is mostly answered by a mask of the slots' marks alone.
 *
 * Indexes nest (a record's appendices, a layer's items); the innermost one answers. An index on
 * the object the innermost one already holds, on a value that is no object, or on an object
 * with more members than the table holds installs nothing: lookups of that object go to the map.
 * The object must stay unchanged while its index lives. A thread's indexes are its own.
 */
class MemberIndex {
public:
    static constexpr std::size_t kMembers = 24;
    /// Slots of the table: more than the members, so that every probe meets an empty one.
    static constexpr std::size_t kSlots = 32;

    explicit MemberIndex(const nlohmann::json& object);
    ~MemberIndex();
    MemberIndex(const MemberIndex&) = delete;
    MemberIndex& operator=(const MemberIndex&) = delete;

    /**
     * Whether an installed index holds the object; then `member` is the member under the key,
     * or null when the object has none. False leaves `member` alone: the caller searches the
     * object.
     */
    static bool Lookup(const nlohmann::json& object, std::string_view key,
                       const nlohmann::json*& member);

private:
    // A key's first eight bytes (zero past its end) are compared before the rest, if any.
    struct Entry {
        std::uint64_t head;
        const char* key;
        std::size_t size;
        const nlohmann::json* value;
    };

    const nlohmann::json* mObject = nullptr;
    MemberIndex* mPrevious = nullptr;
    bool mInstalled = false;
    std::size_t mCount = 0;
    // A bit for each key's mark: a key whose bit is clear is not in the object.
    std::uint64_t mMarks = 0;
    // Per slot the entry's number plus one; 0 marks an empty slot.
    std::uint8_t mSlots[kSlots] = {};
    Entry mEntries[kMembers];
};

} // namespace Tarn::Studio::IntegrationUI::Json
