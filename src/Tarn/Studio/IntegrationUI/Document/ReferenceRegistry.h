#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <tsl/robin_map.h>

#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * The process-wide table of liveness records.
 *
 * Records are handed out in order from zero-filled pages of 0x100000 records (4 MiB each), so
 * registration allocates only once per 1,048,576 objects and records never move: holders may
 * keep record pointers. A map from object address to record number answers liveness by address
 * (16 bytes a slot, three quarters full at most: it holds every address ever registered). Its
 * slots follow the order of the addresses, so that objects made one after another (a project
 * being read) and walked in that order (a project being released) use neighbouring slots.
 *
 * While suspended (during a project replacement) Register hands out nothing. Clear zeroes every
 * record and forgets every address; the pages stay for reuse.
 *
 * Main thread only; only the creation of the single instance is thread-safe.
 */
class ReferenceRegistry {
public:
    static constexpr std::size_t kRecordsPerPage = 0x100000;
    static constexpr std::size_t kPageBytes = kRecordsPerPage * sizeof(ReferenceInfo);

    static ReferenceRegistry& Instance();

    ReferenceRegistry(const ReferenceRegistry&) = delete;
    ReferenceRegistry& operator=(const ReferenceRegistry&) = delete;

    /**
     * The next record, entered under the address when the address is not null (overwriting the
     * record of a destroyed object that lived there). Null while suspended, and null (with one
     * log line) when a new page cannot be allocated.
     */
    ReferenceInfo* Register(const void* address);

    /// The record mapped to the address, or null.
    ReferenceInfo* Find(const void* address) const;
    bool Contains(const void* address) const;

    /// Zero-fills every page, forgets every address and restarts the record count at 0.
    void Clear();

    bool IsSuspended() const { return mSuspended; }
    void Suspend() { mSuspended = true; }
    /// When suspended: leaves the suspension and runs Clear. Otherwise nothing.
    void Resume();

    /// Records handed out since the last Clear.
    std::uint64_t Count() const { return mCount; }
    /// Records the allocated pages hold.
    std::uint64_t Capacity() const { return mCapacity; }
    std::size_t PageCount() const { return mPages.size(); }
    /// The first record of a page (for tests of the page layout).
    const ReferenceInfo* PageBegin(std::size_t page) const { return mPages[page].get(); }

private:
    ReferenceRegistry();

    std::uint64_t mCapacity = 0;
    std::uint64_t mCount = 0;
    std::vector<std::unique_ptr<ReferenceInfo[]>> mPages;
    ReferenceInfo* RecordAt(std::uint64_t number) const {
        return &mPages[number / kRecordsPerPage][number % kRecordsPerPage];
    }

    // The address in 16-byte steps (no two objects share one), its high half folded in: a
    // slot for each step of an address range, and the next range over the same slots.
    struct AddressOrder {
        std::size_t operator()(const void* pointer) const noexcept {
            const auto value =
                    static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer));
            return static_cast<std::size_t>((value >> 4) ^ (value >> 32));
        }
    };
    tsl::robin_map<const void*, std::uint32_t, AddressOrder> mMap;
    bool mSuspended = false;
};

} // namespace Tarn::Studio::IntegrationUI
