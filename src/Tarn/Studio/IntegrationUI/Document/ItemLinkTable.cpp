/*
 * Keeps, for each target, the set of dependents to call back when that target changes or goes
 * away. link and unlink edit a single pair and can notify that one dependent, while RemoveAll
 * drops a whole entry and then works from a copy of its set. The table holds bare pointers and
 * owns none of the objects, so RemoveAll asks the reference registry about a dependent before
 * calling it.
 */
#include "Tarn/Studio/IntegrationUI/Document/ItemLinkTable.h"

#include "Tarn/Studio/IntegrationUI/Document/Identifiable.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceRegistry.h"

#include <utility>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

namespace {
// Only the address goes to the registry, since the object itself may be gone. A missing record
// counts as dead, just like a disposed one.
bool IsRecordAlive(const Identifiable* object) {
    const ReferenceInfo* record = ReferenceRegistry::Instance().Find(object);
    return record != nullptr && !record->IsDisposed();
}
} // namespace

ItemLinkTable::ItemLinkTable() : mLinks(16) { mLinks.max_load_factor(0.5f); }

ItemLinkTable::LinkSet ItemLinkTable::MakeSet() {
    LinkSet set(16);
    set.max_load_factor(0.5f);
    return set;
}

void ItemLinkTable::link(Identifiable* target, Identifiable* dependent, bool notify) {
    auto it = mLinks.find(target);
    if (it == mLinks.end()) {
        LinkSet set = MakeSet();
        set.insert(dependent);
        mLinks.insert({target, std::move(set)});
        return;
    }
    // A dependent already in the set gives false in second, so a repeated link sends no second
    // notification.
    if (it.value().insert(dependent).second && notify && dependent != nullptr) {
        dependent->onLinkedObjectChanged(target);
    }
}

void ItemLinkTable::unlink(Identifiable* target, Identifiable* dependent, bool notify) {
    auto it = mLinks.find(target);
    if (it == mLinks.end()) {
        return;
    }
    it.value().erase(dependent);
    if (notify && dependent != nullptr) {
        dependent->onLinkedObjectChanged(target);
    }
}

void ItemLinkTable::RemoveAll(Identifiable* object, bool notify, bool removed) {
    auto it = mLinks.find(object);
    if (it == mLinks.end()) {
        return;
    }
    // Copy the dependents in the set's order and drop the entry first: a hook may change this
    // table (a graph node unlinks itself from the geometry that is going away).
    std::vector<Identifiable*> dependents(it->second.begin(), it->second.end());
    mLinks.erase(it);
    if (!notify) {
        return;
    }
    for (Identifiable* dependent : dependents) {
        // A dependent destroyed without unlinking itself must not be called.
        if (dependent == nullptr || !IsRecordAlive(dependent)) {
            continue;
        }
        if (removed) {
            dependent->onLinkedObjectRemoved(object);
        } else {
            dependent->onLinkedObjectChanged(object);
        }
    }
}

const ItemLinkTable::LinkSet* ItemLinkTable::Find(const Identifiable* target) const {
    auto it = mLinks.find(target);
    // The pointer leads into the map's own storage, so a later insertion or erasure can invalidate
    // it.
    return it == mLinks.end() ? nullptr : &it->second;
}

void ItemLinkTable::Clear() { mLinks.clear(); }

} // namespace Tarn::Studio::IntegrationUI
