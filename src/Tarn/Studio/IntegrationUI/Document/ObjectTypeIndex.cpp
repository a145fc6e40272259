/*
 * Files objects under their dynamic type and lets each object carry its type as a small slot
 * number. Add() gets the number from SlotOf() and appends to the type's list; FindType() turns the
 * number back into the type, which Remove() and Contains() build on. The number in the object and
 * its place in the list must change together.
 */
#include "Tarn/Studio/IntegrationUI/Document/ObjectTypeIndex.h"

#include "Tarn/Studio/IntegrationUI/Document/Statable.h"

#include <algorithm>

namespace Tarn::Studio::IntegrationUI {

ObjectTypeIndex::ObjectTypeIndex() : mByType(16), mStamps(16) {
    mByType.max_load_factor(0.5f);
    mStamps.max_load_factor(0.5f);
}

std::uint16_t ObjectTypeIndex::SlotOf(std::type_index type) {
    // A project has a few dozen kinds at most. The kind's own type record is found by its
    // address; comparing two kinds' records compares their long names.
    for (std::size_t i = 0; i < mSlotTypes.size(); ++i) {
        if (mSlotTypes[i].name() == type.name()) return static_cast<std::uint16_t>(i + 1);
    }
    // Reached for a new type, or when its record lies at another address, as can happen across
    // shared libraries; without this pass one type could get two slots.
    for (std::size_t i = 0; i < mSlotTypes.size(); ++i) {
        if (mSlotTypes[i] == type) return static_cast<std::uint16_t>(i + 1);
    }
    // Slots count from 1: the first type is stored at index 0 and gets slot 1, leaving 0 to mean
    // "not in an index".
    mSlotTypes.push_back(type);
    return static_cast<std::uint16_t>(mSlotTypes.size());
}

void ObjectTypeIndex::Add(std::type_index type, Statable* object) {
    if (object == nullptr || object->mTypeSlot != 0) {
        return;
    }
    object->mTypeSlot = SlotOf(type);
    mByType[type].push_back(object);
    ++mCount;
}

void ObjectTypeIndex::Remove(const Statable* object) {
    const std::type_index* type = FindType(object);
    if (type == nullptr) {
        return;
    }
    auto list = mByType.find(*type);
    if (list != mByType.end()) {
        ObjectList& objects = list.value();
        objects.erase(std::remove(objects.begin(), objects.end(), object), objects.end());
    }
    object->mTypeSlot = 0;
    --mCount;
}

bool ObjectTypeIndex::Contains(const Statable* object) const { return FindType(object) != nullptr; }

const std::type_index* ObjectTypeIndex::FindType(const Statable* object) const {
    if (object == nullptr || object->mTypeSlot == 0 || object->mTypeSlot > mSlotTypes.size()) {
        return nullptr;
    }
    // Points into mSlotTypes, so adding an object of a new type can invalidate it.
    return &mSlotTypes[object->mTypeSlot - 1];
}

// A type whose objects have all been removed still has its entry and gives an empty list, not
// null.
const ObjectTypeIndex::ObjectList* ObjectTypeIndex::Objects(std::type_index type) const {
    auto it = mByType.find(type);
    return it == mByType.end() ? nullptr : &it->second;
}

std::uint32_t ObjectTypeIndex::Stamp(std::type_index type) const {
    auto it = mStamps.find(type);
    return it == mStamps.end() ? 0 : it->second;
}

} // namespace Tarn::Studio::IntegrationUI
