#pragma once

#include <array>
#include <cstdint>
#include <typeindex>
#include <vector>

#include "Tarn/Studio/IntegrationUI/Document/ObjectTypeIndex.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * A project's change stamps per kind, over its ObjectTypeIndex.
 *
 * The structure stamp of a kind changes when an object of the kind is registered and marked,
 * or when its hidden bit changes (`Mark`); the content stamp changes when an object of the kind
 * records a content change (`MarkContent`). Views keep a copy of a stamp and rebuild when it
 * differs; stamps mean nothing beyond "changed since the last read".
 */
class ChangeTable : public ObjectTypeIndex {
public:
    ChangeTable();

    /// Enters the object under the type (nothing for null or an object already registered).
    void Register(std::type_index type, Statable* object) { Add(type, object); }
    /// Folds the object (and the code when not 0) into its kind's structure stamp.
    void Mark(const Statable* object, std::uint32_t code);
    /// Folds the object (and the code when not 0) into its kind's content stamp.
    void MarkContent(const Statable* object, std::uint32_t code);

    std::uint32_t StructureStamp(std::type_index type) const { return Stamp(type); }
    /// The content stamp of the type; 0 when the type has none yet.
    std::uint32_t ContentStamp(std::type_index type) const;

    /// seed XOR (value + seed * 64 + (seed >> 2) + 0x9E3779B9), in signed 32-bit arithmetic
    /// with an arithmetic shift.
    static std::uint32_t Combine(std::uint32_t seed, std::uint32_t value);

    /// The number of content changes recorded so far (the end of the content log).
    std::uint64_t ContentMarkCount() const { return mMarkCount; }
    /**
     * The objects of the type whose content changed after position `since` of the content log,
     * oldest first (an object once per change): true, with `since` moved to the log's end, when
     * the log still holds every change made since then; false, appending nothing, when more were
     * recorded than it keeps (the reader then looks at every object). The log keeps the last
     * kContentLogSize changes of all kinds.
     */
    bool ContentMarksSince(std::type_index type, std::uint64_t& since,
                           std::vector<const Statable*>& out) const;
    static constexpr std::size_t kContentLogSize = 256;

private:
    void Fold(tsl::robin_map<std::type_index, std::uint32_t>& stamps, const Statable* object,
              std::uint32_t code);

    tsl::robin_map<std::type_index, std::uint32_t> mContentStamps;
    struct LoggedChange {
        const Statable* object = nullptr;
        std::type_index type = typeid(void);
    };
    std::array<LoggedChange, kContentLogSize> mContentLog{};
    std::uint64_t mMarkCount = 0;
};

} // namespace Tarn::Studio::IntegrationUI
