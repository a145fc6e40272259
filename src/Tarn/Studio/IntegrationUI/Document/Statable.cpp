#include "Tarn/Studio/IntegrationUI/Document/Statable.h"

#include "Tarn/Studio/IntegrationUI/Document/DirectEdits.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceRegistry.h"

#include <cstddef>

namespace Tarn::Studio::IntegrationUI {

Statable::Statable() : mRecord(ReferenceRegistry::Instance().Register(this)) {}

void RequestVisitOf(Statable* object) { object->RequestVisit(); }

void RequestVisitOfHolder(PendingWord& word) {
    // A word is always the `pending` member of a Statable, which is no virtual base: the holder
    // starts a fixed number of bytes before it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    constexpr std::size_t kOffset = offsetof(Statable, pending);
#pragma GCC diagnostic pop
    auto* holder = reinterpret_cast<Statable*>(reinterpret_cast<char*>(&word) - kOffset);
    holder->RequestVisit();
}

void Statable::RequestVisit() {
    CountVisitRequest();
    // Up to the top every time: a container skipped while disabled or hidden keeps its mark,
    // so a mark below a marked container does not prove the path above is marked. The bound
    // only guards against a parent cycle.
    int depth = 0;
    for (Statable* object = this; object != nullptr && depth < 64;
         object = object->VisitParent(), ++depth) {
        object->mVisitDue = true;
    }
}

Statable::~Statable() {
    if (mRecord != nullptr) {
        mRecord->MarkDisposed();
    }
}

bool Statable::setEnabled(bool enabled) {
    if (isEnabled() == enabled) {
        return false;
    }
    if (enabled) {
        state &= ~kDisabled;
    } else {
        state |= kDisabled;
    }
    RequestVisit();
    return true;
}

bool Statable::setHidden(bool hidden) {
    if (((state & kHidden) != 0) == hidden) {
        return false;
    }
    if (hidden) {
        state |= kHidden;
    } else {
        state &= ~kHidden;
    }
    if (mOwner != nullptr) {
        mOwner->changes.Mark(this, 0);
    }
    if (mRecord != nullptr) {
        mRecord->Advance();
    }
    RequestVisit();
    return true;
}

bool Statable::SetHiddenByAuthor(bool hidden) {
    const std::uint32_t before = state;
    if (hidden) {
        state |= kHiddenByAuthor;
    } else {
        state &= ~kHiddenByAuthor;
    }
    return setHidden(hidden) || state != before;
}

void Statable::SetStateBit(bool ok) {
    if (ok) {
        state &= ~kAssetLoadFailed;
    } else {
        state |= kAssetLoadFailed;
    }
}

void Statable::MarkChanged() {
    if (mRecord != nullptr) {
        mRecord->Advance();
    }
    if (mOwner != nullptr) {
        const std::uint32_t revision = ++mOwner->selection.revision;
        mOwner->changes.MarkContent(this, revision);
    }
}

} // namespace Tarn::Studio::IntegrationUI
