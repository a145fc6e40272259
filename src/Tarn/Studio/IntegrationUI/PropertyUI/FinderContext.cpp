/*
 * Builds and maintains the filtered list behind a picker, for document objects and for coordinate
 * systems. The explicit specializations hold what differs between the two; the templates after
 * them hold the shared protocol. setContext decides whether the list is stale and calls refresh,
 * which collects candidates, sorts them and then repairs the highlight. The highlight is a pointer
 * plus an index, and both refresh and move look up the index again from the pointer. A null
 * pointer with index 0 means the none entry.
 */
#include "Tarn/Studio/IntegrationUI/PropertyUI/FinderContext.h"

#include "Tarn/Coord/CRS.h"
#include "Tarn/Coord/CRSRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/Identifiable.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace Tarn::Studio::IntegrationUI {

namespace {

/// Whether an entry may be listed at all: objects must be alive and selectable.
bool IsListable(const Identifiable* object) { return IsAliveAndVisible(object); }
bool IsListable(const Coord::CRS* crs) { return crs != nullptr; }

/// The version counter of a type in a project: its structure and content stamps together, so
/// that additions, removals, hiding and renames all move it. 0 without a project.
std::uint32_t TypeVersion(const Project* project, std::type_index type) {
    if (project == nullptr) return 0;
    return ChangeTable::Combine(project->changes.StructureStamp(type),
                                project->changes.ContentStamp(type));
}

} // namespace

// --- the parts that differ between objects and coordinate systems ------------------------------

template <> const char* FinderContext<Identifiable>::displayName(const Identifiable* entry) const {
    if (entry == nullptr) return "";
    const char* name = entry->displayName();
    return name != nullptr ? name : "";
}

template <>
const char* FinderContext<const Coord::CRS>::displayName(const Coord::CRS* entry) const {
    return entry != nullptr ? entry->label.c_str() : "";
}

template <> bool FinderContext<Identifiable>::isFlagged(const Identifiable* entry) const {
    return entry != nullptr && entry->hasIssue();
}

template <> bool FinderContext<const Coord::CRS>::isFlagged(const Coord::CRS*) const {
    return false;
}

template <> bool FinderContext<Identifiable>::isMissing(const Identifiable* entry) const {
    return entry != nullptr && entry->isHidden();
}

template <> bool FinderContext<const Coord::CRS>::isMissing(const Coord::CRS*) const {
    return false;
}

template <>
void FinderContext<Identifiable>::gatherCandidates(std::vector<Identifiable*>& out) const {
    if (type == typeid(void) || context == nullptr) return;
    const ObjectTypeIndex::ObjectList* objects = context->changes.Objects(type);
    if (objects == nullptr) return;
    for (Statable* object : *objects) {
        // Only liveness is tested here; collect applies the visibility test afterwards, to
        // gathered and picker-supplied candidates alike.
        if (object != nullptr && ReferenceInfo::IsAlive(object)) {
            if (Identifiable* identifiable = object->asIdentifiable()) out.push_back(identifiable);
        }
    }
}

template <>
void FinderContext<const Coord::CRS>::gatherCandidates(std::vector<const Coord::CRS*>& out) const {
    // The catalog's order (priority first) is kept; user entries follow.
    const auto& all = Coord::CRSRegistry::all();
    const auto& user = Coord::CRSRegistry::userList();
    out.insert(out.end(), all.begin(), all.end());
    out.insert(out.end(), user.begin(), user.end());
}

template <> void FinderContext<Identifiable>::sortList() {
    // The none entry stays first because sorting begins after it. Candidates with equal names keep
    // their gathered order, so a refresh does not make them swap places.
    const auto first = list.begin() + (startsWithNone() ? 1 : 0);
    std::stable_sort(first, list.end(), [this](const Identifiable* a, const Identifiable* b) {
        return std::strcmp(displayName(a), displayName(b)) < 0;
    });
}

// Empty so that the catalog order survives sortOnRefresh: startsNewGroup compares neighbours, and
// a list sorted by name could scatter the priorities and draw many separators.
template <> void FinderContext<const Coord::CRS>::sortList() {}

template <>
bool FinderContext<Identifiable>::startsNewGroup(const Identifiable*, const Identifiable*) const {
    return false;
}

template <> bool FinderContext<const Coord::CRS>::startsNewGroup(const Coord::CRS* previous,
                                                                 const Coord::CRS* current) const {
    // Priorities 1, 1, 2 give one separator, before the third entry. The none entry is null and so
    // gets no separator after it.
    return previous != nullptr && current != nullptr && previous->priority != current->priority;
}

// --- the list protocol, the same for both --------------------------------------------------------

template <class T> bool FinderContext<T>::acceptByPredicate(const T* candidate) const {
    return !predicate || predicate(committed, candidate);
}

