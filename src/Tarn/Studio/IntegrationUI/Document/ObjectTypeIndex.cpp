#include "Tarn/Studio/IntegrationUI/Document/ObjectTypeIndex.h"

#include <algorithm>

namespace Tarn::Studio::IntegrationUI {

ObjectTypeIndex::ObjectTypeIndex() : mByType(16), mStamps(16), mTypes(16) {
    mByType.max_load_factor(0.5f);
    mStamps.max_load_factor(0.5f);
    mTypes.max_load_factor(0.5f);
}

void ObjectTypeIndex::Add(std::type_index type, Statable* object) {
    if (object == nullptr || !mTypes.insert({object, type}).second) {
        return;
    }
    mByType[type].push_back(object);
}

void ObjectTypeIndex::Remove(const Statable* object) {
    auto it = mTypes.find(object);
    if (it == mTypes.end()) {
        return;
    }
    auto list = mByType.find(it->second);
    if (list != mByType.end()) {
        ObjectList& objects = list.value();
        objects.erase(std::remove(objects.begin(), objects.end(), object), objects.end());
    }
    mTypes.erase(it);
}

bool ObjectTypeIndex::Contains(const Statable* object) const {
    return mTypes.find(object) != mTypes.end();
}

const std::type_index* ObjectTypeIndex::FindType(const Statable* object) const {
    auto it = mTypes.find(object);
    return it == mTypes.end() ? nullptr : &it->second;
}

const ObjectTypeIndex::ObjectList* ObjectTypeIndex::Objects(std::type_index type) const {
    auto it = mByType.find(type);
    return it == mByType.end() ? nullptr : &it->second;
}

std::uint32_t ObjectTypeIndex::Stamp(std::type_index type) const {
    auto it = mStamps.find(type);
    return it == mStamps.end() ? 0 : it->second;
}

} // namespace Tarn::Studio::IntegrationUI
