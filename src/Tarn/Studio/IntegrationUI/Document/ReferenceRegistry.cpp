/*
 * Keeps one record per registered object, so that a raw pointer can be tested for liveness before
 * it is followed. Register takes the next zero-filled record and maps the address to its number;
 * Find turns an address back into a record, and IsAlive reads the disposed state from it. The
 * combined tests at the end ask IsAlive before they call the object. Clear and Resume start the
 * table over on the pages already allocated.
 */
#include "Tarn/Studio/IntegrationUI/Document/ReferenceRegistry.h"

#include "Tarn/Core/Logger.h"
#include "Tarn/Studio/IntegrationUI/Document/Identifiable.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace Tarn::Studio::IntegrationUI {

ReferenceRegistry& ReferenceRegistry::Instance() {
    static ReferenceRegistry registry;
    return registry;
}

ReferenceRegistry::ReferenceRegistry() : mMap(16) { mMap.max_load_factor(0.75f); }

ReferenceInfo* ReferenceRegistry::Register(const void* address) {
    if (mSuspended) {
        return nullptr;
    }
    // The map stores numbers in 32 bits: number 4,294,967,295 is still handed out, the next one is
    // refused.
    if (mCount > std::numeric_limits<std::uint32_t>::max()) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "ReferenceRegistry::Register() -> out of record numbers : {}",
                               mCount);
        return nullptr;
    }
    // Numbers run through the pages in order (record 1,048,577 is slot 1 of page 1), so a page is
    // added just when the count reaches the capacity.
    if (mCount == mCapacity) {
        std::unique_ptr<ReferenceInfo[]> page(new (std::nothrow) ReferenceInfo[kRecordsPerPage]);
        if (!page) {
            Logger::Instance().Log(LogLevel::Fatal,
                                   "ReferenceRegistry::Register() -> out of memory : {}",
                                   kPageBytes);
            return nullptr;
        }
        std::memset(static_cast<void*>(page.get()), 0, kPageBytes);
        mPages.push_back(std::move(page));
        mCapacity += kRecordsPerPage;
    }
    const auto number = static_cast<std::uint32_t>(mCount);
    ++mCount;
    // A null address still uses up a record, but Find cannot reach it.
    if (address != nullptr) {
        mMap.insert_or_assign(address, number);
    }
    return RecordAt(number);
}

ReferenceInfo* ReferenceRegistry::Find(const void* address) const {
    auto it = mMap.find(address);
    return it == mMap.end() ? nullptr : RecordAt(it->second);
}

bool ReferenceRegistry::Contains(const void* address) const {
    return mMap.find(address) != mMap.end();
}

void ReferenceRegistry::Clear() {
    for (auto& page : mPages) {
        std::memset(static_cast<void*>(page.get()), 0, kPageBytes);
    }
    mMap.clear();
    // The capacity stays, so numbering starts again in page 0 and a record pointer kept from
    // before Clear may come to describe a new object.
    mCount = 0;
}

void ReferenceRegistry::Resume() {
    if (mSuspended) {
        mSuspended = false;
        Clear();
    }
}

bool ReferenceInfo::IsAlive(const void* address) {
    const ReferenceInfo* record = ReferenceRegistry::Instance().Find(address);
    // An address not registered since the last Clear counts as dead.
    if (record == nullptr) {
        return false;
    }
    if (record->IsDisposed()) {
        std::fputs("ReferenceInfo::dispose() -> true\n", stdout);
        return false;
    }
    return true;
}

bool IsAliveAndVisible(const Identifiable* object) {
    return object != nullptr && ReferenceInfo::IsAlive(object) && object->isVisible();
}

bool IsAliveAndActive(const Identifiable* object) {
    return object != nullptr && ReferenceInfo::IsAlive(object) && object->isActive();
}

bool IsAliveAndInDocument(const Identifiable* object) {
    return object != nullptr && ReferenceInfo::IsAlive(object) && object->isInDocument();
}

} // namespace Tarn::Studio::IntegrationUI