template <class T> bool FinderContext<T>::acceptByText(const T* candidate) const {
    const std::string& text = filterString();
    return text.empty() ||
           std::string_view(displayName(candidate)).find(text) != std::string_view::npos;
}

template <class T> int FinderContext<T>::find(const T* entry, std::size_t from) const {
    for (std::size_t i = from; i < list.size(); ++i) {
        if (list[i] == entry) return int(i);
    }
    return -1;
}

template <class T> void FinderContext<T>::highlight(T* entry) {
    highlighted = entry;
    highlightedIndex = find(entry, 0);
}

template <class T> void FinderContext<T>::setContext(Project* project) {
    // Cleared first, so that after this call the flag tells whether this very call rebuilt the
    // list.
    refreshed = false;
    const bool changed = project != context;
    if (changed) context = project;
    if (type != typeid(void)) {
        const std::uint32_t version = TypeVersion(project, type);
        if (version != typeVersion) {
            typeVersion = version;
            // Returning here keeps a project switch that also moves the version from building the
            // list twice.
            refresh();
            return;
        }
    }
    if (changed) refresh();
}

template <class T> void FinderContext<T>::collect() {
    list.clear();
    if (allowNone && filterString().empty()) list.push_back(nullptr);
    std::vector<T*> gathered;
    T* const* candidates = source;
    std::size_t count = sourceCount;
    // An empty source counts as no source: the candidates are gathered instead of the list staying
    // empty.
    if (candidates == nullptr || count == 0) {
        gatherCandidates(gathered);
        candidates = gathered.data();
        count = gathered.size();
    }
    for (std::size_t i = 0; i < count; ++i) {
        T* candidate = candidates[i];
        if (candidate == nullptr || !IsListable(candidate)) continue;
        if (acceptByPredicate(candidate) && acceptByText(candidate)) list.push_back(candidate);
    }
}

template <class T> void FinderContext<T>::refresh() {
    // Read before collect clears the list, since keeping the none entry highlighted depends on
    // both the old and the new list.
    const bool hadNone = startsWithNone();
    collect();
    const bool hasNone = startsWithNone();
    const std::size_t offset = hasNone ? 1 : 0;
    if (sortOnRefresh) sortList();
    if (highlighted != nullptr) {
        highlightedIndex = find(highlighted, offset);
        // An entry that dropped out leaves index -1, so the next steps can choose a replacement.
        if (highlightedIndex < 0) highlighted = nullptr;
    }
    if (highlighted == nullptr) {
        // The none entry stays highlighted only while the list still offers it.
        const bool keepNone = hadNone && hasNone && highlightedIndex == 0;
        highlightedIndex = keepNone ? 0 : -1;
    }
    // With a none entry and two names, offset is 1 and an unset highlight moves to index 1. A
    // highlighted none entry has index 0 and is left alone.
    if (highlightFirst && highlightedIndex == -1) {
        if (offset < list.size()) {
            highlighted = list[offset];
            highlightedIndex = int(offset);
        }
    } else if (!filterString().empty() && offset < list.size() &&
               filterString() == displayName(list[offset])) {
        // Text that spells the first real entry's full name takes the highlight away from another
        // entry.
        highlighted = list[offset];
        highlightedIndex = int(offset);
    }
    refreshed = true;
}

// Options such as allowNone, sortOnRefresh and noneText survive, as does committed. Clearing
// context makes the next setContext with a project count as a change, which rebuilds the list.
template <class T> void FinderContext<T>::reset() {
    highlightedIndex = -1;
    highlighted = nullptr;
    type = typeid(void);
    filterText = nullptr;
    predicate = nullptr;
    list.clear();
    source = nullptr;
    sourceCount = 0;
    context = nullptr;
    typeVersion = 0;
    refreshed = false;
    wasOpen = false;
}

template <class T> void FinderContext<T>::move(int step, bool wrap) {
    if (step == 0) return;
    if (highlighted != nullptr) {
        highlightedIndex = find(highlighted, 0);
        if (highlightedIndex < 0) highlighted = nullptr;
    }
    const int count = int(list.size());
    if (highlightedIndex < 0) {
        if (count == 0) return;
        // With nothing highlighted, a step back enters at the last entry and a step forward at the
        // first, whatever the step's size.
        highlightedIndex = step < 0 ? count - 1 : 0;
    } else {
        int index = highlightedIndex + step;
        // Of 5 entries, index 0 with step -1 gives (-1 % 5) + 5 = 4 when wrapping; count is added
        // because % keeps the negative sign. Without wrapping the index stays 0.
        index = wrap ? ((index % count) + count) % count : std::clamp(index, 0, count - 1);
        highlightedIndex = index;
    }
    highlighted = list[std::size_t(highlightedIndex)];
}

template class FinderContext<Identifiable>;
template class FinderContext<const Coord::CRS>;

} // namespace Tarn::Studio::IntegrationUI
