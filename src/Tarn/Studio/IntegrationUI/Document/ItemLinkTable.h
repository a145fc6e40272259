#pragma once

#include <cstddef>

#include <tsl/robin_map.h>
#include <tsl/robin_set.h>

#include "Tarn/Core/AddressHash.h"

namespace Tarn::Studio::IntegrationUI {

class Identifiable;

/**
 * A project's reverse index of item links: target -> the set of dependents linked to it (a POI
 * or a graph node linked to a geometry item is entered under the geometry item). The dependent
 * keeps its own pointer to the target; this table lets the target reach its dependents.
 *
 * An entry, once created, stays when its set becomes empty.
 */
class ItemLinkTable {
public:
    using LinkSet = tsl::robin_set<Identifiable*, AddressHash>;

    ItemLinkTable();

    /**
     * Records that the dependent is linked to the target. A new entry is created silently;
     * with an existing entry, a newly added dependent gets `onLinkedObjectChanged` (target)
     * when notify is set.
     */
    void link(Identifiable* target, Identifiable* dependent, bool notify = false);
    /**
     * Removes the record (nothing when the target has no entry). With notify, the dependent
     * gets `onLinkedObjectChanged` (target).
     */
    void unlink(Identifiable* target, Identifiable* dependent, bool notify = false);
    /**
     * Erases the object's entry. With notify, each of its dependents that is still alive first
     * gets `onLinkedObjectRemoved` (object) when removed is set, else `onLinkedObjectChanged`.
     * The entry is taken out before the hooks run, so a hook may unlink freely.
     */
    void RemoveAll(Identifiable* object, bool notify, bool removed);

    /// The dependents linked to the target, or null when it has no entry.
    const LinkSet* Find(const Identifiable* target) const;
    bool HasEntry(const Identifiable* target) const { return Find(target) != nullptr; }
    std::size_t EntryCount() const { return mLinks.size(); }
    /// Frees every link set and empties the table.
    void Clear();

private:
    static LinkSet MakeSet();

    tsl::robin_map<const Identifiable*, LinkSet, AddressHash> mLinks;
};

} // namespace Tarn::Studio::IntegrationUI
