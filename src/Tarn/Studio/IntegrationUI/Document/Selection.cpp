/*
 * Maintains the set of selected objects and the values derived from it. Changes to the set go
 * through insert or erase, tell the object with select or deselect, and end in Refresh, which
 * rebuilds the kind mask, hash and flat list from the set. Between a change and its Refresh those
 * derived values are stale. Prune removes objects that died or were hidden since they were
 * selected.
 */
#include "Tarn/Studio/IntegrationUI/Document/Selection.h"

#include "Tarn/Studio/IntegrationUI/Document/ChangeTable.h"
#include "Tarn/Studio/IntegrationUI/Document/Identifiable.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeFactoryBase.h"

#include <bit>

namespace Tarn::Studio::IntegrationUI {

namespace {
std::uint32_t KindBit(const Identifiable* object) {
    const TypeFactoryBase* factory = object->typeFactory();
    return factory != nullptr ? factory->typeBit() : 0;
}
} // namespace

void NotifySelected(Identifiable* object) {
    if (object != nullptr) {
        object->select();
    }
}

void NotifyDeselected(Identifiable* object) {
    if (object != nullptr) {
        object->deselect();
    }
}

// The union must have exactly one bit. Mask 0 with bit 4 gives 4 and fits; mask 4 with bit 2 gives
// 6 and does not. Bit 0 fits a one-kind mask but not an empty one.
bool Selection::FitsKind(std::uint32_t mask, std::uint32_t bit) const {
    return allowMixedKinds || std::popcount(mask | bit) == 1;
}

void Selection::Clear() {
    for (Identifiable* object : selected) {
        NotifyDeselected(object);
    }
}

void Selection::Reset() {
    // Clear walks the set, so it must run before the set is emptied.
    Clear();
    selected.clear();
    primary = nullptr;
    Refresh();
}

void Selection::AddMany(Identifiable* const* objects, std::size_t count) {
    // The mask is not updated inside the loop: starting from an empty selection, objects of
    // different single-bit kinds all fit, even when mixing is off.
    const std::uint32_t mask = kindMask;
    bool inserted = false;
    for (std::size_t i = 0; i < count; ++i) {
        Identifiable* object = objects[i];
        if (object == nullptr || !FitsKind(mask, KindBit(object))) {
            continue;
        }
        if (selected.insert(object).second) {
            object->select();
            inserted = true;
        }
        // An object that was already selected becomes primary too, without a second select.
        primary = object;
    }
    if (inserted) {
        Refresh();
    }
}

void Selection::Refresh() {
    kindMask = 0;
    hash = static_cast<std::uint32_t>(selected.size());
    selectedList.clear();
    for (Identifiable* object : selected) {
        kindMask |= KindBit(object);
        hash = ChangeTable::Combine(hash, static_cast<std::uint32_t>(object->GetId()));
        selectedList.push_back(object);
    }
    // Liveness is tested first because isVisible is a call on the object. The primary need not be
    // in the set.
    if (primary != nullptr && (!ReferenceInfo::IsAlive(primary) || !primary->isVisible())) {
        primary = nullptr;
    }
    if (currentStage != nullptr && project != nullptr) {
        Identifiable* livePrimary = project->selection.primary;
        if (livePrimary != nullptr && (livePrimary->isLayer() || livePrimary->isStreetViewItem())) {
            currentStage->currentByKind.insert_or_assign(livePrimary->typeInfo(), livePrimary);
        }
    }
}

void Selection::Prune() {
    bool removed = false;
    for (auto it = selected.begin(); it != selected.end();) {
        Identifiable* object = *it;
        const bool alive = object != nullptr && ReferenceInfo::IsAlive(object);
        if (alive && object->isVisible()) {
            ++it;
            continue;
        }
        // A disposed object must not be called: only live ones hear that they leave.
        if (alive) {
            object->deselect();
        }
        // erase returns the following element, so the loop does not step forward itself.
        it = selected.erase(it);
        removed = true;
    }
    if (removed) {
        Refresh();
    }
}

} // namespace Tarn::Studio::IntegrationUI
