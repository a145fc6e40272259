#include "Tarn/Studio/IntegrationUI/ProjectFile/MemberIndex.h"

#include <cstring>

#include <nlohmann/json.hpp>

namespace Tarn::Studio::IntegrationUI::Json {

namespace {
thread_local MemberIndex* tInnermost = nullptr;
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
        mEntries[mCount++] = {key.data(), static_cast<std::uint32_t>(key.size()), &value};
    }
    mInstalled = true;
    mPrevious = tInnermost;
    tInnermost = this;
}

MemberIndex::~MemberIndex() {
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
    for (std::size_t i = 0; i < index->mCount; ++i) {
        const Entry& entry = index->mEntries[i];
        if (entry.size == key.size() && std::memcmp(entry.key, key.data(), key.size()) == 0) {
            member = entry.value;
            break;
        }
    }
    return true;
}

} // namespace Tarn::Studio::IntegrationUI::Json
