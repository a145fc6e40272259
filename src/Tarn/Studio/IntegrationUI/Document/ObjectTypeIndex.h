#pragma once

#include <cstdint>
#include <typeindex>
#include <vector>

#include <tsl/robin_map.h>

namespace Tarn::Studio::IntegrationUI {

class Statable;

/**
 * A project's objects listed by their dynamic type: type -> objects in the order they were
 * added, type -> structure stamp (kept by ChangeTable::Mark), object -> type.
 *
 * The object -> type entry lives in the object itself (a small number naming one of the index's
 * types, 0 for none), so that a project of a million objects keeps no table for it: an object
 * is in one index at most, its project's.
 */
class ObjectTypeIndex {
public:
    using ObjectList = std::vector<Statable*>;

    ObjectTypeIndex();

    /// Enters the object under the type; a null object or one already present is ignored.
    void Add(std::type_index type, Statable* object);

    /// Takes the object out of the index (its type's list keeps the order of the others).
    /// Nothing when it is not in the index.
    void Remove(const Statable* object);

    bool Contains(const Statable* object) const;
    /// The type an object was entered under, or null when it is not in the index.
    const std::type_index* FindType(const Statable* object) const;
    /// The objects of exactly the type, in the order they were added; null when none.
    const ObjectList* Objects(std::type_index type) const;
    /// The structure stamp of the type; 0 when the type has none yet.
    std::uint32_t Stamp(std::type_index type) const;

    /// Every type with its list, in the map's order.
    const tsl::robin_map<std::type_index, ObjectList>& ByType() const { return mByType; }
    std::size_t ObjectCount() const { return mCount; }

protected:
    tsl::robin_map<std::type_index, ObjectList> mByType;
    tsl::robin_map<std::type_index, std::uint32_t> mStamps;

private:
    /// The number an object of the type carries (1 on), given to the type on first use.
    std::uint16_t SlotOf(std::type_index type);

    std::vector<std::type_index> mSlotTypes; // slot - 1 -> type
    std::size_t mCount = 0;
};

} // namespace Tarn::Studio::IntegrationUI
