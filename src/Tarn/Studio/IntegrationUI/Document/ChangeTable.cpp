/*
 * Keeps a stamp per kind and a ring of recent content changes, so that a reader can tell whether a
 * kind changed and often which objects did. Both marks go through Fold, which mixes the object's
 * address into the stamp of its kind; a content mark is logged as well. Each reader holds its own
 * log position and hands it back to fetch what came later.
 */
#include "Tarn/Studio/IntegrationUI/Document/ChangeTable.h"

#include <cstdint>

namespace Tarn::Studio::IntegrationUI {

ChangeTable::ChangeTable() : mContentStamps(16) { mContentStamps.max_load_factor(0.5f); }

std::uint32_t ChangeTable::Combine(std::uint32_t seed, std::uint32_t value) {
    const auto shifted = static_cast<std::uint32_t>(static_cast<std::int32_t>(seed) >> 2);
    return seed ^ (value + seed * 64u + shifted + 0x9E3779B9u);
}

void ChangeTable::Mark(const Statable* object, std::uint32_t code) { Fold(mStamps, object, code); }

void ChangeTable::MarkContent(const Statable* object, std::uint32_t code) {
    Fold(mContentStamps, object, code);
    // An object that was not registered has no type here, so it is neither stamped nor logged.
    if (const std::type_index* type = FindType(object)) {
        mContentLog[mMarkCount % kContentLogSize] = {object, *type};
        ++mMarkCount;
    }
}

bool ChangeTable::ContentMarksSince(std::type_index type, std::uint64_t& since,
                                    std::vector<const Statable*>& out) const {
    // After 300 marks, position 44 is the oldest still served (300 - 44 = 256); entries before it
    // are overwritten. A position past the end gets the same refusal.
    if (since > mMarkCount || mMarkCount - since > kContentLogSize) {
        since = mMarkCount;
        return false;
    }
    for (std::uint64_t i = since; i < mMarkCount; ++i) {
        const LoggedChange& change = mContentLog[i % kContentLogSize];
        if (change.type == type) out.push_back(change.object);
    }
    since = mMarkCount;
    return true;
}

std::uint32_t ChangeTable::ContentStamp(std::type_index type) const {
    auto it = mContentStamps.find(type);
    return it == mContentStamps.end() ? 0 : it->second;
}

void ChangeTable::Fold(tsl::robin_map<std::type_index, std::uint32_t>& stamps,
                       const Statable* object, std::uint32_t code) {
    const std::type_index* type = FindType(object);
    if (type == nullptr) {
        return;
    }
    auto e = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(object));
    if (code != 0) {
        e = Combine(code, e);
    }
    auto it = stamps.find(*type);
    if (it == stamps.end()) {
        // The first mark of a kind starts from the type's hash, later ones from the stamp so far.
        const auto h = static_cast<std::uint32_t>(type->hash_code());
        stamps.insert({*type, Combine(h, e)});
    } else {
        it.value() = Combine(it->second, e);
    }
}

} // namespace Tarn::Studio::IntegrationUI
