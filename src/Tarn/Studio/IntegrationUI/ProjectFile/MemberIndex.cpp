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
        mEntries[mCount++] = {HeadOf(key.data(), key.size()), key.data(), key.size(), &value};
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
    const std::uint64_t head = HeadOf(key.data(), key.size());
    for (std::size_t i = 0; i < index->mCount; ++i) {
        const Entry& entry = index->mEntries[i];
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
